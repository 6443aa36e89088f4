function nfailed = argument_kinds(kind)
%ARGUMENT_KINDS Passes one kind of argument in every input slot of every plug-in.
%   NFAILED = ARGUMENT_KINDS(KIND) takes the plug-ins on the path (MEX files or native
%   functions), puts an argument of the kind KIND in place of each input of a good call in turn
%   and checks the outcome against the plug-in's error table: the documented identifier, or an
%   output where the table accepts the kind. KIND is one of 'handle' (@sin), 'map'
%   (containers.Map()), 'parser' (inputParser()), 'struct', 'cell', 'logical', 'char', 'sparse',
%   'complex' (the good argument made complex) and 'int32'. With 'char' it also passes words
%   that are not exactly 'plane' or 'line' as the structure. A host that cannot take an
%   argument ends the process rather than the test, so each kind is meant to run in a process
%   of its own. Prints one line per plug-in and returns the number that failed.
u = single(reshape(mod(0:59, 7), 5, 4, 3) / 7);
t = ones(5, 4, 3, 'single');
plugins = {
    'tensorconv3_step', [{u}, repmat({t}, 1, 6), repmat({ones(3, 3, 3, 'single') / 27}, 1, 3), ...
                         repmat({ones(5, 5, 5, 'single') / 125}, 1, 6), {single(0.01)}]
    'tensor3_nonneg_step', [{u}, repmat({t}, 1, 6), {0.01}]
    'tensor3_jacobi_step', [{u}, repmat({t}, 1, 6), {0.01}]
    'tensor3_ced_field', {u, 1, 1.5, 0.01, 1e-3, 'plane', [1 2 0.5]}};
nfailed = 0;
for k = 1:rows(plugins)
    name = plugins{k, 1};
    good = plugins{k, 2};
    problems = {};
    for slot = 1:numel(good)
        args = good;
        args{slot} = make_kind(kind, good{slot});
        problems = [problems, check(name, args, expected(name, slot, kind), ...
                                    sprintf('input %d %s', slot, kind))];
    end
    if strcmp(kind, 'char') && strcmp(name, 'tensor3_ced_field')
        words = {['plane' char(0)], 'NUL-suffixed word'; 'plane''', 'column word'
                 ['plane'; 'plane'], 'two-row word'; 'lines', 'longer word'; '', 'empty word'};
        for w = 1:rows(words)
            args = good;
            args{6} = words{w, 1};
            problems = [problems, check(name, args, 'badStructure', words{w, 2})];
        end
        args{6} = 'LiNe';
        problems = [problems, check(name, args, '', 'mixed-case word')];
    end
    if isempty(problems)
        fprintf('PASS %s: %s in every input\n', name, kind);
    else
        nfailed = nfailed + 1;
        fprintf('FAIL %s: %s\n  %s\n', name, kind, strjoin(problems, sprintf('\n  ')));
    end
end
end

function v = make_kind(kind, good)
switch kind
    case 'handle'
        v = @sin;
    case 'map'
        v = containers.Map();
    case 'parser'
        v = inputParser();
    case 'struct'
        v = struct('a', good);
    case 'cell'
        v = {good};
    case 'logical'
        v = true(size(good));
    case 'char'
        v = repmat('x', size(good));
    case 'sparse'
        v = sparse(double(good(:, :, 1)));
    case 'complex'
        if ischar(good)
            v = complex(double(good));
        else
            v = complex(good, ones(size(good), class(good)));
        end
    case 'int32'
        v = int32(good);
    otherwise
        error('unknown kind %s', kind);
end
end

% The mnemonic the error tables give for KIND in input SLOT of plug-in NAME; '' for a call that
% must succeed.
function m = expected(name, slot, kind)
switch name
    case 'tensorconv3_step'
        m = 'notRealSingle';
    case {'tensor3_nonneg_step', 'tensor3_jacobi_step'}
        % Complexity is not checked: a complex single volume and a complex double dt are read
        % by their real parts.
        if strcmp(kind, 'complex')
            m = '';
        elseif slot <= 7
            m = 'notSingle';
        elseif strcmp(kind, 'sparse')
            m = 'dtSparse';
        else
            m = 'dtNotDouble';
        end
    case 'tensor3_ced_field'
        by_slot = {'notRealSingle', 'badScale', 'badScale', 'badAlpha', 'badC', 'badStructure', ...
                   'badSpacing'};
        m = by_slot{slot};
end
end

function problems = check(name, args, mnemonic, what)
problems = {};
try
    out = feval(name, args{:});
    if ~isempty(mnemonic)
        problems = {sprintf('%s: accepted, expected tensorstep:%s:%s', what, name, mnemonic)};
    elseif iscell(out)
        if ~(numel(out) == 6 && all(cellfun(@(x) isa(x, 'single'), out)))
            problems = {sprintf('%s: not six single volumes', what)};
        end
    elseif ~isa(out, 'single') || ~isequal(size(out), size(args{1}))
        problems = {sprintf('%s: the output is not a single volume of the size of u', what)};
    end
catch err
    id = ['tensorstep:' name ':' mnemonic];
    if isempty(mnemonic) || ~strcmp(err.identifier, id)
        problems = {sprintf('%s: "%s" (%s), expected %s', what, err.message, err.identifier, ...
                            ifelse_text(isempty(mnemonic), 'success', id))};
    elseif isempty(regexp(err.message, ['^' name ': \S'], 'once'))
        problems = {sprintf('%s: message "%s" without the function''s name', what, err.message)};
    end
end
end

function s = ifelse_text(cond, a, b)
if cond
    s = a;
else
    s = b;
end
end

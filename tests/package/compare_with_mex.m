function nfailed = compare_with_mex(mex_dir, case_file, names)
%COMPARE_WITH_MEX Compares native functions with their MEX builds, bits, messages and identifiers.
%   NFAILED = COMPARE_WITH_MEX(MEX_DIR, CASE_FILE, NAMES) calls each function named in the cell
%   array NAMES, the native build on the path (it must be a .oct) and the MEX build from MEX_DIR
%   side by side (see MEX_TWINS), on
%     - every case of the shared case file CASE_FILE for it: the outputs of both builds must be
%       the file's expected outputs, bit for bit;
%     - its first case, and a call on random data where the table below has one (the only
%       valid call of a function with no case in the file), with 0, 1, 2, 6 and 7 outputs;
%     - calls made from the first of these that test every check: fewer inputs, each input in
%       turn replaced by one of another class, complexity, sparsity or shape, and
%       TENSORSTEP_NUM_THREADS set to good and bad values.
%   For the last two, both builds must give the same bits, or fail with the same message (after
%   the function's name) and the same identifier of the form tensorstep:<function>:<mnemonic>.
%   It prints one line per function and check, and closes with 'N passed, N failed'.
cases = read_cases(case_file);
% Valid calls on random data, for functions with no case in the file or besides its cases.
random_calls = struct( ...
    'tensor3_ced_field', @() {single(rand(9, 8, 7)), 1, 2, 0.001, 1e-4, 'plane', [1 1.5 2]}, ...
    'tensor3_noise_level', @() {single(rand(9, 8, 7))});
[mex_fns, mex_folder] = mex_twins(mex_dir, names);
cleanup = onCleanup(@() remove_folder(mex_folder));
npassed = 0;
nfailed = 0;
for k = 1:numel(names)
    name = names{k};
    native = str2func(name);
    mine = cases(strcmp({cases.name}, name));
    valid = {};
    if ~isempty(mine)
        valid = {mine(1).args};
    end
    if isfield(random_calls, name)
        valid{end + 1} = random_calls.(name)();
    end
    checks = {};
    if exist(name) ~= 3 || isempty(regexp(which(name), '\.oct$', 'once'))
        checks(end + 1, :) = {'native build', {sprintf('%s is not a .oct: %s', name, which(name))}};
    end
    if ~isempty(mine)
        checks(end + 1, :) = {sprintf('%d cases of %s', numel(mine), case_file), ...
                              case_problems(native, mex_fns{k}, name, mine)};
    end
    if isempty(valid)
        checks(end + 1, :) = {'calls', {'no case in the case file and no random call'}};
    else
        checks(end + 1, :) = {'rejected and edge calls', ...
                              call_problems(native, mex_fns{k}, name, valid)};
    end
    for c = 1:size(checks, 1)
        problems = checks{c, 2};
        if isempty(problems)
            npassed = npassed + 1;
            fprintf('PASS %s: %s\n', name, checks{c, 1});
        else
            nfailed = nfailed + 1;
            fprintf('FAIL %s: %s\n  %s\n', name, checks{c, 1}, strjoin(problems, sprintf('\n  ')));
        end
    end
end
fprintf('%d passed, %d failed\n', npassed, nfailed);
end

function problems = case_problems(native, mex_fn, name, mine)
problems = {};
for c = 1:numel(mine)
    nout = numel(mine(c).expected);
    a = outcome(native, mine(c).args, nout);
    b = outcome(mex_fn, mine(c).args, nout);
    why = difference(a, b, name);
    if isempty(why) && ~(a.ok && same_bits(a.out, mine(c).expected))
        why = 'not the expected output';
    end
    if ~isempty(why)
        problems{end + 1} = sprintf('case %d (%s): %s', c, mat2str(size(mine(c).args{1})), why);
    end
end
end

function problems = call_problems(native, mex_fn, name, valid)
% The valid calls as they are, with up to seven outputs; every check from the first.
calls = {};
for v = 1:numel(valid)
    for nout = [0 1 2 6 7]
        calls(end + 1, :) = {sprintf('valid call %d, %d outputs', v, nout), valid{v}, nout, ''};
    end
end
args = valid{1};
% Another class, complexity, sparsity or shape for one input.
changes = {'int8', @(x) int8(x)
           'double', @(x) double(x)
           'single', @(x) single(x)
           'logical', @(x) true(size(x))
           'char', @(x) 'text'
           'word and a NUL', @(x) ['plane' char(0)]
           'word as a column', @(x) 'line'''
           'function handle', @(x) @sin
           'object', @(x) containers.Map()
           'struct', @(x) struct('x', {x})
           'cell', @(x) {x}
           'complex', @(x) complex(double(x))
           'sparse', @(x) sparse(double(x(:, :, 1)))
           'empty', @(x) x([])
           'one plane', @(x) x(:, :, 1)
           'a row less', @(x) x(1:end - 1, :, :)
           '4-D', @(x) cat(4, x, x)
           '4-D with a zero extent', @(x) reshape(x([]), [size(x, 1), size(x, 2), size(x, 3), 0])
           'empty, an extent of 2^31-1', @(x) zeros(2^31 - 1, 1, 0, 'single')};
for n = 0:numel(args) - 1
    calls(end + 1, :) = {sprintf('%d inputs', n), args(1:n), 1, ''};
end
calls(end + 1, :) = {'an input more', [args, {single(1)}], 1, ''};
for p = 1:numel(args)
    for c = 1:size(changes, 1)
        changed = args;
        changed{p} = changes{c, 2}(args{p});
        calls(end + 1, :) = {sprintf('input %d %s', p, changes{c, 1}), changed, 1, ''};
    end
end
for threads = {'1', '2', 'auto', '', '0', '-1', 'x', '2x', '99999999999999999999'}
    calls(end + 1, :) = {['TENSORSTEP_NUM_THREADS=' threads{1}], args, 1, threads{1}};
end

problems = {};
old_threads = getenv('TENSORSTEP_NUM_THREADS');
restore = onCleanup(@() setenv('TENSORSTEP_NUM_THREADS', old_threads));
for c = 1:size(calls, 1)
    setenv('TENSORSTEP_NUM_THREADS', calls{c, 4});
    a = outcome(native, calls{c, 2}, calls{c, 3});
    b = outcome(mex_fn, calls{c, 2}, calls{c, 3});
    why = difference(a, b, name);
    if ~isempty(why)
        problems{end + 1} = sprintf('%s: %s', calls{c, 1}, why);
    end
end
end

% The result of one call with NOUT outputs: its outputs, or its error.
function r = outcome(fn, args, nout)
r = struct('ok', true, 'out', {{}}, 'message', '', 'identifier', '');
try
    if nout == 0
        fn(args{:});
    else
        out = cell(1, nout);
        [out{:}] = fn(args{:});
        r.out = out;
    end
catch err
    r.ok = false;
    r.message = err.message;
    r.identifier = err.identifier;
end
end

% Why the native outcome A differs from the MEX outcome B, or '' when they agree.
function why = difference(a, b, name)
why = '';
if a.ok && b.ok
    if ~same_bits(a.out, b.out)
        why = 'the outputs differ';
    end
elseif a.ok
    why = sprintf('native succeeds, MEX fails with "%s"', b.message);
elseif b.ok
    why = sprintf('native fails with "%s", MEX succeeds', a.message);
else
    % The MEX build runs as mex_<name>, the name Octave puts before its messages.
    expected = regexprep(b.message, ['^mex_' name ': '], [name ': ']);
    if ~strcmp(a.message, expected) || strcmp(expected, b.message)
        why = sprintf('native "%s", MEX "%s"', a.message, b.message);
    elseif ~strcmp(a.identifier, b.identifier)
        why = sprintf('identifiers "%s" and "%s"', a.identifier, b.identifier);
    elseif isempty(regexp(a.identifier, ['^tensorstep:' name ':\w+$'], 'once'))
        why = sprintf('identifier "%s" for "%s"', a.identifier, a.message);
    end
end
end

function remove_folder(folder)
rmpath(folder);
rmdir(folder, 's');
end

function nfailed = check_installed(source_dir, oct_names, m_names)
%CHECK_INSTALLED Checks the loaded tensorstep package against the sources it was made from.
%   NFAILED = CHECK_INSTALLED(SOURCE_DIR, OCT_NAMES, M_NAMES) checks, after pkg load tensorstep,
%   that each native function in OCT_NAMES resolves to a .oct in the package's architecture
%   folder and that its help is the help comment of SOURCE_DIR/matlab/<name>.m; that each
%   MATLAB-language function in M_NAMES is the package's copy of SOURCE_DIR/matlab/<name>.m;
%   and that the package's own tests pass (tensorstep_selftest). It closes with
%   'N passed, N failed'.
info = pkg('list', 'tensorstep');
if isempty(info) || ~info{1}.loaded
    error('check_installed:notLoaded', 'the tensorstep package is not loaded');
end
info = info{1};
checks = {};
for k = 1:numel(oct_names)
    name = oct_names{k};
    where = which(name);
    checks(end + 1, :) = {[name ' is the native function of the package'], ...
                          exist(name) == 3 && strncmp(where, info.archprefix, numel(info.archprefix)) ...
                          && ~isempty(regexp(where, '\.oct$', 'once'))};
    checks(end + 1, :) = {[name ': help text'], ...
                          strcmp(strtrim(get_help_text(name)), ...
                                 strtrim(help_comment(fullfile(source_dir, 'matlab', [name '.m']))))};
end
for k = 1:numel(m_names)
    name = m_names{k};
    where = which(name);
    checks(end + 1, :) = {[name ' is the package''s copy'], ...
                          strcmp(where, fullfile(info.dir, [name '.m'])) && ...
                          strcmp(fileread(where), ...
                                 fileread(fullfile(source_dir, 'matlab', [name '.m'])))};
end
checks(end + 1, :) = {'tensorstep_selftest', tensorstep_selftest()};
checks(end + 1, :) = {['version ' strtrim(fileread(fullfile(source_dir, 'VERSION')))], ...
                      strcmp(info.version, strtrim(fileread(fullfile(source_dir, 'VERSION'))))};
npassed = 0;
nfailed = 0;
for c = 1:size(checks, 1)
    if checks{c, 2}
        npassed = npassed + 1;
        fprintf('PASS %s\n', checks{c, 1});
    else
        nfailed = nfailed + 1;
        fprintf('FAIL %s\n', checks{c, 1});
    end
end
fprintf('%d passed, %d failed\n', npassed, nfailed);
end

% The help comment of a MATLAB-language file: its leading % lines without the %.
function text = help_comment(file)
lines = strsplit(fileread(file), "\n");
text = '';
for k = 1:numel(lines)
    if isempty(lines{k}) || lines{k}(1) ~= '%'
        break;
    end
    text = [text lines{k}(2:end) "\n"];
end
end

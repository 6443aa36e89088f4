function [handles, folder] = mex_twins(mex_dir, names)
%MEX_TWINS Handles to the MEX builds of functions, callable beside their native builds.
%   [HANDLES, FOLDER] = MEX_TWINS(MEX_DIR, NAMES) copies MEX_DIR/<name>.mex of each name in the
%   cell array NAMES to the new folder FOLDER as mex_<name>.mex and puts FOLDER on the path, so
%   that one session can call both builds: HANDLES{k} calls the MEX build of NAMES{k}. A MEX
%   file's function is named by its file, so its errors read 'mex_<name>: ...'; the identifiers
%   are the plug-in's own. Remove FOLDER (rmpath, then rmdir(FOLDER, 's')) when done.
folder = tempname();
mkdir(folder);
handles = cell(size(names));
for k = 1:numel(names)
    source = fullfile(mex_dir, [names{k} '.mex']);
    if ~exist(source, 'file')
        error('mex_twins:missing', 'no MEX build %s', source);
    end
    copyfile(source, fullfile(folder, ['mex_' names{k} '.mex']));
    handles{k} = str2func(['mex_' names{k}]);
end
addpath(folder);
for k = 1:numel(names)
    if exist(['mex_' names{k}]) ~= 3
        error('mex_twins:load', 'mex_%s is not a MEX function on the path', names{k});
    end
end
end

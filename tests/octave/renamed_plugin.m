function nfailed = renamed_plugin(folder)
%RENAMED_PLUGIN Calls a MEX file of FOLDER under another name.
%   NFAILED = RENAMED_PLUGIN(FOLDER) copies FOLDER's tensor3_noise_level.mex to a temporary
%   folder as renamed_level.mex and checks that its errors, those of the host's adapter (an
%   extent of 2^31) and those of the gateway (a double u) alike, carry the plug-in's own
%   identifier rather than the file's name. Prints one line and returns 1 if it failed, else 0.
where = tempname();
mkdir(where);
copyfile(fullfile(folder, 'tensor3_noise_level.mex'), fullfile(where, 'renamed_level.mex'));
addpath(where);
cases = {zeros(2^31, 1, 0, 'single'), 'extentTooLarge'; 1, 'notRealSingle'};
problems = {};
for k = 1:rows(cases)
    want = ['tensorstep:tensor3_noise_level:' cases{k, 2}];
    try
        renamed_level(cases{k, 1});
        problems{end + 1} = sprintf('accepted, expected %s', want);
    catch err
        if ~strcmp(err.identifier, want)
            problems{end + 1} = sprintf('"%s" (%s), expected %s', err.message, err.identifier, want);
        end
    end
end
rmpath(where);
clear renamed_level;
confirm_recursive_rmdir(false, 'local');
rmdir(where, 's');
nfailed = ~isempty(problems);
if nfailed
    fprintf('FAIL renamed MEX file\n  %s\n', strjoin(problems, sprintf('\n  ')));
else
    fprintf('PASS renamed MEX file: errors under the plug-in''s identifier\n');
end
end

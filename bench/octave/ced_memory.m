function peaks = ced_memory(folders, n, child)
%CED_MEMORY Peak memory of tensor3_ced runs, in volumes beyond u, each run in a fresh Octave.
%   CED_MEMORY(FOLDERS) runs tensor3_ced on a random single volume of 256^3 with each of the
%   option lists below, once for each folder of FOLDERS (a cell array of folders holding the
%   built plug-ins and tensor3_ced.m, e.g. <build>/octave-native and <build>/octave), each run
%   in an Octave process of its own, and prints the peak resident memory of the call beyond
%   the process's memory with u made (VmHWM of /proc/self/status after the call, less VmRSS
%   before it, the peak reset to that value first), in volumes of u's size in single. The
%   output v is one of those volumes. CED_MEMORY(FOLDERS, N) takes another edge length;
%   PEAKS = CED_MEMORY(...) returns them, a row per folder and a column per option list.
%
%   Linux and Octave only (it reads /proc and starts octave-cli).
if nargin < 2 || isempty(n)
    n = 256;
end
if nargin == 3
    % In the fresh process: one run, the peak printed for the parent to read.
    fprintf('peak %.3f\n', measure(n, eval(child)));
    return;
end
if ischar(folders)
    folders = {folders};
end
runs = {'{''Steps'', 0}'
        '{''Steps'', 2}'
        '{''Steps'', 2, ''C'', 1e-4}'
        '{''Steps'', 3, ''Scheme'', ''conv'', ''C'', 1e-4}'
        '{''Steps'', 2, ''Spacing'', [1 1 3]}'
        '{''Steps'', 2, ''Noise'', ''rician''}'
        '{''Steps'', 2, ''Structure'', ''edge''}'
        '{}'};
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
here = fileparts(mfilename('fullpath'));
peaks = nan(numel(folders), numel(runs));
fprintf('tensor3_ced at %d^3: peak memory of the call beyond u, in volumes of u\n', n);
for f = 1:numel(folders)
    fprintf('%s\n', folders{f});
    for r = 1:numel(runs)
        script = sprintf('addpath(''%s''); addpath(''%s''); ced_memory([], %d, ''%s'');', ...
                         folders{f}, here, n, strrep(runs{r}, '''', ''''''));
        command = '"%s" --norc --quiet --no-window-system --eval "%s" 2>&1';
        [status, out] = system(sprintf(command, octave, script));
        found = regexp(out, 'peak ([0-9.]+)', 'tokens', 'once');
        if status ~= 0 || isempty(found)
            error('ced_memory:run', 'The run %s failed:\n%s', runs{r}, out);
        end
        peaks(f, r) = str2double(found{1});
        fprintf('  %-48s %6.2f\n', runs{r}, peaks(f, r));
    end
end
end

function volumes = measure(n, opts)
u = rand(n, n, n, 'single');
reset_peak();
before = status_kib('VmRSS');
v = tensor3_ced(u, 'Progress', false, opts{:}); %#ok<NASGU> the output counts
volumes = (status_kib('VmHWM') - before) * 1024 / (4 * n ^ 3);
end

function reset_peak()
% Writing 5 to clear_refs sets the peak resident size to the present one.
fid = fopen('/proc/self/clear_refs', 'w');
if fid < 0
    error('ced_memory:proc', 'Cannot reset the peak memory: /proc/self/clear_refs.');
end
fputs(fid, '5');
fclose(fid);
end

function kib = status_kib(field)
found = regexp(fileread('/proc/self/status'), [field ':\s*(\d+) kB'], 'tokens', 'once');
kib = str2double(found{1});
end

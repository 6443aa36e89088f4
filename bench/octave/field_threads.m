function field_threads(n, repeats)
%FIELD_THREADS Times whole calls of tensor3_ced_field on 1, 2, 4, 8 and all threads.
%   FIELD_THREADS calls tensor3_ced_field(u, 1, 2.5, 0.01, 1e-6) on a random 256^3 volume with
%   TENSORSTEP_NUM_THREADS set to 1, 2, 4, 8 and auto in turn, and prints for each the best of 5
%   calls in seconds and in ns per voxel, the speed-up over one thread and that speed-up per
%   thread. Each call creates its six outputs anew and frees them before the next, so the page
%   faults of the outputs and of the working memory are part of every time, as in a real call.
%   FIELD_THREADS(N, REPEATS) takes another edge length and count. Run it with the native
%   function on the path, not pinned to one core: addpath('<build>/octave-native'). It prints
%   the machine's load (/proc/loadavg, where there is one) before and after: on a machine
%   shared with other work, the threads get fewer cores than they ask for.
if nargin < 1
    n = 256;
end
if nargin < 2
    repeats = 5;
end
u = rand(n, n, n, 'single');
saved = getenv('TENSORSTEP_NUM_THREADS');
procs = nproc();
counts = unique([1 2 4 8 procs]);
counts = counts(counts <= procs);
fprintf('tensor3_ced_field %d^3, whole calls, best of %d (%d processors)\n', n, repeats, procs);
print_load();
fprintf('%8s %10s %10s %9s %11s\n', 'threads', 'time [s]', 'ns/voxel', 'speed-up', 'per thread');
one = NaN;
for t = counts
    if t == procs
        setenv('TENSORSTEP_NUM_THREADS', 'auto');
    else
        setenv('TENSORSTEP_NUM_THREADS', sprintf('%d', t));
    end
    best = Inf;
    for r = 1:repeats
        tic;
        D = tensor3_ced_field(u, 1, 2.5, 0.01, 1e-6);
        best = min(best, toc);
        clear D;
    end
    if t == 1
        one = best;
    end
    fprintf('%8d %10.3f %10.2f %8.2fx %11.2f\n', t, best, best / n^3 * 1e9, one / best, ...
            one / best / t);
end
setenv('TENSORSTEP_NUM_THREADS', saved);
print_load();
end

function print_load()
% The load averages of the last 1, 5 and 15 minutes, where the system tells them.
if exist('/proc/loadavg', 'file')
    fprintf('load: %s', fileread('/proc/loadavg'));
end
end

function info = time_ced(n, steps, runs)
%TIME_CED Times runs of tensor3_ced with the field rebuilt before every step.
%   TIME_CED runs tensor3_ced on the noisy shells-and-stripes volume at 256^3 for 20 steps with
%   'Refresh' 1 (the default 'jacobi' step and the other defaults) and prints the time spent in
%   the field (tensor3_ced_field), in the steps, in the rest of the call (the scaling of the
%   volume, the noise level and the defaults it sets) and in all, per step and in total, and
%   whether the run stays within what a 256^3 run of 20 steps should take: 12 s on one thread,
%   2 s on 15 cores with TENSORSTEP_NUM_THREADS=auto.
%   TIME_CED(N, STEPS) takes another edge length and number of steps; TIME_CED(N, STEPS, RUNS)
%   repeats the run RUNS times on the same volume and prints each run and the least and the
%   largest of each time; INFO = TIME_CED(...) returns the info structs of tensor3_ced.
%
%   The threads are those TENSORSTEP_NUM_THREADS allows (unset: one). For one-core figures,
%   start Octave pinned to an idle core (taskset -c K); the time of a shared machine varies
%   with its load, so say what the load was.
if nargin < 1
    n = 256;
end
if nargin < 2
    steps = 20;
end
if nargin < 3
    runs = 1;
end
if exist('tensor3_ced_field', 'file') ~= 3
    error('time_ced:missing', 'The plug-in tensor3_ced_field is not on the path.');
end
[clean, u] = shells_and_stripes(n);
threads = getenv('TENSORSTEP_NUM_THREADS');
if isempty(threads)
    threads = '1';
end
fprintf(['tensor3_ced of a %d^3 volume, %d steps, field rebuilt every step, ' ...
         'TENSORSTEP_NUM_THREADS=%s\n'], n, steps, threads);
fprintf('%-4s %10s %10s %10s %10s %10s\n', 'run', 'field [s]', 'steps [s]', 'other [s]', ...
        'all [s]', 'load');
times = zeros(runs, 4);
for r = 1:runs
    [v, info(r)] = tensor3_ced(u, 'Steps', steps, 'Refresh', 1, 'Progress', false); %#ok<AGROW>
    times(r, :) = [info(r).field_seconds, info(r).step_seconds, ...
                   info(r).total_seconds - info(r).field_seconds - info(r).step_seconds, ...
                   info(r).total_seconds];
    fprintf('%-4d %10.2f %10.2f %10.2f %10.2f %10s\n', r, times(r, :), load_average());
end
if runs > 1
    fprintf('%-4s %10.2f %10.2f %10.2f %10.2f\n', 'min', min(times, [], 1));
    fprintf('%-4s %10.2f %10.2f %10.2f %10.2f\n', 'max', max(times, [], 1));
end
fprintf('per step: field %.3f s, step %.3f s (least of the runs)\n', ...
        min(times(:, 1)) / steps, min(times(:, 2)) / steps);
rms = @(a) sqrt(mean((double(a(:)) - double(clean(:))) .^ 2));
fprintf('rms error %.4f -> %.4f (%s, dt %g)\n', rms(u), rms(v), info(1).options.Scheme, ...
        info(1).options.dt);
if n == 256 && steps == 20
    if strcmp(threads, '1')
        limit = 12;
    else
        limit = 2;
    end
    if min(times(:, 4)) <= limit
        verdict = 'within';
    else
        verdict = 'over';
    end
    fprintf('%.2f s: %s the target of %d s\n', min(times(:, 4)), verdict, limit);
end
end

function text = load_average()
% The one-minute load average of the machine, where the system shows it.
text = '';
[fid, ~] = fopen('/proc/loadavg', 'r');
if fid >= 0
    text = strtok(fgetl(fid));
    fclose(fid);
end
end

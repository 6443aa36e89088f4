function info = time_ced(n, steps)
%TIME_CED Times a run of tensor3_ced with the field rebuilt before every step.
%   TIME_CED runs tensor3_ced on the noisy shells-and-stripes volume at 256^3 for 20 steps with
%   'Refresh' 1 (the default 'jacobi' step and the other defaults) and prints the time spent in
%   the field (tensor3_ced_field), in the steps and in all, per step and in total, and whether
%   the run stays within the 40 s that a 256^3 run of 20 steps should take on one core.
%   TIME_CED(N, STEPS) takes another edge length and number of steps; INFO = TIME_CED(...)
%   returns the info struct of tensor3_ced.
%
%   Run it in a single-threaded Octave (the plug-ins start no threads) on an idle core.
if nargin < 1
    n = 256;
end
if nargin < 2
    steps = 20;
end
if exist('tensor3_ced_field', 'file') ~= 3
    error('time_ced:missing', 'The plug-in tensor3_ced_field is not on the path.');
end
[clean, u] = shells_and_stripes(n);
[v, info] = tensor3_ced(u, 'Steps', steps, 'Refresh', 1);
rms = @(a) sqrt(mean((double(a(:)) - double(clean(:))) .^ 2));
fprintf('tensor3_ced of a %d^3 volume, %d steps (%s, dt %g), field rebuilt every step\n', n, ...
        steps, info.options.Scheme, info.options.dt);
fprintf('%-8s %12s %14s\n', '', 'total [s]', 'per step [s]');
fprintf('%-8s %12.2f %14.3f\n', 'field', info.field_seconds, info.field_seconds / steps);
fprintf('%-8s %12.2f %14.3f\n', 'steps', info.step_seconds, info.step_seconds / steps);
fprintf('%-8s %12.2f %14.3f\n', 'all', info.total_seconds, info.total_seconds / steps);
fprintf('rms error %.4f -> %.4f\n', rms(u), rms(v));
if n == 256 && steps == 20
    limit = 40;
    if info.total_seconds <= limit
        verdict = 'within';
    else
        verdict = 'over';
    end
    fprintf('%.1f s: %s the target of %d s\n', info.total_seconds, verdict, limit);
end
end

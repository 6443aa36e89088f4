function rows = tune_ced(volumes, c0s, max_steps, estimate, extra)
%TUNE_CED The best step count and contrast of tensor3_ced on noisy volumes, for the default rule.
%   ROWS = TUNE_CED(VOLUMES, C0S, MAX_STEPS, ESTIMATE) runs tensor3_ced step by step (the field
%   rebuilt before every step, other options at their defaults) on every row {name, noise,
%   level, structure} of the cell array VOLUMES (see demo_volume), for the contrast
%   C = c0 * s^4 with s = ESTIMATE(u) the noise level estimated from the noisy volume (e.g.
%   @tensor3_noise_level, or @noise_level_array) and c0 each value of C0S, up to MAX_STEPS
%   steps, and prints for every row the estimate, the PSNR of every c0 at its best step count,
%   and the best of all. TUNE_CED(..., EXTRA) passes the name-value pairs of the cell array
%   EXTRA to tensor3_ced as well (e.g. {'Alpha', 0.3, 'dt', 0.5}). ROWS is a struct array with
%   the fields name, noise, level, estimate, c0s, psnr (one row per c0, one column per step
%   count 0..MAX_STEPS). Gaussian noise only: a 'rician' run takes the bias off at every call.
if nargin < 5
    extra = {};
end
rows = struct('name', {}, 'noise', {}, 'level', {}, 'estimate', {}, 'c0s', {}, 'psnr', {});
for r = 1:size(volumes, 1)
    [clean, u] = demo_volume(volumes{r, 1:3});
    structure = volumes{r, 4};
    s = estimate(u);
    curve = nan(numel(c0s), max_steps + 1);
    for c = 1:numel(c0s)
        w = u;
        curve(c, 1) = quality_measures(w, clean);
        for k = 1:max_steps
            w = tensor3_ced(w, 'Steps', 1, 'C', c0s(c) * s ^ 4, 'Structure', structure, ...
                            'Progress', false, extra{:});
            curve(c, k + 1) = quality_measures(w, clean);
            if curve(c, k + 1) < max(curve(c, :)) - 1.5
                break;
            end
        end
    end
    rows(end + 1) = struct('name', volumes{r, 1}, 'noise', volumes{r, 2}, ...
                           'level', volumes{r, 3}, 'estimate', s, 'c0s', c0s, 'psnr', curve);
    [best, at] = max(curve, [], 2);
    [top, c] = max(best);
    fprintf('%-8s %-8s %5.3f %-5s est %6.4f | ', volumes{r, :}, s);
    fprintf('%5.2f@%-2d ', [best.'; at.' - 1]);
    fprintf('| best %5.2f c0 %g steps %d\n', top, c0s(c), at(c) - 1);
    fflush(stdout);
end
end

function R = check_defaults(rows)
%CHECK_DEFAULTS PSNR of tensor3_ced with its defaults on noisy volumes, and what it chose.
%   R = CHECK_DEFAULTS(ROWS) runs tensor3_ced(u, 'Structure', structure) on every row {name,
%   noise, level, structure} (see demo_volume; Rician rows with 'Noise', 'rician') and prints
%   the PSNR before and after, the noise level read, and the Steps, Alpha and C chosen. R holds
%   the figures, one row a case: level read, steps, alpha, C, PSNR noisy, PSNR filtered.
if nargin < 1
    rows = {};
    for level = [0.015 0.03 0.06 0.1]
        rows(end + 1, :) = {'brain', 'gaussian', level, 'plane'}; %#ok<AGROW>
    end
    for level = [0.05 0.1 0.2 0.3 0.45]
        rows(end + 1, :) = {'shells', 'gaussian', level, 'plane'}; %#ok<AGROW>
    end
    for level = [0.05 0.1 0.2 0.3]
        rows(end + 1, :) = {'tubes', 'gaussian', level, 'line'}; %#ok<AGROW>
    end
    rows = [rows; {'blocks', 'gaussian', 0.05, 'plane'; 'blocks', 'gaussian', 0.15, 'plane'
                   'stripes', 'gaussian', 0.1, 'plane'; 'stripes', 'gaussian', 0.3, 'plane'
                   'brain', 'rician', 0.03, 'plane'; 'brain', 'rician', 0.06, 'plane'
                   'brain', 'gaussian', 0.03, 'edge'; 'brain', 'gaussian', 0.06, 'edge'
                   'brain', 'rician', 0.06, 'edge'; 'shells', 'gaussian', 0.3, 'edge'
                   'tubes', 'gaussian', 0.2, 'edge'}];
end
R = zeros(size(rows, 1), 6);
for r = 1:size(rows, 1)
    [name, noise, level, structure] = rows{r, :};
    [clean, u] = demo_volume(name, noise, level);
    [v, info] = tensor3_ced(u, 'Structure', structure, 'Noise', noise, 'Progress', false);
    o = info.options;
    R(r, :) = [info.noise_level, o.Steps, o.Alpha, o.C, quality_measures(u, clean), ...
               quality_measures(v, clean)];
    fprintf(['%-8s %-8s %5.3f %-5s read %.4f: %2d steps, Alpha %.3f, C %.2e | %5.2f -> ' ...
             '%5.2f dB (%.1f s)\n'], name, noise, level, structure, R(r, 1:4), R(r, 5:6), ...
            info.total_seconds);
    fflush(stdout);
end
end

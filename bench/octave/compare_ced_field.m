function compare_ced_field(sizes, repeats)
%COMPARE_CED_FIELD Times tensor3_ced_field against the demo's former field as array code.
%   COMPARE_CED_FIELD builds the tensor field of the noisy shells-and-stripes volume at 128^3
%   and 256^3 with the plug-in tensor3_ced_field and with coherence_tensor, the array code the
%   demo used before (same sigma, rho and alpha), and prints the best time of REPEATS runs
%   (default 3) of each and the speed-up. COMPARE_CED_FIELD(SIZES, REPEATS) takes other edge
%   lengths.
%
%   The two are different fields (coherence_tensor finds the dominant eigenvector by power
%   iteration and has its own diffusivity), so only their times are compared. What the plug-in
%   computes is checked against ced_field_array, its definition as double-precision array code:
%   the largest difference of any component is printed for sizes up to 128.
if nargin < 1
    sizes = [128 256];
end
if nargin < 2
    repeats = 3;
end
if exist('tensor3_ced_field', 'file') ~= 3
    error('compare_ced_field:missing', 'The plug-in tensor3_ced_field is not on the path.');
end
sigma = 1;
rho = 2;
alpha = 0.001;
fprintf('tensor3_ced_field against coherence_tensor, sigma %g, rho %g, alpha %g, best of %d\n', ...
        sigma, rho, alpha, repeats);
fprintf('%8s %14s %18s %9s %20s\n', 'size', 'plug-in [s]', 'array code [s]', 'speed-up', ...
        'max |D - definition|');
for n = sizes
    [~, u] = shells_and_stripes(n);
    % The contrast tensor3_ced chooses from the data (one step: no steps choose nothing).
    [~, info] = tensor3_ced(u, 'Steps', 1, 'Progress', false);
    C = info.options.C;
    [t_plugin, D] = best_time(@() tensor3_ced_field(u, sigma, rho, alpha, C), repeats);
    [t_peer, ~] = best_time(@() coherence_tensor(u, sigma, rho, alpha), repeats);
    if n <= 128
        R = ced_field_array(u, sigma, rho, alpha, C);
        worst = 0;
        for k = 1:6
            worst = max(worst, max(abs(double(D{k}(:)) - double(R{k}(:)))));
        end
        check = sprintf('%20.2e', worst);
    else
        check = sprintf('%20s', '-');
    end
    fprintf('%6d^3 %14.3f %18.3f %8.1fx %s\n', n, t_plugin, t_peer, t_peer / t_plugin, check);
end
end

function [best, out] = best_time(fn, repeats)
best = inf;
for r = 1:repeats
    t = tic;
    out = fn();
    best = min(best, toc(t));
end
end

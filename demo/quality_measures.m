function [p, s] = quality_measures(v, clean)
%QUALITY_MEASURES PSNR (dB) and SSIM of V against CLEAN, both over the whole volume, peak 1.
%   [P, S] = QUALITY_MEASURES(V, CLEAN): P = 10 log10(1 / mean((V - CLEAN).^2)); S the mean of
%   the local SSIM with a Gaussian window of standard deviation 1.5 voxels (gaussian_blur: taps
%   to 5 voxels, borders replicated), constants (0.01)^2 and (0.03)^2 for the value range 1.
%   In double.
v = double(v);
clean = double(clean);
p = 10 * log10(1 / mean((v(:) - clean(:)) .^ 2));
if nargout < 2
    return;
end
g = @(a) gaussian_blur(a, 1.5);
mx = g(v);
my = g(clean);
vx = g(v .^ 2) - mx .^ 2;
vy = g(clean .^ 2) - my .^ 2;
cxy = g(v .* clean) - mx .* my;
c1 = 0.01 ^ 2;
c2 = 0.03 ^ 2;
map = ((2 * mx .* my + c1) .* (2 * cxy + c2)) ./ ((mx .^ 2 + my .^ 2 + c1) .* (vx + vy + c2));
s = mean(map(:));
end

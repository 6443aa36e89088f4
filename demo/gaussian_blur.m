function v = gaussian_blur(u, sigma)
%GAUSSIAN_BLUR Separable Gaussian blur of a volume, borders replicated.
%   V = GAUSSIAN_BLUR(U, SIGMA) smooths the 1- to 3-D array U by a Gaussian of standard deviation
%   SIGMA voxels along each dimension, taps -ceil(3 SIGMA) .. ceil(3 SIGMA) normalised to sum
%   1, neighbours beyond the border replaced by the nearest border voxel, in U's class (single
%   or double). The demo's and the quality table's plain blur, and the window of
%   quality_measures' SSIM.
r = ceil(3 * sigma);
v = u;
if r == 0
    return;
end
g = exp(-(-r:r) .^ 2 / (2 * sigma ^ 2));
g = cast(g / sum(g), class(u));
for dim = 1:3
    n = size(v, dim);
    if n == 1
        continue;
    end
    idx = min(max((1 - r):(n + r), 1), n);
    shape = [1 1 1];
    shape(dim) = 2 * r + 1;
    switch dim
        case 1
            v = convn(v(idx, :, :), reshape(g, shape), 'valid');
        case 2
            v = convn(v(:, idx, :), reshape(g, shape), 'valid');
        case 3
            v = convn(v(:, :, idx), reshape(g, shape), 'valid');
    end
end
end

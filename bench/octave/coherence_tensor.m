function D = coherence_tensor(u, sigma, rho, alpha)
%COHERENCE_TENSOR The demo's tensor field before tensor3_ced_field, as array code.
%   D = COHERENCE_TENSOR(U, SIGMA, RHO, ALPHA), kept unchanged from the demo as the peer that
%   compare_ced_field times tensor3_ced_field against: the dominant eigenvector by power
%   iteration and a diffusivity from a coherence measure, not the field of tensor3_ced_field.
%
% Structure tensor of u (gradient at scale sigma, outer products averaged at scale rho). Its
% dominant eigenvector v points across the local structure. The diffusion tensor is
% I + (lambda - 1) v v': 1 along the structure, lambda across it, with lambda falling from 1
% where the structure tensor is isotropic to alpha where it is strongly oriented. Returned as
% {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}.
us = gaussian_smooth(u, sigma);
g = {(shifted(us, [1 0 0]) - shifted(us, [-1 0 0])) / 2
     (shifted(us, [0 1 0]) - shifted(us, [0 -1 0])) / 2
     (shifted(us, [0 0 1]) - shifted(us, [0 0 -1])) / 2};
pairs = [1 1; 1 2; 1 3; 2 2; 2 3; 3 3];
J = cell(1, 6);
for p = 1:6
    J{p} = gaussian_smooth(g{pairs(p, 1)} .* g{pairs(p, 2)}, rho);
end
[Jxx, Jxy, Jxz, Jyy, Jyz, Jzz] = J{:};
% Power iteration per voxel from the smoothed gradient, all voxels at once.
vx = g{1} + 1e-3;
vy = g{2} + 2e-3;
vz = g{3} + 3e-3;
for it = 1:8
    wx = Jxx .* vx + Jxy .* vy + Jxz .* vz;
    wy = Jxy .* vx + Jyy .* vy + Jyz .* vz;
    wz = Jxz .* vx + Jyz .* vy + Jzz .* vz;
    len = sqrt(wx .^ 2 + wy .^ 2 + wz .^ 2) + 1e-20;
    vx = wx ./ len;
    vy = wy ./ len;
    vz = wz ./ len;
end
mu1 = vx .* (Jxx .* vx + Jxy .* vy + Jxz .* vz) + vy .* (Jxy .* vx + Jyy .* vy + Jyz .* vz) + ...
      vz .* (Jxz .* vx + Jyz .* vy + Jzz .* vz);
tr = Jxx + Jyy + Jzz;
% 0 for an isotropic structure tensor, 1 for a single orientation.
coherence = min(max((mu1 - (tr - mu1) / 2) ./ (tr + 1e-20), 0), 1);
lambda = alpha + (1 - alpha) * exp(-(coherence / 0.25) .^ 2);
a = lambda - 1;
D = {single(1 + a .* vx .^ 2), single(a .* vx .* vy), single(a .* vx .* vz), ...
     single(1 + a .* vy .^ 2), single(a .* vy .* vz), single(1 + a .* vz .^ 2)};
end


function B = shifted(A, d)
% A at the positions (x+d(1), y+d(2), z+d(3)), clamped to the volume.
sz = size(A);
ix = min(max((1:sz(1)) + d(1), 1), sz(1));
iy = min(max((1:sz(2)) + d(2), 1), sz(2));
iz = min(max((1:sz(3)) + d(3), 1), sz(3));
B = A(ix, iy, iz);
end


function A = gaussian_smooth(A, sigma)
% Separable Gaussian filter with edge replication.
r = ceil(3 * sigma);
g = exp(-(-r:r) .^ 2 / (2 * sigma ^ 2));
g = single(g / sum(g));
for dim = 1:3
    n = size(A, dim);
    idx = min(max((1 - r):(n + r), 1), n);
    shape = [1 1 1];
    shape(dim) = 2 * r + 1;
    switch dim
        case 1
            A = convn(A(idx, :, :), reshape(g, shape), 'valid');
        case 2
            A = convn(A(:, idx, :), reshape(g, shape), 'valid');
        case 3
            A = convn(A(:, :, idx), reshape(g, shape), 'valid');
    end
end
end


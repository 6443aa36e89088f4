function varargout = ced_field_array(u, sigma, rho, alpha, C, structure)
%CED_FIELD_ARRAY The coherence-enhancing tensor field of tensor3_ced_field as array code.
%   D = CED_FIELD_ARRAY(U, SIGMA, RHO, ALPHA, C) and CED_FIELD_ARRAY(..., STRUCTURE) compute, with
%   whole-array operations in double precision, the field that tensor3_ced_field defines:
%
%     u_s    U smoothed by a Gaussian of standard deviation SIGMA (taps -ceil(3 SIGMA) to
%            ceil(3 SIGMA), normalised, neighbours beyond the border replaced by the border voxel)
%     g      central differences of u_s, (u_s(x+1) - u_s(x-1)) / 2 along each axis, clamped
%     J      the outer products g g' smoothed by a Gaussian of standard deviation RHO
%     mu, v  the eigenvalues mu1 >= mu2 >= mu3 of J and their eigenvectors v1, v2, v3
%     kappa  (mu1 - mu2)^2 + (mu1 - mu3)^2 + (mu2 - mu3)^2
%     lam    ALPHA + (1 - ALPHA) exp(-C / kappa) where kappa > 0, ALPHA elsewhere
%     D      sum of lambda_i v_i v_i' with lambda = (ALPHA, lam, lam) for STRUCTURE 'plane'
%            (the default) and (ALPHA, ALPHA, lam) for 'line'
%
%   It returns D = {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz} as single arrays of the size of U, or the six
%   components as six outputs. It checks nothing: it is the yardstick for the plug-in, whose
%   single-precision results differ from it by rounding (and, where two eigenvalues coincide, by
%   the choice of eigenvectors within their plane, which leaves D unchanged).
%
%   See also TENSOR3_CED_FIELD, COMPARE_CED_FIELD.
if nargin < 6
    structure = 'plane';
end
u = double(u);
us = gaussian_smooth(u, sigma);
g = {(shifted(us, [1 0 0]) - shifted(us, [-1 0 0])) / 2
     (shifted(us, [0 1 0]) - shifted(us, [0 -1 0])) / 2
     (shifted(us, [0 0 1]) - shifted(us, [0 0 -1])) / 2};
clear us;
pairs = [1 1; 1 2; 1 3; 2 2; 2 3; 3 3];
J = cell(1, 6);
for p = 1:6
    J{p} = gaussian_smooth(g{pairs(p, 1)} .* g{pairs(p, 2)}, rho);
end
clear g;
[a11, a12, a13, a22, a23, a33] = J{:};
clear J;

% Eigenvalues of the symmetric 3x3 matrices in closed form (trigonometric solution).
q = (a11 + a22 + a33) / 3;
p1 = a12 .^ 2 + a13 .^ 2 + a23 .^ 2;
p2 = (a11 - q) .^ 2 + (a22 - q) .^ 2 + (a33 - q) .^ 2 + 2 * p1;
p = sqrt(p2 / 6);
ps = p;
ps(ps == 0) = 1;
b11 = (a11 - q) ./ ps;
b22 = (a22 - q) ./ ps;
b33 = (a33 - q) ./ ps;
b12 = a12 ./ ps;
b13 = a13 ./ ps;
b23 = a23 ./ ps;
r = (b11 .* (b22 .* b33 - b23 .^ 2) - b12 .* (b12 .* b33 - b23 .* b13) + ...
     b13 .* (b12 .* b23 - b22 .* b13)) / 2;
clear b11 b22 b33 b12 b13 b23;
phi = acos(min(max(r, -1), 1)) / 3;
mu1 = q + 2 * p .* cos(phi);
mu3 = q + 2 * p .* cos(phi + 2 * pi / 3);
mu2 = 3 * q - mu1 - mu3;
clear phi r;

kappa = (mu1 - mu2) .^ 2 + (mu1 - mu3) .^ 2 + (mu2 - mu3) .^ 2;
lam = alpha * ones(size(kappa));
k = kappa > 0;
lam(k) = alpha + (1 - alpha) * exp(-C ./ kappa(k));
A = {a11, a12, a13, a22, a23, a33};
tol = 1e-9 * p2;
if strcmpi(structure, 'line')
    % D = alpha I + (lam - alpha) v3 v3'
    [v, ok] = eigenvector(A, mu3, tol);
    if ~all(ok(:))
        % mu2 = mu3: any unit vector across v1 lies in the eigenspace of mu3.
        w = perpendicular(eigenvector(A, mu1, tol));
        v = pick(ok, v, w);
    end
    base = alpha * ones(size(lam));
    scale = lam - alpha;
else
    % D = lam I + (alpha - lam) v1 v1'
    [v, ok] = eigenvector(A, mu1, tol);
    if ~all(ok(:))
        % mu1 = mu2: any unit vector across v3 lies in the eigenspace of mu1.
        w = perpendicular(eigenvector(A, mu3, tol));
        v = pick(ok, v, w);
    end
    base = lam;
    scale = alpha - lam;
end
D = {single(base + scale .* v{1} .* v{1}), single(scale .* v{1} .* v{2}), ...
     single(scale .* v{1} .* v{3}), single(base + scale .* v{2} .* v{2}), ...
     single(scale .* v{2} .* v{3}), single(base + scale .* v{3} .* v{3})};
if nargout <= 1
    varargout = {D};
else
    varargout = D;
end
end

function [v, ok] = eigenvector(A, mu, tol)
% Unit eigenvector of each matrix A for its eigenvalue mu: the longest cross product of two rows
% of A - mu I. OK is false where every cross product is tiny (mu is a double eigenvalue); there v
% is the x axis.
[a11, a12, a13, a22, a23, a33] = A{:};
r1 = {a11 - mu, a12, a13};
r2 = {a12, a22 - mu, a23};
r3 = {a13, a23, a33 - mu};
c = {cross3(r1, r2), cross3(r1, r3), cross3(r2, r3)};
best = c{1};
len = norm3(best);
for k = 2:3
    l = norm3(c{k});
    take = l > len;
    best = pick(take, best, c{k});
    len(take) = l(take);
end
ok = len > tol;
len(~ok) = 1;
v = {best{1} ./ len, best{2} ./ len, best{3} ./ len};
v{1}(~ok) = 1;
v{2}(~ok) = 0;
v{3}(~ok) = 0;
end

function w = perpendicular(v)
% A unit vector across v: its cross product with the axis of v's smallest component.
[~, axis] = min(abs([v{1}(:), v{2}(:), v{3}(:)]), [], 2);
e = cell(1, 3);
for k = 1:3
    e{k} = reshape(double(axis == k), size(v{1}));
end
w = cross3(v, e);
len = norm3(w);
w = {w{1} ./ len, w{2} ./ len, w{3} ./ len};
end

function c = cross3(a, b)
c = {a{2} .* b{3} - a{3} .* b{2}, a{3} .* b{1} - a{1} .* b{3}, a{1} .* b{2} - a{2} .* b{1}};
end

function l = norm3(a)
l = sqrt(a{1} .^ 2 + a{2} .^ 2 + a{3} .^ 2);
end

function v = pick(mask, a, b)
% a where mask is false, b where it is true, component by component.
v = a;
for k = 1:3
    v{k}(mask) = b{k}(mask);
end
end

function B = shifted(A, d)
% A at the positions (x+d(1), y+d(2), z+d(3)), clamped to the array.
sz = size(A);
sz(end + 1:3) = 1;
ix = min(max((1:sz(1)) + d(1), 1), sz(1));
iy = min(max((1:sz(2)) + d(2), 1), sz(2));
iz = min(max((1:sz(3)) + d(3), 1), sz(3));
B = A(ix, iy, iz);
end

function A = gaussian_smooth(A, sigma)
% Separable Gaussian filter with edge replication; sigma = 0 leaves A as it is.
r = ceil(3 * sigma);
if r == 0
    return;
end
g = exp(-(-r:r) .^ 2 / (2 * sigma ^ 2));
g = g / sum(g);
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

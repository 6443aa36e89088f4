function compare_vectorised(n, repeats)
%COMPARE_VECTORISED Times the stencil plug-ins against the same step as vectorised array code.
%   COMPARE_VECTORISED runs tensor3_nonneg_step and tensor3_jacobi_step on an N^3 volume
%   (N = 128 by default) and the same step written with whole-array operations on shifted
%   copies, as a user without the plug-ins would write it. It prints the best time of REPEATS
%   runs (default 5) of each, their ratio, and whether the two agree bit for bit; it ends with
%   an error if they do not.
%
%   The array code keeps every operation of the plug-ins in the same order, each rounded to
%   single precision, so the two must give the same bits.
if nargin < 1
    n = 128;
end
if nargin < 2
    repeats = 5;
end
for name = {'tensor3_nonneg_step', 'tensor3_jacobi_step'}
    if exist(name{1}, 'file') ~= 3
        error('compare_vectorised:missing', 'The plug-in %s is not on the path.', name{1});
    end
end

rng(7);
sz = [n n n];
u = single(rand(sz));
% A few values that test the IEEE rules: a NaN, infinities and a negative zero.
u([17, 5000, 90001, 123457]) = single([NaN, Inf, -Inf, -0]);
% A smooth field of positive definite tensors with off-diagonal coupling of both signs.
[x, y, z] = ndgrid(single(linspace(0, 2 * pi, n)));
Dxx = 0.6 + 0.3 * cos(x);
Dyy = 0.6 + 0.3 * sin(y);
Dzz = 0.6 + 0.3 * cos(z + y);
Dxy = 0.2 * sin(x + z);
Dxz = 0.15 * cos(x - y);
Dyz = 0.1 * sin(2 * z);
clear x y z;
D = {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz};
dt = 0.1;

fprintf('Volume %dx%dx%d single, dt = %g, best of %d runs\n', n, n, n, dt, repeats);
fprintf('%-22s %12s %12s %8s  %s\n', 'step', 'plug-in [s]', 'array [s]', 'ratio', 'bits');
schemes = {'tensor3_nonneg_step', @nonneg_vectorised
           'tensor3_jacobi_step', @jacobi_vectorised};
all_same = true;
for s = 1:size(schemes, 1)
    plugin = str2func(schemes{s, 1});
    [t_plugin, out_plugin] = best_time(@() plugin(u, D{:}, dt), repeats);
    array_step = schemes{s, 2};
    [t_array, out_array] = best_time(@() array_step(u, D{:}, dt), repeats);
    same = same_bits(out_plugin, out_array);
    all_same = all_same && same;
    if same
        verdict = 'identical';
    else
        verdict = sprintf('%d voxels differ', sum(~same_mask(out_plugin, out_array)));
    end
    fprintf('%-22s %12.4f %12.4f %8.1f  %s\n', schemes{s, 1}, t_plugin, t_array, ...
            t_array / t_plugin, verdict);
end
if ~all_same
    error('compare_vectorised:mismatch', 'The plug-ins and the array code disagree.');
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

function m = same_mask(a, b)
m = typecast(a(:), 'uint32') == typecast(b(:), 'uint32') | (isnan(a(:)) & isnan(b(:)));
end

function same = same_bits(a, b)
same = isa(a, 'single') && isa(b, 'single') && isequal(size(a), size(b)) && all(same_mask(a, b));
end

function B = shifted(A, d)
% A at the clamped positions (x+d(1), y+d(2), z+d(3)): edge replication.
sz = size(A);
sz(end + 1:3) = 1;
ix = min(max((1:sz(1)) + d(1), 1), sz(1));
iy = min(max((1:sz(2)) + d(2), 1), sz(2));
iz = min(max((1:sz(3)) + d(3), 1), sz(3));
B = A(ix, iy, iz);
end

function a = abs_rule(v)
% v where v > -v, else -v: the absolute value with the sign of a zero or NaN flipped.
a = -v;
keep = v > a;
a(keep) = v(keep);
end

function out = nonneg_vectorised(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, dt)
dt = single(dt(1));
h = single(0.5) * dt;
q = dt * single(0.25);
% Offset, and for a face the diagonal component and the two off-diagonal ones it subtracts,
% for an edge its off-diagonal component; in the order of summation.
terms = {[+1 0 0], {Dxx, Dxy, Dxz}
         [-1 0 0], {Dxx, Dxy, Dxz}
         [0 +1 0], {Dyy, Dxy, Dyz}
         [0 -1 0], {Dyy, Dxy, Dyz}
         [0 0 -1], {Dzz, Dyz, Dxz}
         [0 0 +1], {Dzz, Dyz, Dxz}
         [+1 +1 0], {Dxy}
         [-1 -1 0], {Dxy}
         [-1 +1 0], {Dxy}
         [+1 -1 0], {Dxy}
         [0 -1 -1], {Dyz}
         [0 -1 +1], {Dyz}
         [+1 0 -1], {Dxz}
         [+1 0 +1], {Dxz}
         [-1 0 -1], {Dxz}
         [-1 0 +1], {Dxz}
         [0 +1 -1], {Dyz}
         [0 +1 +1], {Dyz}};
out = u;
for k = 1:size(terms, 1)
    d = terms{k, 1};
    c = terms{k, 2};
    if numel(c) == 3
        P = c{1};
        S1 = c{2};
        S2 = c{3};
        w = ((shifted(P, d) + P) * h - (abs_rule(shifted(S1, d)) + abs_rule(S1)) * q) - ...
            (abs_rule(shifted(S2, d)) + abs_rule(S2)) * q;
    else
        S = c{1};
        Sn = shifted(S, d);
        if prod(d(d ~= 0)) > 0
            w = ((abs_rule(Sn) + (S + Sn)) + abs_rule(S)) * q;
        else
            w = ((((-Sn) - S) + abs_rule(Sn)) + abs_rule(S)) * q;
        end
    end
    out = out + (shifted(u, d) - u) .* w;
end
end

function out = jacobi_vectorised(u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, dt)
dt = single(dt(1));
h = dt * single(0.5);
Sxx = ((Dxx + Dxx) + shifted(Dxx, [-1 0 0])) + shifted(Dxx, [+1 0 0]);
Syy = ((Dyy + Dyy) + shifted(Dyy, [0 -1 0])) + shifted(Dyy, [0 +1 0]);
Szz = ((Dzz + Dzz) + shifted(Dzz, [0 0 -1])) + shifted(Dzz, [0 0 +1]);
den = single(1) + h * ((Syy + Sxx) + Szz);
tiny = single(1e-35);
den(den < tiny & den > -tiny) = tiny;
% Edge neighbours: offset and off-diagonal component; the samples lie at the two face
% neighbours that make up the offset, and the sign is that of the product of the offsets.
edges = {[0 +1 -1], Dyz
         [-1 0 -1], Dxz
         [+1 0 -1], Dxz
         [0 -1 -1], Dyz
         [-1 +1 0], Dxy
         [+1 +1 0], Dxy
         [-1 -1 0], Dxy
         [+1 -1 0], Dxy
         [0 +1 +1], Dyz
         [-1 0 +1], Dxz
         [+1 0 +1], Dxz
         [0 -1 +1], Dyz};
M = zeros(size(u), 'single');
for k = 1:size(edges, 1)
    d = edges{k, 1};
    axes = find(d);
    da = zeros(1, 3);
    da(axes(1)) = d(axes(1));
    db = zeros(1, 3);
    db(axes(2)) = d(axes(2));
    w = shifted(edges{k, 2}, da) + shifted(edges{k, 2}, db);
    if prod(d(axes)) < 0
        w = -w;
    end
    M = M + w .* shifted(u, d);
end
faces = {[0 0 -1], Dzz
         [0 +1 0], Dyy
         [-1 0 0], Dxx
         [+1 0 0], Dxx
         [0 -1 0], Dyy
         [0 0 +1], Dzz};
F = (faces{1, 2} + shifted(faces{1, 2}, faces{1, 1})) .* shifted(u, faces{1, 1}) + M * single(0.5);
for k = 2:6
    P = faces{k, 2};
    F = F + (P + shifted(P, faces{k, 1})) .* shifted(u, faces{k, 1});
end
out = (F * h + u) ./ den;
end

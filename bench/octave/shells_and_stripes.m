function [clean, u] = shells_and_stripes(n)
%SHELLS_AND_STRIPES The demo's synthetic volume at N^3: concentric spherical shells in one half,
%   oblique planar stripes in the other, values in [0, 1] (CLEAN), and the same with Gaussian
%   noise of standard deviation 0.3 (U, single; seeded, so every call gives the same volume).
c = single(1:n) - single(n + 1) / 2;
[x, y, z] = ndgrid(c, c, c);
period = 12;
clean = 0.5 + 0.5 * cos(2 * pi * sqrt(x .^ 2 + y .^ 2 + z .^ 2) / period);
normal = [0.8 0.45 0.4] / norm([0.8 0.45 0.4]);
stripes = 0.5 + 0.5 * cos(2 * pi * (normal(1) * x + normal(2) * y + normal(3) * z) / period);
clean(x > 0) = stripes(x > 0);
rng(1);
u = clean + single(0.3 * randn(n, n, n));
end

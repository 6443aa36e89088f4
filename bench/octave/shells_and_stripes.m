function [clean, u] = shells_and_stripes(n)
%SHELLS_AND_STRIPES The demo's synthetic volume at N^3: concentric spherical shells in one half,
%   oblique planar stripes in the other, values in [0, 1] (CLEAN), and the same with Gaussian
%   noise of standard deviation 0.3 (U, single; seeded, so every call gives the same volume).
addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'demo'));
clean = shells_volume(n);
rng(1);
u = clean + single(0.3 * randn(n, n, n));
end

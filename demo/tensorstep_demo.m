function tensorstep_demo(outdir)
%TENSORSTEP_DEMO Coherence-enhancing diffusion of a noisy volume with the three steps.
%   TENSORSTEP_DEMO(OUTDIR) makes a synthetic 96^3 volume of concentric shells and oblique
%   stripes with added noise, builds a diffusion tensor field from its structure tensor that
%   diffuses along the structures and hardly across them, and advances the volume by the same
%   number of steps with tensorconv3_step, tensor3_nonneg_step and tensor3_jacobi_step. It
%   prints the time per step of each and writes PNG images into the folder OUTDIR (default: the
%   current folder):
%
%     tensorstep_comparison.png   the centre slice of the input and of the three results
%     before_after_<name>.png     three orthogonal slices before and after, one per step
%
%   The plug-ins must be on the path (addpath of the folder holding them).
%
%   See also TENSORCONV3_STEP, TENSOR3_NONNEG_STEP, TENSOR3_JACOBI_STEP.
if nargin < 1 || isempty(outdir)
    outdir = pwd;
end
plugins = {'tensorconv3_step', 'tensor3_nonneg_step', 'tensor3_jacobi_step'};
for k = 1:numel(plugins)
    require_plugin(plugins{k});
end
if ~exist(outdir, 'dir') && ~mkdir(outdir)
    error('tensorstep_demo:outdir', 'Cannot create the output folder %s.', outdir);
end

started = tic;
n = 96;
steps = 12;
[clean, u] = synthetic_volume(n);
fprintf('Volume %dx%dx%d single: shells and stripes of period 12, noise sigma 0.3\n', n, n, n);

t = tic;
D = coherence_tensor(u, 1, 2.5, 0.01);
fprintf('Tensor field from the structure tensor: %.2f s\n', toc(t));
K = derivative_kernels();

% The field's eigenvalues lie in (0, 1], so the explicit steps are stable up to dt = 1/6; the
% implicit centre of the Jacobi step allows larger steps.
schemes = {'tensorconv3_step', 0.15
           'tensor3_nonneg_step', 0.15
           'tensor3_jacobi_step', 0.5};
results = cell(1, 3);
fprintf('%-22s %6s %6s %14s %14s\n', 'step', 'dt', 'steps', 'ms per step', 'rms error');
fprintf('%-22s %6s %6s %14s %14.4f\n', 'input', '', '', '', rms_error(u, clean));
for s = 1:3
    dt = schemes{s, 2};
    v = u;
    t = tic;
    for k = 1:steps
        switch s
            case 1
                v = tensorconv3_step(v, D{:}, K{:}, single(dt));
            case 2
                v = tensor3_nonneg_step(v, D{:}, dt);
            case 3
                v = tensor3_jacobi_step(v, D{:}, dt);
        end
    end
    per_step = toc(t) / steps;
    if ~all(isfinite(v(:)))
        error('tensorstep_demo:unstable', '%s gave non-finite values.', schemes{s, 1});
    end
    results{s} = v;
    fprintf('%-22s %6g %6d %14.2f %14.4f\n', schemes{s, 1}, dt, steps, 1000 * per_step, ...
            rms_error(v, clean));
end

files = {};
mid = n / 2;
panels = {u(:, :, mid), 'input (noisy)'};
for s = 1:3
    panels(end + 1, :) = {results{s}(:, :, mid), schemes{s, 1}}; %#ok<AGROW>
end
heading = sprintf('x-y slice %d after %d steps', mid, steps);
files{end + 1} = write_panels(outdir, 'tensorstep_comparison.png', heading, panels, 1);
for s = 1:3
    panels = {u(:, :, mid), 'before, x-y'
              squeeze(u(:, mid, :)), 'before, x-z'
              squeeze(u(mid, :, :)), 'before, y-z'
              results{s}(:, :, mid), 'after, x-y'
              squeeze(results{s}(:, mid, :)), 'after, x-z'
              squeeze(results{s}(mid, :, :)), 'after, y-z'};
    heading = sprintf('%s, dt = %g, %d steps', schemes{s, 1}, schemes{s, 2}, steps);
    files{end + 1} = write_panels(outdir, ['before_after_' schemes{s, 1} '.png'], heading, ...
                                  panels, 2); %#ok<AGROW>
end
fprintf('Total %.1f s. Images in %s:\n', toc(started), outdir);
fprintf('  %s\n', files{:});
end

function require_plugin(name)
% Ends the demo with an error unless NAME is a plug-in on the path. A folder that holds only the
% help file NAME.m hides a plug-in in a later folder; then the plug-in's folder is moved ahead.
if exist(name, 'file') == 3
    return;
end
folders = strsplit(path, pathsep);
for k = 1:numel(folders)
    if exist(fullfile(folders{k}, [name '.' mexext]), 'file')
        fprintf('Putting %s ahead on the path: %s hides the plug-in %s.\n', folders{k}, ...
                which(name), name);
        addpath(folders{k});
        if exist(name, 'file') == 3
            return;
        end
    end
end
found = which(name);
if isempty(found)
    found = 'nothing';
end
error('tensorstep_demo:missing', ['The plug-in %s is not on the path (the name finds %s). ' ...
      'Build the plug-ins and add the folder that holds them with addpath.'], name, found);
end

function [clean, u] = synthetic_volume(n)
% Concentric spherical shells in one half, oblique planar stripes in the other, values in
% [0, 1], and the same with Gaussian noise.
c = single(1:n) - single(n + 1) / 2;
[x, y, z] = ndgrid(c, c, c);
period = 12;
shells = 0.5 + 0.5 * cos(2 * pi * sqrt(x .^ 2 + y .^ 2 + z .^ 2) / period);
normal = [0.8 0.45 0.4] / norm([0.8 0.45 0.4]);
stripes = 0.5 + 0.5 * cos(2 * pi * (normal(1) * x + normal(2) * y + normal(3) * z) / period);
clean = shells;
clean(x > 0) = stripes(x > 0);
rng(1);
u = single(clean + 0.3 * randn(n, n, n));
end

function D = coherence_tensor(u, sigma, rho, alpha)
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

function K = derivative_kernels()
% Central differences as kernels in the plug-in's layout: K(i,j,k) of a 3x3x3 kernel weights the
% voxel at offset (i-2, j-2, k-2), of a 5x5x5 kernel the offset (i-3, j-3, k-3); correlation.
% Returned as {Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz}.
e = eye(3);
K = cell(1, 9);
for a = 1:3
    k1 = zeros(3, 3, 3, 'single');
    k1 = put(k1, 2, e(a, :), 0.5);
    K{a} = put(k1, 2, -e(a, :), -0.5);
    k2 = put(zeros(5, 5, 5, 'single'), 3, e(a, :), 1);
    k2 = put(k2, 3, -e(a, :), 1);
    K{3 + a} = put(k2, 3, [0 0 0], -2);
end
mixed = [1 2; 1 3; 2 3];
for m = 1:3
    ea = e(mixed(m, 1), :);
    eb = e(mixed(m, 2), :);
    k2 = zeros(5, 5, 5, 'single');
    k2 = put(k2, 3, ea + eb, 0.25);
    k2 = put(k2, 3, -ea - eb, 0.25);
    k2 = put(k2, 3, ea - eb, -0.25);
    K{6 + m} = put(k2, 3, eb - ea, -0.25);
end
end

function k = put(k, centre, offset, value)
k(centre + offset(1), centre + offset(2), centre + offset(3)) = value;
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

function e = rms_error(v, clean)
e = sqrt(mean((double(v(:)) - double(clean(:))) .^ 2));
end

function file = write_panels(outdir, name, heading, panels, rows)
% Slices side by side on a white page, in rows, each labelled, with a title line; grey levels
% from -0.25 (black) to 1.25 (white), every slice enlarged three times, x downwards.
zoom = 3;
gap = 12;
text_scale = 2;
line_height = 8 * text_scale + 8;
cols = size(panels, 1) / rows;
h = size(panels{1, 1}, 1) * zoom;
w = size(panels{1, 1}, 2) * zoom;
page = 255 * ones(line_height + rows * (line_height + h + gap) + gap, ...
                  cols * (w + gap) + gap, 'uint8');
page = draw_text(page, heading, 6, gap, text_scale);
for p = 1:size(panels, 1)
    r = floor((p - 1) / cols);
    c = mod(p - 1, cols);
    top = line_height + r * (line_height + h + gap) + gap;
    left = gap + c * (w + gap);
    page = draw_text(page, panels{p, 2}, top, left, text_scale);
    grey = (double(panels{p, 1}) + 0.25) / 1.5;
    grey = uint8(255 * min(max(kron(grey, ones(zoom)), 0), 1));
    page(top + line_height + (0:h - 1), left + (0:w - 1)) = grey;
end
file = fullfile(outdir, name);
imwrite(page, file);
end

function page = draw_text(page, str, top, left, scale)
% Writes STR in black with a built-in 5x8 font, enlarged SCALE times.
[chars, glyphs] = font();
str = lower(str);
for k = 1:numel(str)
    g = find(chars == str(k), 1);
    if isempty(g)
        g = find(chars == ' ', 1);
    end
    mask = kron(double(glyphs(:, :, g)), ones(scale)) > 0;
    rows = top + (0:size(mask, 1) - 1);
    cols = left + (k - 1) * 6 * scale + (0:size(mask, 2) - 1);
    if cols(end) > size(page, 2) || rows(end) > size(page, 1)
        break;
    end
    block = page(rows, cols);
    block(mask) = 0;
    page(rows, cols) = block;
end
end

function [chars, glyphs] = font()
% 5x8 glyphs, one hex byte per row, the leftmost column in bit 4.
chars = 'abcdefghijklmnopqrstuvwxyz0123456789 _.,=():-/^';
hex = ['00000e010f110f00' '10101e1111111e00' '00000f1010100f00' '01010f1111110f00' ...
       '00000e111f100e00' '06081c0808080800' '00000f11110f010e' '10101e1111111100' ...
       '04000c0404040e00' '020006020202120c' '1010121418141200' '0c04040404040e00' ...
       '00001a1515151500' '00001e1111111100' '00000e1111110e00' '00001e11111e1010' ...
       '00000f11110f0101' '0000161910101000' '00000f100e011e00' '08081c0808090600' ...
       '0000111111130d00' '00001111110a0400' '0000111115150a00' '0000110a040a1100' ...
       '00001111110f010e' '00001f0204081f00' '0e11131519110e00' '040c040404040e00' ...
       '0e11010204081f00' '1f02040201110e00' '02060a121f020200' '1f101e0101110e00' ...
       '0608101e11110e00' '1f01020408080800' '0e11110e11110e00' '0e11110f01020c00' ...
       '0000000000000000' '000000000000001f' '00000000000c0c00' '00000000000c0408' ...
       '00001f001f000000' '0204080808040200' '0804020202040800' '000c0c000c0c0000' ...
       '0000001f00000000' '0001020408100000' '040a110000000000'];
codes = reshape(hex2dec(reshape(hex, 2, []).'), 8, numel(chars));
glyphs = false(8, 5, numel(chars));
for col = 1:5
    glyphs(:, col, :) = reshape(bitand(codes, 2 ^ (5 - col)) > 0, 8, 1, numel(chars));
end
end

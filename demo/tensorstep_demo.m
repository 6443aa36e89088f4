function tensorstep_demo(outdir, small)
%TENSORSTEP_DEMO Coherence-enhancing diffusion of two synthetic volumes and a brain MRI.
%   TENSORSTEP_DEMO(OUTDIR) denoises three volumes with tensor3_ced and writes PNG images of
%   slices before and after into the folder OUTDIR (default: the current folder):
%
%     1. a noisy 96^3 volume of concentric shells and oblique stripes, with 'Structure'
%        'plane', by each of the three steps ('jacobi', 'nonneg', 'conv');
%     2. a noisy 96^3 volume of thin straight tubes, with 'Structure' 'line';
%     3. the T1-weighted brain MRI template ch2.nii.gz (181x217x181, 8 bits; Debian package
%        mricron-data), cropped to the head, scaled to [0, 1], with Gaussian noise of
%        standard deviation 0.06, with 'Structure' 'plane'.
%
%   It prints a table with the time spent in the tensor field and in the steps and the RMS
%   error against the clean volume before and after, and writes
%
%     tensorstep_comparison.png   the centre slice of the noisy shells and of the three results
%     ced_shells.png              three orthogonal slices of the shells, before and after
%     ced_tubes.png               the same for the tubes
%     ced_brain.png               three orthogonal slices of the MRI: clean, noisy, denoised
%
%   TENSORSTEP_DEMO(OUTDIR, true) runs a small version (48^3 synthetic volumes, the MRI at half
%   resolution) in a fraction of the time. The MRI part is left out, with a note, when the file
%   is not installed.
%
%   The demo runs on every core it may use: it sets TENSORSTEP_NUM_THREADS to 'auto' for its
%   own run (and puts back the value it found) and says how many threads that is.
%
%   The plug-ins and tensor3_ced must be on the path (addpath of the folder holding the built
%   plug-ins); read_nifti.m sits beside this file.
%
%   See also TENSOR3_CED, TENSOR3_CED_FIELD, READ_NIFTI.
if nargin < 1 || isempty(outdir)
    outdir = pwd;
end
if nargin < 2
    small = false;
end
plugins = {'tensor3_ced_field', 'tensorconv3_step', 'tensor3_nonneg_step', 'tensor3_jacobi_step'};
for k = 1:numel(plugins)
    require_plugin(plugins{k});
end
if exist('tensor3_ced', 'file') ~= 2
    error('tensorstep_demo:missing', ['tensor3_ced.m is not on the path: add the folder of ' ...
          'the built plug-ins, where the build copies it.']);
end
if ~exist(outdir, 'dir') && ~mkdir(outdir)
    error('tensorstep_demo:outdir', 'Cannot create the output folder %s.', outdir);
end
% gunzip may change the working folder for a moment: keep OUTDIR absolute.
outdir = absolute_path(outdir);

previous = getenv('TENSORSTEP_NUM_THREADS');
setenv('TENSORSTEP_NUM_THREADS', 'auto');
restore = onCleanup(@() setenv('TENSORSTEP_NUM_THREADS', previous));
fprintf('TENSORSTEP_NUM_THREADS=auto: up to %d threads a call.\n', processors());

started = tic;
if small
    n = 48;
else
    n = 96;
end
files = {};
table_header();

% 1. Shells and stripes, each of the three steps.
[clean, u] = shells_and_stripes(n);
table_row(sprintf('shells %d^3', n), 'input', '', rms_error(u, clean));
schemes = {'jacobi', 'nonneg', 'conv'};
results = cell(1, 3);
for s = 1:3
    [results{s}, info] = tensor3_ced(u, 'Scheme', schemes{s});
    check_finite(results{s}, schemes{s});
    table_row('', ['plane, ' schemes{s}], info, rms_error(results{s}, clean));
end
mid = round(n / 2);
panels = {u(:, :, mid), 'noisy'};
for s = 1:3
    panels(end + 1, :) = {results{s}(:, :, mid), schemes{s}}; %#ok<AGROW>
end
files{end + 1} = write_panels(outdir, 'tensorstep_comparison.png', ...
                              sprintf('tensor3_ced, x-y slice %d, 10 steps', mid), panels, 1, 3);
files{end + 1} = write_panels(outdir, 'ced_shells.png', 'shells and stripes, plane, jacobi', ...
                              [orthogonal_slices(u, 'before'); ...
                               orthogonal_slices(results{1}, 'after')], 2, 3);

% 2. Tubes, diffused along their axes only.
[clean, u] = tubes(n);
table_row(sprintf('tubes %d^3', n), 'input', '', rms_error(u, clean));
[v, info] = tensor3_ced(u, 'Structure', 'line');
check_finite(v, 'line');
table_row('', 'line, jacobi', info, rms_error(v, clean));
files{end + 1} = write_panels(outdir, 'ced_tubes.png', 'tubes, line, jacobi', ...
                              [orthogonal_slices(u, 'before'); orthogonal_slices(v, 'after')], 2, 3);

% 3. The brain MRI template with added noise.
mri = '/usr/share/mricron/templates/ch2.nii.gz';
if exist(mri, 'file')
    [clean, u] = noisy_brain(mri, small);
    sz = size(clean);
    table_row(sprintf('brain %dx%dx%d', sz), 'input', '', rms_error(u, clean));
    [v, info] = tensor3_ced(u);
    check_finite(v, 'brain');
    table_row('', 'plane, jacobi', info, rms_error(v, clean));
    if small
        zoom = 2;
    else
        zoom = 1;
    end
    files{end + 1} = write_panels(outdir, 'ced_brain.png', ...
                                  'brain mri, noise 0.06, plane, jacobi', ...
                                  [brain_slices(clean, 'clean'); brain_slices(u, 'noisy'); ...
                                   brain_slices(v, 'denoised')], 3, zoom, [0 1]);
else
    fprintf('%s is not installed (apt-get install mricron-data): no MRI part.\n', mri);
end
fprintf('Total %.1f s. Images in %s:\n', toc(started), outdir);
fprintf('  %s\n', files{:});
end

function n = processors()
% The processors the process may run on, which is what 'auto' gives each call.
if exist('OCTAVE_VERSION', 'builtin')
    n = nproc();
else
    n = feature('numcores');
end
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

function [clean, u] = shells_and_stripes(n)
% Concentric spherical shells in one half, oblique planar stripes in the other, values in
% [0, 1], and the same with Gaussian noise of standard deviation 0.3.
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

function [clean, u] = tubes(n)
% Ten straight tubes in random directions through the volume, of Gaussian profile (standard
% deviation 2 voxels, value 1 on the axis), and the same with Gaussian noise of 0.2.
c = single(1:n) - single(n + 1) / 2;
[x, y, z] = ndgrid(c, c, c);
rng(2);
clean = zeros(n, n, n, 'single');
for k = 1:10
    t = randn(1, 3);
    t = t / norm(t);
    p = (rand(1, 3) - 0.5) * n * 0.6;
    dx = x - p(1);
    dy = y - p(2);
    dz = z - p(3);
    s = dx * t(1) + dy * t(2) + dz * t(3);
    clean = max(clean, exp(-(dx .^ 2 + dy .^ 2 + dz .^ 2 - s .^ 2) / 8));
end
rng(1);
u = single(clean + 0.2 * randn(n, n, n));
end

function [clean, u] = noisy_brain(file, small)
% The MRI cropped to the head (the box of the voxels above a tenth of the maximum, 2 voxels of
% margin), scaled to [0, 1], and the same with Gaussian noise of standard deviation 0.06. SMALL
% keeps every second voxel along each axis.
vol = read_nifti(file);
if small
    vol = vol(1:2:end, 1:2:end, 1:2:end);
end
head = vol > 0.1 * max(vol(:));
box = cell(1, 3);
for d = 1:3
    others = setdiff(1:3, d);
    along = squeeze(any(any(permute(head, [d others]), 2), 3));
    first = max(find(along, 1) - 2, 1);
    last = min(find(along, 1, 'last') + 2, size(vol, d));
    box{d} = first:last;
end
vol = vol(box{:});
clean = single((vol - min(vol(:))) / (max(vol(:)) - min(vol(:))));
rng(3);
u = clean + single(0.06 * randn(size(clean)));
end

function panels = orthogonal_slices(v, label)
% The three centre slices of V, x downwards, labelled LABEL and the plane.
m = round(size(v) / 2);
panels = {v(:, :, m(3)), [label ', x-y']
          squeeze(v(:, m(2), :)), [label ', x-z']
          squeeze(v(m(1), :, :)), [label ', y-z']};
end

function panels = brain_slices(v, label)
% Axial, coronal and sagittal centre slices of the MRI, anterior and superior upwards.
m = round(size(v) / 2);
panels = {flipud(v(:, :, m(3)).'), [label ', axial']
          flipud(squeeze(v(:, m(2), :)).'), [label ', coronal']
          flipud(squeeze(v(m(1), :, :)).'), [label ', sagittal']};
end

function table_header()
fprintf('%-18s %-16s %6s %6s %10s %10s %10s\n', 'volume', 'structure, step', 'dt', 'steps', ...
        'field [s]', 'steps [s]', 'rms error');
end

function table_row(volume, what, info, err)
% One line of the table; INFO is the info struct of tensor3_ced or '' for the input.
if isstruct(info)
    fprintf('%-18s %-16s %6g %6d %10.2f %10.2f %10.4f\n', volume, what, info.options.dt, ...
            info.options.Steps, info.field_seconds, info.step_seconds, err);
else
    fprintf('%-18s %-16s %6s %6s %10s %10s %10.4f\n', volume, what, '', '', '', '', err);
end
end

function check_finite(v, what)
if ~all(isfinite(v(:)))
    error('tensorstep_demo:unstable', 'The %s run gave non-finite values.', what);
end
end

function folder = absolute_path(folder)
here = pwd;
cd(folder);
folder = pwd;
cd(here);
end

function e = rms_error(v, clean)
e = sqrt(mean((double(v(:)) - double(clean(:))) .^ 2));
end

function file = write_panels(outdir, name, heading, panels, rows, zoom, range)
% Slices on a white page in ROWS rows, each labelled, with a title line. Each column is as wide
% as its widest slice, each row as high as its highest; every slice is enlarged ZOOM times,
% its first index downwards; grey levels from RANGE(1) (black) to RANGE(2) (white), by default
% -0.25 to 1.25.
if nargin < 7
    range = [-0.25 1.25];
end
gap = 12;
text_scale = 2;
line_height = 8 * text_scale + 8;
cols = size(panels, 1) / rows;
heights = zeros(rows, cols);
widths = zeros(rows, cols);
for p = 1:size(panels, 1)
    [heights(p), widths(p)] = size(panels{p, 1});
end
% Panels are listed row by row.
heights = reshape(heights(:), cols, rows).' * zoom;
widths = reshape(widths(:), cols, rows).' * zoom;
row_h = max(heights, [], 2);
col_w = max([widths; 6 * text_scale * max(cellfun(@numel, panels(:, 2))) * ones(1, cols)], [], 1);
page_w = max(sum(col_w) + (cols + 1) * gap, 6 * text_scale * numel(heading) + 2 * gap);
page = 255 * ones(line_height + sum(row_h) + rows * (line_height + gap) + gap, page_w, 'uint8');
page = draw_text(page, heading, 6, gap, text_scale);
for p = 1:size(panels, 1)
    r = floor((p - 1) / cols) + 1;
    c = mod(p - 1, cols) + 1;
    top = line_height + sum(row_h(1:r - 1)) + (r - 1) * (line_height + gap) + gap;
    left = gap + sum(col_w(1:c - 1)) + (c - 1) * gap;
    page = draw_text(page, panels{p, 2}, top, left, text_scale);
    grey = (double(panels{p, 1}) - range(1)) / (range(2) - range(1));
    grey = uint8(255 * min(max(kron(grey, ones(zoom)), 0), 1));
    page(top + line_height + (0:size(grey, 1) - 1), left + (0:size(grey, 2) - 1)) = grey;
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

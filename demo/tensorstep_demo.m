function tensorstep_demo(outdir, small)
%TENSORSTEP_DEMO What each mode of tensor3_ced is for, on synthetic volumes and a brain MRI.
%   TENSORSTEP_DEMO(OUTDIR) denoises these volumes with tensor3_ced, with the defaults it
%   chooses from the noise, and writes PNG images of slices before and after into the folder
%   OUTDIR (default: the current folder):
%
%     1. a noisy 96^3 volume of concentric shells and oblique stripes (Gaussian noise of 0.3),
%        'Structure' 'plane', by each of the three steps ('jacobi', 'nonneg', 'conv');
%     2. a noisy 96^3 volume of thin straight tubes (noise 0.2), 'line' (smooth along the
%        tubes) and 'edge' (edge-enhancing: smooth everywhere but across edges);
%     3. the T1-weighted brain MRI template ch2.nii.gz (181x217x181, 8 bits; Debian package
%        mricron-data), cropped to the head and scaled to [0, 1]: with Gaussian noise of 0.06,
%        'plane' and 'edge'; with Rician noise of 0.06 (magnitude MRI), 'Noise' 'gaussian'
%        against 'rician'; and resampled to voxels of 1 x 1 x 3 (the mean of every three
%        planes, as a clinical scan of thick slices) with noise of 0.06, filtered without and
%        with 'Spacing' [1 1 3].
%
%   It prints a table of the noise level tensor3_ced read, the steps it chose, the time spent
%   in the tensor field and in the steps, and the PSNR (dB) and SSIM against the clean volume
%   (quality_measures), and writes
%
%     tensorstep_comparison.png   the centre slice of the noisy shells and of the three results
%     ced_shells.png              three orthogonal slices of the shells, before and after
%     ced_tubes.png               the same for the tubes, line and edge
%     ced_brain.png               three orthogonal slices of the MRI: clean, noisy, denoised
%     brain_methods.png           one axial slice of the MRI by every method side by side
%     brain_thick_slices.png      a coronal slice of the 1 x 1 x 3 volume, without and with
%                                 'Spacing'
%
%   TENSORSTEP_DEMO(OUTDIR, true) runs a small version (48^3 synthetic volumes, the MRI at half
%   resolution) in a fraction of the time. The MRI part is left out, with a note, when the file
%   is not installed.
%
%   The demo runs on every core it may use: it sets TENSORSTEP_NUM_THREADS to 'auto' for its
%   own run (and puts back the value it found) and says how many threads that is.
%
%   The plug-ins and tensor3_ced must be on the path (addpath of the folder holding the built
%   plug-ins); read_nifti.m, demo_volume.m, gaussian_blur.m and quality_measures.m sit beside
%   this file.
%
%   See also TENSOR3_CED, TENSOR3_CED_FIELD, TENSOR3_NOISE_LEVEL, READ_NIFTI.
if nargin < 1 || isempty(outdir)
    outdir = pwd;
end
if nargin < 2
    small = false;
end
plugins = {'tensor3_ced_field', 'tensor3_noise_level', 'tensorconv3_step', ...
           'tensor3_nonneg_step', 'tensor3_jacobi_step'};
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
quiet = {'Progress', false};  % the table shows the times
n = 96 / (1 + small);
files = {};
table_header();

% 1. Shells and stripes, each of the three steps.
[clean, u] = demo_volume('shells', 'gaussian', 0.3, 1, small);
table_row(sprintf('shells %d^3', n), 'noisy 0.3', '', u, clean);
schemes = {'jacobi', 'nonneg', 'conv'};
results = cell(1, 3);
for s = 1:3
    [results{s}, info] = tensor3_ced(u, 'Scheme', schemes{s}, quiet{:});
    check_finite(results{s}, schemes{s});
    table_row('', ['plane, ' schemes{s}], info, results{s}, clean);
end
mid = round(n / 2);
panels = {u(:, :, mid), 'noisy'};
for s = 1:3
    panels(end + 1, :) = {results{s}(:, :, mid), schemes{s}}; %#ok<AGROW>
end
files{end + 1} = write_panels(outdir, 'tensorstep_comparison.png', ...
                              sprintf('tensor3_ced, x-y slice %d', mid), panels, 1, 3);
files{end + 1} = write_panels(outdir, 'ced_shells.png', 'shells and stripes, plane, jacobi', ...
                              [orthogonal_slices(u, 'before'); ...
                               orthogonal_slices(results{1}, 'after')], 2, 3);

% 2. Tubes: along their axes only ('line'), and everywhere but across edges ('edge').
[clean, u] = demo_volume('tubes', 'gaussian', 0.2, 1, small);
table_row(sprintf('tubes %d^3', n), 'noisy 0.2', '', u, clean);
[line, info] = tensor3_ced(u, 'Structure', 'line', quiet{:});
check_finite(line, 'line');
table_row('', 'line', info, line, clean);
panels = [orthogonal_slices(u, 'noisy'); orthogonal_slices(line, 'line')];
edges = has_edge_mode();
if edges
    [edge, info] = tensor3_ced(u, 'Structure', 'edge', quiet{:});
    check_finite(edge, 'edge');
    table_row('', 'edge', info, edge, clean);
    panels = [panels; orthogonal_slices(edge, 'edge')];
else
    fprintf('(this build of tensor3_ced_field has no ''edge'' structure: no edge runs)\n');
end
files{end + 1} = write_panels(outdir, 'ced_tubes.png', 'tubes: noisy, line, edge', panels, ...
                              size(panels, 1) / 3, 3);

% 3. The brain MRI: Gaussian and Rician noise, and thick slices.
mri = '/usr/share/mricron/templates/ch2.nii.gz';
if exist(mri, 'file')
    zoom = 1 + small;
    [clean, u] = demo_volume('brain', 'gaussian', 0.06, 3, small);
    sz = size(clean);
    name = sprintf('brain %dx%dx%d', sz);
    table_row(name, 'noisy 0.06', '', u, clean);
    [plane, info] = tensor3_ced(u, quiet{:});
    check_finite(plane, 'brain');
    table_row('', 'plane', info, plane, clean);
    if edges
        [edge, info] = tensor3_ced(u, 'Structure', 'edge', quiet{:});
        check_finite(edge, 'brain, edge');
        table_row('', 'edge', info, edge, clean);
    end
    blurred = gaussian_blur(u, 1);
    table_row('', 'Gaussian blur 1', '', blurred, clean);
    files{end + 1} = write_panels(outdir, 'ced_brain.png', ...
                                  'brain mri, noise 0.06, plane, jacobi', ...
                                  [brain_slices(clean, 'clean'); brain_slices(u, 'noisy'); ...
                                   brain_slices(plane, 'denoised')], 3, zoom, [0 1]);
    % Magnitude MRI: the noise of each channel is Gaussian, that of the magnitude Rician.
    [~, r] = demo_volume('brain', 'rician', 0.06, 3, small);
    table_row('', 'rician 0.06', '', r, clean);
    [as_gaussian, info] = tensor3_ced(r, quiet{:});
    table_row('', 'rician: gaussian', info, as_gaussian, clean);
    [as_rician, info] = tensor3_ced(r, 'Noise', 'rician', quiet{:});
    check_finite(as_rician, 'brain, rician');
    table_row('', 'rician: rician', info, as_rician, clean);
    k = round(sz(3) / 2);
    methods = {clean, 'clean'; u, 'noisy 0.06'; blurred, 'gaussian blur'; plane, 'plane'};
    if edges
        methods(end + 1, :) = {edge, 'edge'};
    else
        methods(end + 1, :) = {as_rician - clean + 0.5, 'rician, error at 0.5'};
    end
    methods = [methods; {r, 'rician noisy'; as_gaussian, 'rician, gaussian'
                         as_rician, 'rician, rician'}];
    for m = 1:size(methods, 1)
        methods{m, 1} = flipud(methods{m, 1}(:, :, k).');
    end
    files{end + 1} = write_panels(outdir, 'brain_methods.png', ...
                                  sprintf('brain mri, axial slice %d, each method', k), ...
                                  methods, 2, zoom, [0 1]);
    % Thick slices: three planes averaged into one, noise added to the result.
    nz = 3 * floor(sz(3) / 3);
    thick = (clean(:, :, 1:3:nz) + clean(:, :, 2:3:nz) + clean(:, :, 3:3:nz)) / 3;
    rng(4);
    t = thick + single(0.06 * randn(size(thick)));
    table_row(sprintf('brain 1x1x3 %dx%dx%d', size(thick)), 'noisy 0.06', '', t, thick);
    [voxels, info] = tensor3_ced(t, quiet{:});
    table_row('', 'plane, voxels', info, voxels, thick);
    [physical, info] = tensor3_ced(t, 'Spacing', [1 1 3], quiet{:});
    check_finite(physical, 'brain, spacing');
    table_row('', 'plane, [1 1 3]', info, physical, thick);
    j = round(sz(2) / 2);
    coronal = @(v) kron(flipud(squeeze(v(:, j, :)).'), ones(3, 1));
    files{end + 1} = write_panels(outdir, 'brain_thick_slices.png', ...
                                  'brain mri, 1x1x3 voxels, coronal: noisy, voxels, spacing', ...
                                  {coronal(t), 'noisy'; coronal(voxels), 'voxels'
                                   coronal(physical), 'spacing 1 1 3'}, 1, zoom, [0 1]);
else
    fprintf('%s is not installed (apt-get install mricron-data): no MRI part.\n', mri);
end
fprintf('Total %.1f s. Images in %s:\n', toc(started), outdir);
fprintf('  %s\n', files{:});
end

function tf = has_edge_mode()
% Whether the field on the path knows the 'edge' structure.
try
    tensor3_ced_field(zeros(3, 3, 3, 'single'), 1, 2, 0.01, 1, 'edge');
    tf = true;
catch
    tf = false;
end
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
fprintf('%-20s %-18s %7s %6s %9s %9s %7s %6s\n', 'volume', 'what', 'noise', 'steps', ...
        'field [s]', 'steps [s]', 'PSNR', 'SSIM');
end

function table_row(volume, what, info, v, clean)
% One line of the table; INFO is the info struct of tensor3_ced, or '' for a volume that no run
% of tensor3_ced made.
[p, s] = quality_measures(v, clean);
if isstruct(info)
    fprintf('%-20s %-18s %7.4f %6d %9.2f %9.2f %7.2f %6.3f\n', volume, what, info.noise_level, ...
            info.options.Steps, info.field_seconds, info.step_seconds, p, s);
else
    fprintf('%-20s %-18s %7s %6s %9s %9s %7.2f %6.3f\n', volume, what, '', '', '', '', p, s);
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

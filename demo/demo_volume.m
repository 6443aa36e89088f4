function [clean, u] = demo_volume(name, noise, level, seed, small)
%DEMO_VOLUME A clean test volume in [0, 1] and the same with noise (the demo's and the quality
%   table's volumes).
%   [CLEAN, U] = DEMO_VOLUME(NAME, NOISE, LEVEL) returns the volume NAME ('brain', 'shells',
%   'tubes', 'stripes' or 'blocks') as single in [0, 1] and U with noise of standard deviation
%   LEVEL: NOISE 'gaussian' adds it, 'rician' takes the magnitude of the volume plus complex
%   Gaussian noise (sqrt((clean + LEVEL n1)^2 + (LEVEL n2)^2)). DEMO_VOLUME(..., SEED) seeds
%   the noise (default 7), so a call repeats; DEMO_VOLUME(..., SEED, true) makes the small
%   versions (48^3 synthetic volumes, the MRI at every second voxel).
%
%   brain    the T1-weighted template ch2.nii.gz of Debian's mricron-data (read_nifti), cropped
%            to the head like the demo's, 181 x 215 x 179 or so
%   shells   96^3 concentric spherical shells in one half, oblique planar stripes in the other,
%            both of period 12
%   tubes    96^3, ten thin straight tubes in random directions, of Gaussian profile (standard
%            deviation 2 voxels, value 1 on the axis)
%   stripes  64^3 oblique cosine stripes of period 16 (the help's example)
%   blocks   a 96^3 piecewise-constant volume of random boxes and a ball
if nargin < 4 || isempty(seed)
    seed = 7;
end
if nargin < 5
    small = false;
end
n = 96 / (1 + small);
switch name
    case 'brain'
        clean = brain(small);
    case 'shells'
        clean = shells_volume(n);
    case 'tubes'
        clean = tubes(n);
    case 'stripes'
        [x, y, z] = ndgrid(1:64);
        clean = single(0.5 + 0.5 * cos(2 * pi * (x + 2 * y + 0.5 * z) / 16));
    case 'blocks'
        clean = blocks(n);
    otherwise
        error('demo_volume:name', 'Unknown volume %s.', name);
end
clean = single(clean);
rng(seed);
n1 = single(level * randn(size(clean)));
switch noise
    case 'gaussian'
        u = clean + n1;
    case 'rician'
        n2 = single(level * randn(size(clean)));
        u = sqrt((clean + n1) .^ 2 + n2 .^ 2);
    otherwise
        error('demo_volume:noise', 'Unknown noise %s.', noise);
end
end

function clean = brain(small)
file = '/usr/share/mricron/templates/ch2.nii.gz';
vol = read_nifti(file);
if small
    vol = vol(1:2:end, 1:2:end, 1:2:end);
end
head = vol > 0.1 * max(vol(:));
box = cell(1, 3);
for d = 1:3
    others = setdiff(1:3, d);
    along = squeeze(any(any(permute(head, [d others]), 2), 3));
    box{d} = max(find(along, 1) - 2, 1):min(find(along, 1, 'last') + 2, size(vol, d));
end
vol = vol(box{:});
clean = (vol - min(vol(:))) / (max(vol(:)) - min(vol(:)));
end


function clean = tubes(n)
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
end

function clean = blocks(n)
rng(4);
clean = 0.2 * ones(n, n, n, 'single');
for k = 1:12
    lo = randi(n - 20, 1, 3);
    hi = lo + randi([8 30], 1, 3);
    hi = min(hi, n);
    clean(lo(1):hi(1), lo(2):hi(2), lo(3):hi(3)) = rand();
end
[x, y, z] = ndgrid(1:n);
clean((x - n / 2) .^ 2 + (y - n / 3) .^ 2 + (z - n / 2) .^ 2 < (n / 5) ^ 2) = 0.9;
end

function [v, info] = tensor3_ced(u, varargin)
%TENSOR3_CED Coherence-enhancing diffusion of a volume: denoise along its structures, not across.
%   V = TENSOR3_CED(U) filters the volume U by coherence-enhancing diffusion: at every voxel a
%   diffusion tensor from the local structure of U (tensor3_ced_field) smooths along the planes
%   of U's structures (sheets, edges, layers) and hardly across them, so noise is removed while
%   edges stay sharp. How long it smooths (Steps), how much across the structure (Alpha) and the
%   contrast C follow from the noise level of U, estimated from U (tensor3_noise_level), and
%   from the texture of its structure; a U without noise comes back unchanged.
%
%   V = TENSOR3_CED(U, NAME, VALUE, ...) sets options by name (names in any case; a later pair
%   overrides an earlier one):
%     'Steps'      number of time steps, a whole number >= 0. Default, or []: from the noise
%                  (see Defaults below); a number given wins.
%     'Scheme'     the step: 'jacobi' (default, tensor3_jacobi_step), 'nonneg'
%                  (tensor3_nonneg_step) or 'conv' (tensorconv3_step with central-difference
%                  kernels).
%     'dt'         the time step, > 0. Default, or []: 0.5 for 'jacobi', 0.15 for 'nonneg' and
%                  'conv'. The explicit steps ('nonneg', 'conv') are stable up to about 1/6
%                  (the field's eigenvalues are at most 1); 'jacobi' takes the centre voxel
%                  implicitly and stays stable for larger steps, but each step does less than
%                  its dt says (as dt grows, a step tends to a weighted average of the
%                  neighbours), so more steps rather than a larger dt smooth further.
%     'Sigma'      noise scale, >= 0: U is smoothed by a Gaussian of this standard deviation
%                  (in voxels) before its gradient is taken (default 1).
%     'Rho'        integration scale, >= 0: the standard deviation of the Gaussian that
%                  averages the gradient's outer products into the structure tensor; about the
%                  size of the structures to follow (default 2).
%     'Alpha'      the diffusivity across the structures and where U has no structure, in
%                  (0, 1]. Default, or []: from the texture (0.3 for piecewise smooth volumes
%                  down to 0.01 for dense oriented texture).
%     'C'          contrast, > 0: the diffusivity along the structures is
%                  Alpha + (1 - Alpha) * exp(-C / kappa), with kappa the coherence of the
%                  structure tensor (sums of squared differences of its eigenvalues), which
%                  grows like the fourth power of the gradient. Default, or []: from the noise
%                  level s, C = c * s^4 with c from 1e-4 (smooth volumes) to 1e-2 (dense
%                  texture), so that the filter commutes with scaling U; where no noise is
%                  found, 0.01 * m^2 with m the median of the nonzero values of |grad u_s|^2
%                  (u_s is U smoothed at Sigma), and 1 for a U of constant value.
%     'Structure'  'plane' (default): diffuse within sheets and along edges (eigenvalues
%                  Alpha, lam, lam); 'line': diffuse only along tubes and fibres (Alpha,
%                  Alpha, lam).
%     'Refresh'    the field is rebuilt from the current volume every Refresh steps, a whole
%                  number >= 1 (default 1: before every step). Larger values trade fidelity
%                  for time: the field costs more than a step.
%     'Noise'      the noise model: 'gaussian' (default), additive noise; 'rician', the
%                  noise of magnitude MRI: the filter smooths U.^2, whose noise is additive
%                  with a bias of 2 s^2, and returns sqrt(max(F(U.^2) - 2 s^2, 0)), with Steps
%                  and Alpha chosen from U and C from the noise level of U.^2.
%     'NoiseLevel' the standard deviation s of the noise, >= 0, in the units of U (for
%                  'rician': of the Gaussian noise in each channel before the magnitude).
%                  Default, or []: estimated from U by tensor3_noise_level (for 'rician' over
%                  the voxels at least twice a first estimate, where the noise is near
%                  Gaussian).
%     'Progress'   true (default) shows a one-line display of the step, the time spent and
%                  an estimate of the time left, overwritten in place, when the run takes more
%                  than about a second; false shows nothing.
%
%   [V, INFO] = TENSOR3_CED(...) also returns a struct INFO with the fields
%     field_seconds   time spent building the tensor field (tensor3_ced_field)
%     step_seconds    time spent in the steps
%     total_seconds   time of the whole call
%     field_builds    number of times the field was built
%     noise_level     the noise level s used (estimated, or NoiseLevel when given)
%     options         the options used, with the defaults filled in (options.Steps,
%                     options.Alpha and options.C hold the values used, also when they came
%                     from the data)
%
%   Defaults
%     From s and the two statistics of tensor3_noise_level, [s, ratio, spread]: the
%     signal-to-noise ratio snr = sqrt(spread^2 - s^2) / s and the texture (ratio - 1) / snr^2
%     (about 0.5 on a brain MRI, 0.05 on blocks and tubes, 13 on concentric shells), t =
%     log10(texture) clamped to [0, 1]. Alpha = 0.3^(1-t) 0.01^t, C = 1e-4^(1-t) 1e-2^t s^4,
%     and Steps = round(T / dt), at least 1, with the stopping time T = 6 / snr for 'plane'
%     and 3.6 / snr^0.66 for 'line' (at most 50; 0.3 times that for 'nonneg' and 'conv').
%     The rule was fitted on a brain MRI and a volume of shells, with Gaussian noise of 0.015
%     to 0.45 of their range, and checked on volumes kept out of the fit (blocks, stripes,
%     tubes): there it comes within 0.4 dB of the best PSNR found by trying Alpha, C and the
%     step count (bench/quality). A given Steps, Alpha or C is used as given.
%
%   Inputs
%     U      real numeric array of 1 to 3 dimensions, x along the first. An array of another
%            class than single (double, an integer class) is converted to single first. A 1-D
%            or 2-D U is filtered as a volume that is constant along the missing dimension
%            (it is stepped as two equal planes).
%
%   Output
%     V      single array of the size of U.
%
%   Notes
%     - Threads: a call runs on the calling thread alone unless the environment variable
%       TENSORSTEP_NUM_THREADS asks for more, e.g. setenv('TENSORSTEP_NUM_THREADS', 'auto')
%       for every core the session may use, or '8' for up to 8 threads ('' or '1': one). The
%       results are the same bits for every thread count; small volumes use fewer threads.
%     - Every step is one call of the chosen step function with the current tensor field; the
%       results are the exact single-precision bits of those functions, so a run repeats bit
%       for bit.
%     - Errors have identifiers tensorstep:tensor3_ced:<mnemonic>: input (U is not a real
%       numeric array of 1 to 3 dimensions), nameValue (options not in pairs), optionName (an
%       option name that is not text), unknownOption, the option names in lower case (steps,
%       scheme, dt, sigma, rho, alpha, c, structure, refresh, progress, noise, noiselevel)
%       for a value out of range, and missingPlugin when a function it needs is not on the
%       path. They are raised
%       before any work is done.
%
%   Example
%     [x, y, z] = ndgrid(1:64);
%     clean = single(0.5 + 0.5 * cos(2 * pi * (x + 2 * y + 0.5 * z) / 16));
%     noisy = clean + 0.2 * randn(size(clean), 'single');
%     [denoised, info] = tensor3_ced(noisy);
%     rms = @(a) sqrt(mean((a(:) - clean(:)) .^ 2));
%     fprintf('rms error %.3f -> %.3f in %.1f s\n', rms(noisy), rms(denoised), info.total_seconds);
%
%   See also TENSOR3_CED_FIELD, TENSOR3_NOISE_LEVEL, TENSOR3_JACOBI_STEP, TENSOR3_NONNEG_STEP,
%   TENSORCONV3_STEP.
started = tic;
if nargin < 1
    error('tensorstep:tensor3_ced:input', 'Input u is required.');
end
if ~isnumeric(u) || ~isreal(u) || ndims(u) > 3
    error('tensorstep:tensor3_ced:input', ...
          'Input u must be a real numeric array of 1 to 3 dimensions, not a %s %s array.', ...
          describe_size(u), class(u));
end
opts = parse_options(varargin);

needed = {'tensor3_ced_field', scheme_function(opts.Scheme)};
rician = strcmp(opts.Noise, 'rician');
if isempty(opts.Steps) || isempty(opts.Alpha) || isempty(opts.C) || ...
   (rician && isempty(opts.NoiseLevel))
    needed{end + 1} = 'tensor3_noise_level';
end
if (isempty(opts.Steps) || opts.Steps > 0) && ~isempty(u)
    for k = 1:numel(needed)
        if ~exist(needed{k}, 'file')
            error('tensorstep:tensor3_ced:missingPlugin', ['tensor3_ced needs the plug-in %s: ' ...
                  'add the folder that holds the built plug-ins with addpath.'], needed{k});
        end
    end
end

shape = size(u);
w = single(full(u));
if ndims(w) == 2
    % The steps need three dimensions: two equal planes, which stay equal.
    w = cat(3, w, w);
end
level = opts.NoiseLevel;
if rician && isempty(level) && ~isempty(w) && ~isequal(opts.Steps, 0)
    level = rician_level(w);
end
[opts, level, texture] = noise_defaults(opts, w, level);
if rician && ~isempty(w)
    % Magnitude data: filter the second moment, whose noise is additive, with a contrast from
    % its own noise level, and take the Rician bias 2 level^2 off it afterwards.
    w = w .^ 2;
    if ~isempty(opts.Steps) && opts.Steps > 0 && isempty(opts.C)
        opts.C = contrast_factor(texture) * double(tensor3_noise_level(w)) ^ 4;
    end
end
if isempty(opts.C)
    opts.C = default_contrast(w, opts.Sigma);
end

field_seconds = 0;
step_seconds = 0;
builds = 0;
if ~isempty(w) && opts.Steps > 0
    if strcmp(opts.Scheme, 'conv')
        K = derivative_kernels();
        dt = single(opts.dt);
    else
        dt = double(opts.dt);
    end
    shown = 0;
    for k = 1:opts.Steps
        if mod(k - 1, opts.Refresh) == 0
            t = tic;
            D = tensor3_ced_field(w, opts.Sigma, opts.Rho, opts.Alpha, opts.C, opts.Structure);
            field_seconds = field_seconds + toc(t);
            builds = builds + 1;
        end
        t = tic;
        switch opts.Scheme
            case 'jacobi'
                w = tensor3_jacobi_step(w, D{:}, dt);
            case 'nonneg'
                w = tensor3_nonneg_step(w, D{:}, dt);
            case 'conv'
                w = tensorconv3_step(w, D{:}, K{:}, dt);
        end
        step_seconds = step_seconds + toc(t);
        if opts.Progress
            shown = show_progress(shown, k, opts.Steps, toc(started));
        end
    end
    if shown > 0
        % Clear the display line.
        fprintf('%s%s%s', repmat(sprintf('\b'), 1, shown), blanks(shown), ...
                repmat(sprintf('\b'), 1, shown));
        flush_output();
    end
end
if rician && ~isempty(w)
    w = sqrt(max(w - single(2 * level ^ 2), 0));
end
if numel(shape) == 2
    w = w(:, :, 1);
end
v = reshape(w, shape);
if nargout > 1
    info = struct('field_seconds', field_seconds, 'step_seconds', step_seconds, ...
                  'total_seconds', toc(started), 'field_builds', builds, ...
                  'noise_level', level, 'options', opts);
end
end

function opts = parse_options(args)
% The options with their defaults, overridden by the name-value pairs in ARGS, each checked.
opts = struct('Steps', [], 'Scheme', 'jacobi', 'dt', [], 'Sigma', 1, 'Rho', 2, ...
              'Alpha', [], 'C', [], 'Structure', 'plane', 'Refresh', 1, 'Progress', true, ...
              'Noise', 'gaussian', 'NoiseLevel', []);
names = fieldnames(opts);
if mod(numel(args), 2) ~= 0
    error('tensorstep:tensor3_ced:nameValue', ...
          'Options must come in name-value pairs: %d inputs after u.', numel(args));
end
for k = 1:2:numel(args)
    name = args{k};
    if ~is_text(name)
        error('tensorstep:tensor3_ced:optionName', ...
              'Input %d must be an option name (text), not a %s.', k + 1, class(name));
    end
    match = find(strcmpi(char(name), names), 1);
    if isempty(match)
        error('tensorstep:tensor3_ced:unknownOption', ...
              'Unknown option ''%s''; the options are %s.', char(name), strjoin(names.', ', '));
    end
    opts.(names{match}) = check_option(names{match}, args{k + 1});
end
if isempty(opts.dt)
    if strcmp(opts.Scheme, 'jacobi')
        opts.dt = 0.5;
    else
        opts.dt = 0.15;
    end
end
end

function value = check_option(name, value)
% VALUE as the option NAME stores it, or an error if it is out of range.
id = ['tensorstep:tensor3_ced:' lower(name)];
switch name
    case 'Steps'
        if ~(isnumeric(value) && isempty(value)) && ...
           (~is_number(value) || value < 0 || value ~= round(value))
            error(id, 'Option Steps must be a whole number >= 0, or [] for a number from the data.');
        end
    case 'Refresh'
        if ~is_number(value) || value < 1 || value ~= round(value)
            error(id, 'Option Refresh must be a whole number >= 1.');
        end
    case 'Scheme'
        value = pick_word(value, {'jacobi', 'nonneg', 'conv'}, id, name);
    case 'Structure'
        value = pick_word(value, {'plane', 'line'}, id, name);
    case 'dt'
        if ~(isnumeric(value) && isempty(value)) && (~is_number(value) || value <= 0)
            error(id, 'Option dt must be a finite number > 0, or [] for the default.');
        end
    case {'Sigma', 'Rho'}
        if ~is_number(value) || value < 0
            error(id, 'Option %s must be a finite number >= 0.', name);
        end
    case 'Alpha'
        if ~(isnumeric(value) && isempty(value)) && (~is_number(value) || value <= 0 || value > 1)
            error(id, 'Option Alpha must be a number in (0, 1], or [] for a value from the data.');
        end
    case 'Noise'
        value = pick_word(value, {'gaussian', 'rician'}, id, name);
    case 'NoiseLevel'
        if ~(isnumeric(value) && isempty(value)) && (~is_number(value) || value < 0)
            error(id, ['Option NoiseLevel must be a finite number >= 0, or [] for the level ' ...
                       'estimated from the data.']);
        end
    case 'C'
        if ~(isnumeric(value) && isempty(value)) && (~is_number(value) || value <= 0)
            error(id, 'Option C must be a finite number > 0, or [] for a value from the data.');
        end
    case 'Progress'
        if ~(islogical(value) || is_number(value)) || ~isscalar(value) || ...
           ~(value == 0 || value == 1)
            error(id, 'Option Progress must be true or false.');
        end
        value = logical(value);
end
if isnumeric(value)
    value = double(value);
end
end

function tf = is_number(value)
tf = isnumeric(value) && isreal(value) && isscalar(value) && isfinite(value);
end

function tf = is_text(value)
tf = (ischar(value) && (isrow(value) || isempty(value))) || (isstring(value) && isscalar(value));
end

function word = pick_word(value, words, id, name)
if is_text(value)
    match = find(strcmpi(char(value), words), 1);
    if ~isempty(match)
        word = words{match};
        return;
    end
end
error(id, 'Option %s must be %s.', name, ...
      [sprintf('''%s'', ', words{1:end - 1}) sprintf('or ''%s''', words{end})]);
end

function name = scheme_function(scheme)
switch scheme
    case 'jacobi'
        name = 'tensor3_jacobi_step';
    case 'nonneg'
        name = 'tensor3_nonneg_step';
    otherwise
        name = 'tensorconv3_step';
end
end

function s = describe_size(u)
s = sprintf('%dx', size(u));
s = s(1:end - 1);
end

function [opts, level, t] = noise_defaults(opts, w, level)
% Fills in the options the caller left empty (Steps, Alpha, C; C later for 'rician') from the
% noise level of W (LEVEL when given) and the texture of its structure (tensor3_noise_level),
% and returns the level and the texture measure t below. The rule, fitted on a brain MRI and shells at noise 0.015
% to 0.3 of their range and checked on other volumes (bench/quality):
%   snr      the spread of the signal over the noise: sqrt(spread^2 - level^2) / level
%   texture  (ratio - 1) / snr^2: how much of the signal's variance lies in gradients at the
%            scale of a voxel: about 0.5 on the brain, 0.05 on blocks and tubes, 13 on shells
%   t        log10(texture) clamped to [0, 1]: 0 for piecewise smooth volumes, 1 for dense
%            oriented texture
%   Alpha    0.3^(1 - t) * 0.01^t: smooth across structure where the volume is mostly smooth,
%            hardly across dense texture
%   C        (1e-4^(1 - t) * 1e-2^t) * level^4
%   Steps    the stopping time 6 / snr ('plane') or 3.6 / snr^0.66 ('line'), at most 50 (for
%            'nonneg' and 'conv' 0.3 times that), over dt, rounded, at least 1; 0 when there is
%            no noise to remove (level 0).
t = 0;
rician = strcmp(opts.Noise, 'rician');
if isempty(w) || isequal(opts.Steps, 0) || ...
   ~(isempty(opts.Steps) || isempty(opts.Alpha) || isempty(opts.C))
    if isempty(opts.Steps)
        opts.Steps = 0;
    end
    if isempty(opts.Alpha)
        opts.Alpha = 0.3;
    end
    return;
end
[s, ratio, spread] = tensor3_noise_level(w);
if isempty(level)
    level = double(s);
end
ratio = double(ratio);
spread = double(spread);
if level > 0
    snr = sqrt(max(spread ^ 2 - level ^ 2, 0)) / level;
else
    snr = Inf;
end
if snr > 0 && isfinite(snr) && ratio > 1
    t = min(max(log10((ratio - 1) / snr ^ 2), 0), 1);
end
if isempty(opts.Alpha)
    opts.Alpha = 0.3 ^ (1 - t) * 0.01 ^ t;
end
if isempty(opts.C) && level > 0 && ~rician
    opts.C = contrast_factor(t) * level ^ 4;
end
if isempty(opts.Steps)
    if level == 0
        opts.Steps = 0;
    else
        if strcmp(opts.Structure, 'line')
            time = 3.6 / snr ^ 0.66;
        else
            time = 6 / snr;
        end
        if ~strcmp(opts.Scheme, 'jacobi')
            % An explicit step of dt does more than a Jacobi sweep of dt.
            time = 0.3 * time;
        end
        opts.Steps = max(1, round(min(time, 50) / opts.dt));
    end
end
end

function level = rician_level(w)
% The Gaussian level of magnitude data: where the magnitude is dark its noise is not Gaussian
% and reads low, so the estimate is taken again over the voxels at least twice the first
% estimate (the others NaN, which the estimate leaves out). On a brain MRI with Rician noise
% of 0.03, 0.06 and 0.1 it reads 0.0325, 0.0603 and 0.0952 (the first estimate 0.0264, 0.0503
% and 0.0814).
first = tensor3_noise_level(w);
w(w < 2 * first) = NaN;
level = double(tensor3_noise_level(w));
end

function c = contrast_factor(t)
% C over the fourth power of the noise level: 1e-4 for smooth volumes (t = 0), 1e-2 for dense
% texture (t = 1).
c = 1e-4 ^ (1 - t) * 1e-2 ^ t;
end

function C = default_contrast(w, sigma)
% 0.01 m^2 with m the median of the nonzero |grad u_s|^2: kappa of a plane of that gradient
% is about 2 m^2, so there exp(-C/kappa) is close to 1.
if isempty(w)
    C = 1;
    return;
end
us = gaussian_smooth(w, sigma);
g2 = ((us([2:end end], :, :) - us([1 1:end - 1], :, :)) / 2) .^ 2;
g2 = g2 + ((us(:, [2:end end], :) - us(:, [1 1:end - 1], :)) / 2) .^ 2;
g2 = g2 + ((us(:, :, [2:end end]) - us(:, :, [1 1:end - 1])) / 2) .^ 2;
g2 = g2(g2 > 0);
if isempty(g2)
    C = 1;
else
    C = 0.01 * double(median(g2)) ^ 2;
end
end

function A = gaussian_smooth(A, sigma)
% Separable Gaussian filter, taps -ceil(3 sigma) to ceil(3 sigma), with edge replication.
r = ceil(3 * sigma);
if r == 0
    return;
end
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

function K = derivative_kernels()
% Central differences in the layout of tensorconv3_step: K(i,j,k) of a 3x3x3 kernel weights the
% voxel at offset (i-2, j-2, k-2), of a 5x5x5 kernel the offset (i-3, j-3, k-3). Returned as
% {Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz}, all single.
K = cell(1, 9);
for a = 1:3
    e = [0 0 0];
    e(a) = 1;
    k1 = zeros(3, 3, 3, 'single');
    k1(2 + e(1), 2 + e(2), 2 + e(3)) = 0.5;
    k1(2 - e(1), 2 - e(2), 2 - e(3)) = -0.5;
    K{a} = k1;
    k2 = zeros(5, 5, 5, 'single');
    k2(3 + e(1), 3 + e(2), 3 + e(3)) = 1;
    k2(3 - e(1), 3 - e(2), 3 - e(3)) = 1;
    k2(3, 3, 3) = -2;
    K{3 + a} = k2;
end
mixed = [1 2; 1 3; 2 3];
for m = 1:3
    k2 = zeros(5, 5, 5, 'single');
    for sa = [-1 1]
        for sb = [-1 1]
            d = [0 0 0];
            d(mixed(m, 1)) = sa;
            d(mixed(m, 2)) = sb;
            k2(3 + d(1), 3 + d(2), 3 + d(3)) = 0.25 * sa * sb;
        end
    end
    K{6 + m} = k2;
end
end

function shown = show_progress(shown, k, n, elapsed)
% Rewrites the display line (SHOWN characters long, 0 before the first) once the run has
% taken a second; returns the length of the line now shown.
if elapsed < 1 || (shown == 0 && k == n)
    return;
end
left = elapsed / k * (n - k);
line = sprintf('tensor3_ced: step %d of %d, %s elapsed, about %s left', k, n, ...
               seconds_text(elapsed), seconds_text(left));
width = max(numel(line), shown);
fprintf('%s%-*s', repmat(sprintf('\b'), 1, shown), width, line);
flush_output();
shown = width;
end

function s = seconds_text(t)
if t < 9.95
    s = sprintf('%.1f s', t);
elseif t < 59.5
    s = sprintf('%.0f s', t);
else
    t = round(t);
    s = sprintf('%d min %02d s', floor(t / 60), mod(t, 60));
end
end

function flush_output()
if exist('OCTAVE_VERSION', 'builtin')
    fflush(stdout);
end
end

% The tests of the installed package (test tensor3_ced); tests/octave/test_tensor3_ced.m holds
% the full set.
%!error <Input u is required.> tensor3_ced ()

%!test
%! ## No steps: U comes back as single, its shape kept, without any plug-in.
%! u = reshape (0:23, 2, 3, 4) / 23;
%! assert (tensor3_ced (u, "Steps", 0, "Progress", false), single (u));

%!testif ; exist ("tensor3_ced_field") == 3
%! ## Noisy oblique stripes: the filter brings the volume closer to the clean one.
%! [x, y, z] = ndgrid (1:20, 1:20, 1:20);
%! clean = single (0.5 + 0.5 * cos (2 * pi * (x + 0.6 * y + 0.3 * z) / 8));
%! rng (5);
%! u = clean + single (0.2 * randn (size (clean)));
%! v = tensor3_ced (u, "Progress", false);
%! assert (class (v), "single");
%! assert (size (v), size (u));
%! assert (norm (v(:) - clean(:)) < 0.75 * norm (u(:) - clean(:)));

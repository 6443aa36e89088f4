function [v, info] = tensor3_ced(u, varargin)
%TENSOR3_CED Coherence-enhancing diffusion of a volume: denoise along its structures, not across.
%   V = TENSOR3_CED(U) filters the volume U by coherence-enhancing diffusion: at every voxel a
%   diffusion tensor from the local structure of U (tensor3_ced_field) smooths along the planes
%   of U's structures (sheets, edges, layers) and hardly across them, so noise is removed while
%   edges stay sharp. How long it smooths (Steps), how much across the structure (Alpha) and the
%   contrast C follow from the noise level of U, estimated from U (tensor3_noise_level), and
%   from the texture of its structure; a U without noise comes back unchanged. U may be of any
%   real numeric class and any scale: V = TENSOR3_CED(VOL) filters an int16 or uint16 volume as
%   its values, and TENSOR3_CED(K * U) is K * TENSOR3_CED(U) (bit for bit when K is a power of
%   two and no value leaves the normal range of single).
%
%   V = TENSOR3_CED(U, NAME, VALUE, ...) sets options by name (names in any case; a later pair
%   overrides an earlier one):
%     'Steps'      number of time steps, a whole number >= 0. Default, or []: from the noise
%                  (see Defaults below); a number given wins.
%     'Scheme'     the step: 'jacobi' (default, tensor3_jacobi_step), 'nonneg'
%                  (tensor3_nonneg_step) or 'conv' (tensorconv3_step with central-difference
%                  kernels).
%     'dt'         the time step, > 0 and within single range (the steps take it in single
%                  precision). Default, or []: 0.5 for 'jacobi', 0.15 for 'nonneg' and
%                  'conv'. The explicit steps ('nonneg', 'conv') are stable up to about 1/6
%                  (the field's eigenvalues are at most 1); 'jacobi' takes the centre voxel
%                  implicitly and stays stable for larger steps, but each step does less than
%                  its dt says (as dt grows, a step tends to a weighted average of the
%                  neighbours), so more steps rather than a larger dt smooth further.
%     'Sigma'      noise scale, >= 0: U is smoothed by a Gaussian of this standard deviation
%                  (in the units of Spacing) before its gradient is taken. Default, or []: the
%                  smallest spacing (1 voxel for unit spacing).
%     'Rho'        integration scale, >= 0: the standard deviation of the Gaussian that
%                  averages the gradient's outer products into the structure tensor; about the
%                  size of the structures to follow. Default, or []: twice the smallest spacing.
%                  3 * Sigma / h and 3 * Rho / h must be at most 2^24 voxels for every spacing h.
%     'Alpha'      the diffusivity across the structures and where U has no structure, in
%                  (0, 1]. Default, or []: from the texture (0.3 for piecewise smooth volumes
%                  down to 0.01 for dense oriented texture).
%     'C'          contrast, > 0 and within single range: the diffusivity along the structures is
%                  Alpha + (1 - Alpha) * exp(-C / kappa), with kappa the coherence of the
%                  structure tensor (sums of squared differences of its eigenvalues), which
%                  grows like the fourth power of the gradient (in U's units per unit of
%                  Spacing). Default, or []: from the noise level s, C = c * (s / m)^4 with m
%                  the smallest spacing and c from 1e-4 (smooth volumes) to 1e-2 (dense
%                  texture), so that the filter commutes with scaling U and Spacing. Where no
%                  noise is found (and Steps is given): 0.01 * m^2, where m is the median of
%                  the nonzero values of |grad u_s|^2 (u_s is U smoothed at Sigma, central
%                  differences); a U without any gradient gives C = 1 on U's normalised scale
%                  (see Inputs), (2^E)^4 in U's units.
%     'Structure'  'plane' (default): diffuse within sheets and along edges (eigenvalues
%                  Alpha, lam, lam); 'line': diffuse only along tubes and fibres (Alpha,
%                  Alpha, lam); 'edge': edge-enhancing diffusion (see tensor3_ced_field).
%     'Spacing'    the voxel's extents [hx hy hz], finite and > 0 (default [1 1 1]), for
%                  voxels longer along one axis (microscopy stacks, clinical MRI): Sigma and
%                  Rho are in these units and the field is the tensor of physical space
%                  (tensor3_ced_field's SPACING). The steps take it in voxel units of the
%                  smallest spacing m, D_ij * m^2 / (h_i h_j): its eigenvalues stay at most 1,
%                  so dt, its defaults and the stability limits above hold for every spacing
%                  (dt counts time in units of m^2), and scaling Spacing, Sigma and Rho
%                  together changes nothing.
%     'Refresh'    the field is rebuilt from the current volume every Refresh steps, a whole
%                  number >= 1 (default 1: before every step). Larger values trade fidelity
%                  for time: the field costs more than a step.
%     'Noise'      the noise model: 'gaussian' (default), additive noise; 'rician', the
%                  noise of magnitude MRI: the filter smooths U.^2, whose noise is additive
%                  with a bias of 2 s^2, and returns sqrt(max(F(U.^2) - 2 s^2, 0)), with Steps
%                  and Alpha chosen from U and C (which is then the contrast of U.^2, in its
%                  units) from the noise level of U.^2.
%     'NoiseLevel' the standard deviation s of the noise, >= 0, in U's units (for 'rician':
%                  of the Gaussian noise in each channel before the magnitude). Default, or
%                  []: estimated from U by tensor3_noise_level (for 'rician' over the voxels
%                  at least twice a first estimate, where the noise is close to Gaussian).
%     'Progress'   true (default) shows a one-line display of the step, the time spent and
%                  an estimate of the time left, overwritten in place, when the run takes more
%                  than about a second; false shows nothing.
%
%   [V, INFO] = TENSOR3_CED(...) also returns a struct INFO with the fields
%     field_seconds   time spent building the tensor field (tensor3_ced_field)
%     step_seconds    time spent in the steps
%     total_seconds   time of the whole call
%     field_builds    number of times the field was built
%     noise_level     the noise level s used, in U's units (estimated, or NoiseLevel when
%                     given; [] when no step was taken and none was given)
%     options         the options used, with the defaults filled in (options.Steps,
%                     options.Alpha and options.C hold the values used, also when they came
%                     from the data, C in U's units; Alpha and C [] when no step was taken
%                     and none was given)
%
%   Defaults
%     From s and the two statistics of tensor3_noise_level, [s, ratio, spread]: the
%     signal-to-noise ratio snr = sqrt(spread^2 - s^2) / s and the texture (ratio - 1) / snr^2
%     (about 0.5 on a brain MRI, 0.05 on blocks and tubes, 13 on concentric shells), t =
%     log10(texture) clamped to [0, 1]. Alpha = 0.3^(1-t) 0.01^t, C = 1e-4^(1-t) 1e-2^t s^4
%     (s over the smallest spacing), and Steps = round(T / dt), at least 1, with the stopping
%     time T = 6 / snr for 'plane' and 3.6 / snr^0.66 for 'line' (at most 50; 0.3 times that
%     for 'nonneg' and 'conv'); no steps when s is 0. For 'edge', where C plays the square of
%     the gradient, C = 0.025 s^2 and T = (1 - t) 3 / snr^0.6 + t 6 / snr, fitted on the brain,
%     the tubes and the shells at one noise level each. The rest of the rule was fitted on a
%     brain MRI and a volume of shells with Gaussian noise of 0.015 to 0.45 of their range,
%     and checked on volumes kept out of the fit (blocks, stripes, tubes; bench/quality,
%     README). A given Steps, Alpha or C is used as given (for 'edge' a given C is in the
%     units of U squared).
%
%   Inputs
%     U      real numeric array of 1 to 3 dimensions, x along the first, of any class (single,
%            double, an integer class) and any scale: its values are filtered as they are (an
%            integer is never truncated). Inside, U is scaled by the power of two that brings
%            its largest finite magnitude into [0.5, 1), 2^-E, and rounded to single (a double U
%            after the scaling, so that one beyond single range loses no digits); V is scaled
%            back. A 1-D or 2-D U is filtered as a volume that is constant along the missing
%            dimension (it is stepped as two equal planes).
%
%   Output
%     V      single array of the size of U, whatever U's class ('Steps', 0: single(U), at
%            once, without any field or contrast).
%
%   Notes
%     - Threads: a call runs on the calling thread alone unless the environment variable
%       TENSORSTEP_NUM_THREADS asks for more, e.g. setenv('TENSORSTEP_NUM_THREADS', 'auto')
%       for every core the session may use, or '8' for up to 8 threads ('' or '1': one). The
%       results are the same bits for every thread count; small volumes use fewer threads.
%     - Ctrl-C stops the filter between steps. Within a call of the field or of a step, MATLAB
%       gives a MEX file no way to see an interrupt, so there (and with the MEX build in
%       Octave) it waits for that call to end; the native Octave functions stop within a
%       fraction of a second, freeing everything the call made.
%     - Every step is one call of the chosen step function with the current tensor field; the
%       results are the exact single-precision bits of those functions, so a run repeats bit
%       for bit.
%     - Memory: beyond U, a run needs at most 8 volumes of U's extents in single (the field's
%       six components, the volume being filtered and a step's new volume); the old field is
%       freed before the next is built.
%     - Errors have identifiers tensorstep:tensor3_ced:<mnemonic>: input (U is not a real
%       numeric array of 1 to 3 dimensions, or is complex), nameValue (options not in pairs),
%       optionName (an option name that is not text), unknownOption, the option names in lower
%       case (steps, scheme, dt, sigma, rho, alpha, c, structure, spacing, refresh, progress,
%       noise, noiselevel) for a value out of range, threads for a TENSORSTEP_NUM_THREADS
%       value the plug-ins refuse, and missingPlugin when a function it needs is not on the
%       path as a compiled function (MEX or native; a help-only .m file does not count). They
%       are raised before any work is done. The messages are the text alone (no function name
%       in front), in MATLAB and Octave alike.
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
check_input(u);
opts = parse_options(varargin);
shape = size(u);
field_seconds = 0;
step_seconds = 0;
builds = 0;
level = opts.NoiseLevel;
if isequal(opts.Steps, 0) || isempty(u)
    % Nothing to do: no field, no contrast, no noise level.
    v = reshape(single(full(u)), shape);
    opts.Steps = 0;
else
    rician = strcmp(opts.Noise, 'rician');
    check_plugins(opts.Scheme, isempty(opts.Steps) || isempty(opts.Alpha) || ...
                  isempty(opts.C) || (rician && isempty(level)));
    % Spacing, Sigma and Rho times the power of two that brings the smallest spacing into
    % [1, 2), 2^-p, with C in those units: scaling them together changes no bit, and a spacing
    % far from 1 squares no gradient beyond single range. The user's values are kept.
    given = opts;
    [~, p] = log2(min(opts.Spacing));
    p = p - 1;
    for name = {'Spacing', 'Sigma', 'Rho'}
        opts.(name{1}) = pow2_times(opts.(name{1}), -p);
    end
    alpha = opts.Alpha;
    if isempty(alpha)
        alpha = 1;  % any valid value: the call checks the other inputs
    end
    check_field_call({opts.Sigma, opts.Rho, alpha, 1, opts.Structure, opts.Spacing});
    % u as single, times the power of two that brings its largest finite magnitude into
    % [0.5, 1): the filter then commutes with scaling by powers of two, bit for bit, and works
    % alike at every scale. The contrast follows u's fourth power.
    [w, e] = normalised(u);
    if ndims(w) == 2
        % The steps need three dimensions: two equal planes, which stay equal.
        w = cat(3, w, w);
    end
    % The noise level, the defaults it sets and C on the normalised scale.
    if ~isempty(level)
        level = pow2_times(level, -e);
    elseif rician
        level = rician_level(w);
    end
    [opts, level, texture, C] = noise_defaults(opts, w, level);
    % No noise found: no steps, nothing to square or to take off.
    rician = rician && opts.Steps > 0;
    if rician
        % Magnitude data: filter the second moment, whose noise is additive, with a contrast
        % from its own noise level, and take the Rician bias 2 level^2 off it afterwards.
        w = w .^ 2;
        if isempty(opts.C)
            C = noise_contrast(opts, texture, double(tensor3_noise_level(w)));
        end
    end
    % C follows the fourth power of the filtered volume's scale (2^(4e) for u, 2^(8e) for
    % u.^2) over that of the spacing (2^(4p)), for 'edge' the squares: it compares with mu1
    % there, not with kappa.
    power = (4 - 2 * strcmp(opts.Structure, 'edge')) * (e * (1 + rician) - p);
    if ~isempty(opts.C)
        C = single_range(pow2_times(opts.C, -power));
    elseif opts.Steps > 0 && (isempty(C) || ~in_single_range(C))
        C = default_contrast(w, opts.Sigma, opts.Spacing);
    end
    if ~isempty(C)
        opts.C = pow2_times(C, power);
    end
    opts.Alpha = double(opts.Alpha);
    field = {opts.Sigma, opts.Rho, opts.Alpha, C, opts.Structure, opts.Spacing};
    scale = voxel_scale(opts.Spacing);
    if strcmp(opts.Scheme, 'conv')
        K = derivative_kernels();
        dt = single(opts.dt);
    else
        dt = double(opts.dt);
    end
    % Octave forms a product in a new array, which costs more than the product itself at these
    % sizes; its operator *= scales an array that nothing else holds in place (the same
    % product, the same bits). eval keeps the operator from MATLAB's parser.
    octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
    shown = 0;
    steps_started = tic;
    for k = 1:opts.Steps
        if mod(k - 1, opts.Refresh) == 0
            t = tic;
            D = [];  % the old field goes before the next one is built
            D = tensor3_ced_field(w, field{:});
            % The steps work in voxel units. In place: a function of D would hold the old
            % components until it returned, and a component taken out of D is held by it alone.
            for c = find(scale ~= 1)
                d = D{c};
                D{c} = [];
                s = single(scale(c));
                if octave
                    eval('d *= s;');
                else
                    d = d * s;
                end
                D{c} = d;
                d = [];
            end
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
            shown = show_progress(shown, k, opts.Steps, toc(started), toc(steps_started));
        end
    end
    D = [];
    if shown > 0
        % Clear the display line.
        fprintf('%s%s%s', repmat(sprintf('\b'), 1, shown), blanks(shown), ...
                repmat(sprintf('\b'), 1, shown));
        flush_output();
    end
    if rician
        w = sqrt(max(w - single(2 * level ^ 2), 0));
    end
    if numel(shape) == 2
        w = w(:, :, 1);
    end
    % Back to U's scale, in place where 2^e is a single (pow2_times's product).
    s = exact_factor(e);
    if isempty(s) || e == 0
        w = pow2_times(w, e);
    elseif octave
        eval('w *= s;');
    else
        w = w * s;
    end
    v = reshape(w, shape);
    level = pow2_times(level, e);
    for name = {'Spacing', 'Sigma', 'Rho'}
        opts.(name{1}) = given.(name{1});
    end
end
if nargout > 1
    info = struct('field_seconds', field_seconds, 'step_seconds', step_seconds, ...
                  'total_seconds', toc(started), 'field_builds', builds, ...
                  'noise_level', level, 'options', opts);
end
end

function check_input(u)
if ~isnumeric(u) || ~isreal(u) || ndims(u) > 3
    kind = '';
    if isnumeric(u) && ~isreal(u)
        kind = 'complex ';
    end
    error('tensorstep:tensor3_ced:input', ...
          'Input u must be a real numeric array of 1 to 3 dimensions, not a %s %s%s array.', ...
          describe_size(u), kind, class(u));
end
end

function opts = parse_options(args)
% The options with their defaults ([] where the default depends on other options or on the
% data), overridden by the name-value pairs in ARGS, each checked, then the defaults filled in
% and the checks that involve more than one option.
opts = struct('Steps', [], 'Scheme', 'jacobi', 'dt', [], 'Sigma', [], 'Rho', [], ...
              'Alpha', [], 'C', [], 'Structure', 'plane', 'Spacing', [1 1 1], ...
              'Refresh', 1, 'Progress', true, 'Noise', 'gaussian', 'NoiseLevel', []);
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
h = min(opts.Spacing);
if isempty(opts.Sigma)
    opts.Sigma = h;
end
if isempty(opts.Rho)
    opts.Rho = 2 * h;
end
% The Gaussian along axis i has a standard deviation of Sigma / h_i voxels and reaches
% ceil(3 Sigma / h_i) voxels a side; the field takes at most 2^24.
for name = {'Sigma', 'Rho'}
    if any(ceil(3 * (opts.(name{1}) ./ opts.Spacing)) > 2 ^ 24)
        error(['tensorstep:tensor3_ced:' lower(name{1})], ...
              'Option %s is too large: 3 * %s / Spacing must be at most 2^24 voxels.', ...
              name{1}, name{1});
    end
end
end

function value = check_option(name, value)
% VALUE as the option NAME stores it, or an error if it is out of range.
id = ['tensorstep:tensor3_ced:' lower(name)];
switch name
    case 'Steps'
        if ~is_empty_number(value) && (~is_number(value) || value < 0 || value ~= round(value))
            error(id, ['Option Steps must be a whole number >= 0, or [] for a number from ' ...
                       'the data.']);
        end
    case 'Refresh'
        if ~is_number(value) || value < 1 || value ~= round(value)
            error(id, 'Option Refresh must be a whole number >= 1.');
        end
    case 'Scheme'
        value = pick_word(value, {'jacobi', 'nonneg', 'conv'}, id, name);
    case 'Structure'
        value = pick_word(value, {'plane', 'line', 'edge'}, id, name);
    case 'dt'
        % The steps take dt in single precision: it must stay finite and > 0 there.
        if ~is_empty_number(value) && ...
           (~is_number(value) || ~(value > 0) || ~in_single_range(value))
            error(id, ['Option dt must be a number > 0 within single range (about 1e-45 ' ...
                       'to 3.4e38), or [] for the default.']);
        end
    case {'Sigma', 'Rho'}
        if ~is_empty_number(value) && (~is_number(value) || value < 0)
            error(id, 'Option %s must be a finite number >= 0, or [] for the default.', name);
        end
    case 'Alpha'
        if ~is_empty_number(value) && (~is_number(value) || value <= 0 || value > 1)
            error(id, 'Option Alpha must be a number in (0, 1], or [] for a value from the data.');
        end
    case 'Noise'
        value = pick_word(value, {'gaussian', 'rician'}, id, name);
    case 'NoiseLevel'
        if ~is_empty_number(value) && (~is_number(value) || value < 0)
            error(id, ['Option NoiseLevel must be a finite number >= 0, or [] for the level ' ...
                       'estimated from the data.']);
        end
    case 'C'
        if ~is_empty_number(value) && ...
           (~is_number(value) || ~(value > 0) || ~in_single_range(value))
            error(id, ['Option C must be a number > 0 within single range (about 1e-45 ' ...
                       'to 3.4e38), or [] for a value from the data.']);
        end
    case 'Spacing'
        if ~isnumeric(value) || ~isreal(value) || numel(value) ~= 3 || ...
           ~all(isfinite(value(:))) || ~all(value(:) > 0)
            error(id, 'Option Spacing must be three finite numbers > 0: [hx hy hz].');
        end
        value = reshape(double(value), 1, 3);
    case 'Progress'
        if ~(islogical(value) || is_number(value)) || ~isscalar(value) || ...
           ~(value == 0 || value == 1)
            error(id, 'Option Progress must be true or false.');
        end
        value = logical(value);
end
if isnumeric(value)
    value = full(double(value));
end
end

function tf = is_number(value)
tf = isnumeric(value) && isreal(value) && isscalar(value) && isfinite(value);
end

function tf = is_empty_number(value)
tf = isnumeric(value) && isempty(value);
end

function tf = in_single_range(value)
tf = isfinite(single(value)) && single(value) > 0;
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

function check_plugins(scheme, estimate)
% The field and the step (and the noise estimate when ESTIMATE) must be compiled functions (a
% MEX file or a native function): a help-only .m file of the same name does not count.
switch scheme
    case 'jacobi'
        step = 'tensor3_jacobi_step';
    case 'nonneg'
        step = 'tensor3_nonneg_step';
    otherwise
        step = 'tensorconv3_step';
end
names = {'tensor3_ced_field', step};
if estimate
    names{end + 1} = 'tensor3_noise_level';
end
for name = names
    if exist(name{1}) ~= 3 %#ok<EXIST> any compiled function, wherever on the path
        error('tensorstep:tensor3_ced:missingPlugin', ['tensor3_ced needs the plug-in %s: ' ...
              'add the folder that holds the built plug-ins with addpath.'], name{1});
    end
end
end

function check_field_call(field)
% The field of a 2x2x2 volume with the options of the run, before any work: what the field
% refuses beyond the options' own checks (the thread setting; a structure word it does not
% know) is refused here as tensor3_ced's.
try
    tensor3_ced_field(zeros(2, 2, 2, 'single'), field{:});
catch err
    as = struct('threads', 'threads', 'badStructure', 'structure');
    mnemonic = regexprep(err.identifier, '^tensorstep:tensor3_ced_field:', '');
    if isfield(as, mnemonic)
        error(['tensorstep:tensor3_ced:' as.(mnemonic)], '%s', ...
              regexprep(err.message, '^tensor3_ced_field: ', ''));
    end
    rethrow(err);
end
end

function s = describe_size(u)
s = sprintf('%dx', size(u));
s = s(1:end - 1);
end

function [w, e] = normalised(u)
% W = U * 2^-E rounded to single, E the exponent of the largest finite magnitude M of U
% (M = f 2^E with f in [0.5, 1); E = 0 when U has no finite value other than 0). The product
% is formed in double, so a double U beyond single range keeps its digits.
% The largest magnitude from the extremes, which max and min find without a temporary the size
% of U (they leave NaN out); only a U with an infinity (or nothing but NaN) looks further.
m = max(abs(double([min(u(:)); max(u(:))])));
if isfloat(u) && ~isfinite(m)
    a = abs(u(:));
    m = max(a(isfinite(a)));
end
e = 0;
if ~isempty(m) && m > 0
    [~, e] = log2(double(m));
end
w = single(pow2_times(full(u), -e));
end

function x = pow2_times(x, e)
% X * 2^E formed in double (exact there) and rounded once to single, or kept double for a
% double X; a power 2^E beyond double range is applied in parts.
if e == 0 && isa(x, 'single')
    return;
end
if isa(x, 'single') && ~isempty(exact_factor(e))
    x = x * exact_factor(e);
    return;
end
y = double(x);
while abs(e) > 1000
    y = y * pow2(sign(e) * 1000);
    e = e - sign(e) * 1000;
end
y = y * pow2(e);
if isa(x, 'double')
    x = y;
else
    x = single(y);
end
end

function s = exact_factor(e)
% 2^E as a single when it is a normal single ([] otherwise): a single times it is then the exact
% product rounded once, the same bits as in double, without a double copy of the volume.
if e >= -126 && e <= 127
    s = single(pow2(e));
else
    s = [];
end
end

function C = single_range(C)
% C within the normal range of single precision: where it comes from a C within single range
% and the scale of the data, exp(-C / kappa) is 0 or 1 at every voxel all the same.
C = min(max(C, double(realmin('single'))), double(realmax('single')));
end

function scale = voxel_scale(h)
% The factors that turn the field of physical space into the one of voxel units of the
% smallest spacing m, in the order of the components: D_ij m^2 / (h_i h_j). 1 for unit spacing.
m2 = min(h) ^ 2;
ij = [1 1; 1 2; 1 3; 2 2; 2 3; 3 3];
scale = m2 ./ (h(ij(:, 1)) .* h(ij(:, 2)));  % a row, as h
end

function [opts, level, t, C] = noise_defaults(opts, w, level)
% Fills in Steps and Alpha where the caller left them empty, and returns the contrast C for an
% empty option C ([] when it cannot come from the noise: no noise, or 'rician', whose contrast
% follows the noise of W.^2), from the noise level of W (LEVEL when given) and the texture of
% its structure (tensor3_noise_level), all on W's scale; also the level and the texture
% measure t. See Defaults in the help.
t = 0;
C = [];
if ~(isempty(opts.Steps) || isempty(opts.Alpha) || isempty(opts.C))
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
if level > 0 && ~strcmp(opts.Noise, 'rician')
    C = noise_contrast(opts, t, level);
end
if isempty(opts.Steps)
    if level == 0
        opts.Steps = 0;
    else
        switch opts.Structure
            case 'line'
                time = 3.6 / snr ^ 0.66;
            case 'edge'
                time = (1 - t) * 3 / snr ^ 0.6 + t * 6 / snr;
            otherwise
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

function C = noise_contrast(opts, t, level)
% C from the noise LEVEL of the filtered volume and the texture T. kappa is in units of the
% fourth power of the gradient per unit of Spacing, and so is C for 'plane' and 'line': from
% 1e-4 s^4 for smooth volumes (t = 0) to 1e-2 s^4 for dense texture (t = 1); for 'edge' C plays
% the square of the gradient: 0.025 s^2.
g = level / min(opts.Spacing);
if strcmp(opts.Structure, 'edge')
    C = 0.025 * g ^ 2;
else
    C = 1e-4 ^ (1 - t) * 1e-2 ^ t * g ^ 4;
end
end

function C = default_contrast(w, sigma, h)
% 0.01 m^2 with m the median of the nonzero |grad u_s|^2 (gradients in the units of the
% spacing h): kappa of a plane of that gradient is about 2 m^2, so there exp(-C/kappa) is close
% to 1. From the normalised volume W: no square underflows or overflows. A W without gradient
% gives 1, and a C out of single range is brought into it.
us = gaussian_smooth(w, sigma ./ h);
g2 = ((us([2:end end], :, :) - us([1 1:end - 1], :, :)) / (2 * h(1))) .^ 2;
g2 = g2 + ((us(:, [2:end end], :) - us(:, [1 1:end - 1], :)) / (2 * h(2))) .^ 2;
g2 = g2 + ((us(:, :, [2:end end]) - us(:, :, [1 1:end - 1])) / (2 * h(3))) .^ 2;
clear us;
g2 = g2(g2 > 0);
if isempty(g2)
    C = 1;
else
    C = single_range(0.01 * double(median(g2)) ^ 2);
end
end

function A = gaussian_smooth(A, sigma)
% Separable Gaussian filter, along axis d of standard deviation sigma(d), taps -ceil(3 sigma(d))
% to ceil(3 sigma(d)), with edge replication.
for dim = 1:3
    r = ceil(3 * sigma(dim));
    if r == 0
        continue;
    end
    g = exp(-(-r:r) .^ 2 / (2 * sigma(dim) ^ 2));
    g = single(g / sum(g));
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

function shown = show_progress(shown, k, n, elapsed, stepping)
% Rewrites the display line (SHOWN characters long, 0 before the first) once the run has
% taken a second; returns the length of the line now shown. The time left is that of the
% steps: STEPPING seconds for K steps so far, without the one-off work before them.
if elapsed < 1 || (shown == 0 && k == n)
    return;
end
left = stepping / k * (n - k);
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

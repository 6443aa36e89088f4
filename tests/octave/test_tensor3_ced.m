function tests = test_tensor3_ced()
%TEST_TENSOR3_CED Tests of tensor3_ced with the built plug-ins.
tests = {@option_errors, @defaults_and_option_names, @input_classes_and_shapes, ...
         @every_scheme_denoises, @steps_follow_the_field_and_refresh, @no_steps_and_empty, ...
         @contrast_from_the_data, @progress_off_prints_nothing, @missing_plugin, ...
         @any_scale_and_class, @spacing_in_physical_units, @thread_setting_refused_first, ...
         @defaults_follow_the_noise, @rician_noise};
end

function [clean, u] = noisy_stripes()
% Oblique planar stripes of period 8 in [0, 1] and the same with noise of 0.2.
[x, y, z] = ndgrid(1:20, 1:20, 1:20);
clean = single(0.5 + 0.5 * cos(2 * pi * (x + 0.6 * y + 0.3 * z) / 8));
rng(5);
u = clean + single(0.2 * randn(size(clean)));
end

function [clean, u] = noisy_tubes()
% Three tubes of Gaussian profile along different directions, and the same with noise of 0.2.
c = (1:24) - 12.5;
[x, y, z] = ndgrid(c, c, c);
clean = zeros(size(x));
axes = [1 0.2 0.1; 0.1 1 -0.3; 0.3 -0.2 1];
offsets = [0 4 -4; -5 0 3; 5 -4 0];
for k = 1:3
    t = axes(k, :) / norm(axes(k, :));
    d = {x - offsets(k, 1), y - offsets(k, 2), z - offsets(k, 3)};
    s = d{1} * t(1) + d{2} * t(2) + d{3} * t(3);
    clean = max(clean, exp(-(d{1} .^ 2 + d{2} .^ 2 + d{3} .^ 2 - s .^ 2) / 4));
end
clean = single(clean);
rng(6);
u = clean + single(0.2 * randn(size(clean)));
end

function e = rms_error(v, clean)
e = sqrt(mean((double(v(:)) - double(clean(:))) .^ 2));
end

function expect_error(fn, mnemonic)
id = ['tensorstep:tensor3_ced:' mnemonic];
try
    fn();
catch err
    if ~strcmp(err.identifier, id) || isempty(err.message)
        error('error "%s" (%s), expected the identifier %s', err.message, err.identifier, id);
    end
    return;
end
error('no error, expected %s', id);
end

function option_errors()
u = ones(4, 4, 4, 'single');
% Each row: the inputs, and the mnemonic of the error they raise.
cases = {{}, 'input'
         {'abc'}, 'input'
         {true(3, 3, 3)}, 'input'
         {{u}}, 'input'
         {complex(u, u)}, 'input'
         {ones(2, 2, 2, 2)}, 'input'
         {u, 'Steps'}, 'nameValue'
         {u, 'Steps', 2, 'Rho'}, 'nameValue'
         {u, 5, 1}, 'optionName'
         {u, {'Steps'}, 1}, 'optionName'
         {u, 'Stepz', 1}, 'unknownOption'
         {u, 'Step', 1}, 'unknownOption'
         {u, 'Steps', -1}, 'steps'
         {u, 'Steps', 1.5}, 'steps'
         {u, 'Steps', [1 2]}, 'steps'
         {u, 'Steps', Inf}, 'steps'
         {u, 'Steps', '3'}, 'steps'
         {u, 'Scheme', 'explicit'}, 'scheme'
         {u, 'Scheme', 1}, 'scheme'
         {u, 'dt', 0}, 'dt'
         {u, 'dt', -0.1}, 'dt'
         {u, 'dt', NaN}, 'dt'
         {u, 'dt', [0.1 0.2]}, 'dt'
         {u, 'Sigma', -1}, 'sigma'
         {u, 'Sigma', Inf}, 'sigma'
         {u, 'Rho', -0.5}, 'rho'
         {u, 'Rho', complex(1, 1)}, 'rho'
         {u, 'Alpha', 0}, 'alpha'
         {u, 'Alpha', 1.5}, 'alpha'
         {u, 'Alpha', NaN}, 'alpha'
         {u, 'C', 0}, 'c'
         {u, 'C', -1}, 'c'
         {u, 'C', Inf}, 'c'
         {u, 'C', 1e-50}, 'c'                 % 0 in single precision
         {u, 'C', 1e39}, 'c'                  % beyond single range
         {u, 'dt', 1e39}, 'dt'
         {u, 'dt', 1e39, 'Scheme', 'conv'}, 'dt'
         {u, 'dt', 1e-50}, 'dt'
         {u, 'Sigma', 1e30}, 'sigma'
         {u, 'Rho', 1e30}, 'rho'
         {u, 'Sigma', 6e6}, 'sigma'           % 3 * Sigma above 2^24 voxels
         {u, 'Rho', 1, 'Spacing', [1 1e-7 1]}, 'rho'
         {u, 'Sigma', 1, 'Spacing', [1e-8 1 1]}, 'sigma'
         {u, 'Structure', 'tube'}, 'structure'
         {u, 'Structure', 2}, 'structure'
         {u, 'Spacing', [1 1]}, 'spacing'
         {u, 'Spacing', [1 0 1]}, 'spacing'
         {u, 'Spacing', [1 -1 1]}, 'spacing'
         {u, 'Spacing', [1 NaN 1]}, 'spacing'
         {u, 'Spacing', [1 Inf 1]}, 'spacing'
         {u, 'Spacing', 'abc'}, 'spacing'
         {u, 'Spacing', complex([1 1 1], 1)}, 'spacing'
         {u, 'Refresh', 0}, 'refresh'
         {u, 'Refresh', 2.5}, 'refresh'
         {u, 'Progress', 2}, 'progress'
         {u, 'Progress', 'yes'}, 'progress'
         {u, 'Progress', [true false]}, 'progress'
         {u, 'Noise', 'poisson'}, 'noise'
         {u, 'Noise', 2}, 'noise'
         {u, 'NoiseLevel', -0.1}, 'noiselevel'
         {u, 'NoiseLevel', NaN}, 'noiselevel'
         {u, 'NoiseLevel', Inf}, 'noiselevel'
         {u, 'NoiseLevel', '0.1'}, 'noiselevel'
         {u, 'Noise', {'rician'}}, 'noise'
         {u, 'NoiseLevel', [1 2]}, 'noiselevel'
         {u, 'Steps', 2, 'Alpha', 0, 'Steps', -1}, 'alpha'};   % the first bad pair counts
for k = 1:size(cases, 1)
    args = cases{k, 1};
    try
        expect_error(@() tensor3_ced(args{:}), cases{k, 2});
    catch err
        error('case %d: %s', k, err.message);
    end
end
% A complex u is said to be complex.
try
    tensor3_ced(complex(u, u));
catch err
    if isempty(strfind(err.message, 'complex'))
        error('complex u: "%s"', err.message);
    end
end
end

function defaults_and_option_names()
[~, u] = noisy_stripes();
[v, info] = tensor3_ced(u, 'Progress', false);
o = info.options;
expected = struct('Scheme', 'jacobi', 'dt', 0.5, 'Sigma', 1, 'Rho', 2, 'Structure', 'plane', ...
                  'Refresh', 1, 'Progress', false, 'Noise', 'gaussian', 'NoiseLevel', []);
for name = fieldnames(expected).'
    if ~isequal(o.(name{1}), expected.(name{1}))
        error('default %s: %s, expected %s', name{1}, mat2str(o.(name{1})), ...
              mat2str(expected.(name{1})));
    end
end
if ~(isscalar(o.C) && isfinite(o.C) && o.C > 0)
    error('contrast from the data: %s', mat2str(o.C));
end
% Steps, Alpha and C from the noise: noise of 0.2 on stripes of period 8 (dense texture).
if abs(info.noise_level - 0.2) > 0.02 || o.Steps < 3 || o.Steps > 12 || o.Alpha > 0.05 || ...
   abs(o.C / info.noise_level ^ 4 - 0.01) > 1e-3
    error('from the data: level %g, %d steps, Alpha %g, C %g', info.noise_level, o.Steps, ...
          o.Alpha, o.C);
end
if info.field_builds ~= o.Steps || ~(info.field_seconds > 0) || ~(info.step_seconds > 0) || ...
   info.total_seconds < info.field_seconds + info.step_seconds
    error('info: %d builds, field %g s, steps %g s, total %g s', info.field_builds, ...
          info.field_seconds, info.step_seconds, info.total_seconds);
end
if ~isa(v, 'single') || ~isequal(size(v), size(u))
    error('output: %s of size [%s]', class(v), num2str(size(v)));
end
% Names in any case; a later pair overrides an earlier one; dt [] is the scheme's default.
cases = {{'steps', 3, 'SCHEME', 'NonNeg', 'DT', 0.1}, struct('Steps', 3, 'Scheme', 'nonneg', 'dt', 0.1)
         {'Steps', 2, 'steps', 1}, struct('Steps', 1)
         {'Scheme', 'conv', 'dt', []}, struct('dt', 0.15)
         {'Scheme', 'nonneg'}, struct('dt', 0.15)
         {'structure', 'LINE', 'c', 2, 'Progress', 0}, struct('Structure', 'line', 'C', 2, 'Progress', false)
         {'Alpha', 1}, struct('Alpha', 1)
         {'Structure', 'EDGE', 'Steps', 0}, struct('Structure', 'edge')
         {'Spacing', [2; 2; 4]}, struct('Spacing', [2 2 4], 'Sigma', 2, 'Rho', 4)
         {'Spacing', [3 2 4], 'Sigma', 0.5}, struct('Sigma', 0.5, 'Rho', 4)};
for k = 1:size(cases, 1)
    [~, info] = tensor3_ced(u, 'Steps', 1, 'Progress', false, cases{k, 1}{:});
    want = cases{k, 2};
    for name = fieldnames(want).'
        if ~isequal(info.options.(name{1}), want.(name{1}))
            error('case %d, %s: %s, expected %s', k, name{1}, ...
                  mat2str(info.options.(name{1})), mat2str(want.(name{1})));
        end
    end
end
end

function input_classes_and_shapes()
[~, u] = noisy_stripes();
opts = {'Steps', 2, 'Progress', false};
ref = tensor3_ced(u, opts{:});
assert_bits_equal(tensor3_ced(double(u), opts{:}), ref, 'double input');
q = uint8(255 * min(max(u, 0), 1));
assert_bits_equal(tensor3_ced(q, opts{:}), tensor3_ced(single(q), opts{:}), 'uint8 input');
i16 = int16(1000 * u);
assert_bits_equal(tensor3_ced(i16, opts{:}), tensor3_ced(single(i16), opts{:}), 'int16 input');
% A 2-D or 1-D input is filtered as a volume constant along the missing dimension.
shapes = {u(:, :, 7), u(:, 5, 3), u(4, :, 9)};
for k = 1:numel(shapes)
    a = shapes{k};
    v = tensor3_ced(a, opts{:});
    w = tensor3_ced(cat(3, a, a), opts{:});
    assert_bits_equal(v, w(:, :, 1), sprintf('input of size [%s]', num2str(size(a))));
    assert_bits_equal(w(:, :, 2), w(:, :, 1), sprintf('second plane, size [%s]', num2str(size(a))));
end
end

function every_scheme_denoises()
[clean, u] = noisy_stripes();
before = rms_error(u, clean);
for scheme = {'jacobi', 'nonneg', 'conv'}
    v = tensor3_ced(u, 'Scheme', scheme{1}, 'Progress', false);
    after = rms_error(v, clean);
    if ~(after < 0.75 * before)
        error('%s, plane: rms error %.4f -> %.4f', scheme{1}, before, after);
    end
end
[clean, u] = noisy_tubes();
before = rms_error(u, clean);
v = tensor3_ced(u, 'Structure', 'line', 'Steps', 20, 'Progress', false);
after = rms_error(v, clean);
if ~(after < 0.6 * before)
    error('jacobi, line: rms error %.4f -> %.4f', before, after);
end
end

function K = central_kernels()
% {Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz}: 3x3x3 central first differences (-0.5, +0.5 at
% the face neighbours) and 5x5x5 second differences, the mixed ones over the four edge
% neighbours of their plane.
K = cell(1, 9);
K{1} = zeros(3, 3, 3, 'single'); K{1}(1, 2, 2) = -0.5; K{1}(3, 2, 2) = 0.5;
K{2} = zeros(3, 3, 3, 'single'); K{2}(2, 1, 2) = -0.5; K{2}(2, 3, 2) = 0.5;
K{3} = zeros(3, 3, 3, 'single'); K{3}(2, 2, 1) = -0.5; K{3}(2, 2, 3) = 0.5;
K{4} = zeros(5, 5, 5, 'single'); K{4}([2 4], 3, 3) = 1; K{4}(3, 3, 3) = -2;
K{5} = zeros(5, 5, 5, 'single'); K{5}(3, [2 4], 3) = 1; K{5}(3, 3, 3) = -2;
K{6} = zeros(5, 5, 5, 'single'); K{6}(3, 3, [2 4]) = 1; K{6}(3, 3, 3) = -2;
K{7} = zeros(5, 5, 5, 'single'); K{7}([2 4], [2 4], 3) = [0.25 -0.25; -0.25 0.25];
K{8} = zeros(5, 5, 5, 'single'); K{8}([2 4], 3, [2 4]) = [0.25 -0.25; -0.25 0.25];
K{9} = zeros(5, 5, 5, 'single'); K{9}(3, [2 4], [2 4]) = [0.25 -0.25; -0.25 0.25];
end

function steps_follow_the_field_and_refresh()
% Three steps with the field built before the first and the third: the same bits as calling
% tensor3_ced_field and the step by hand with the same options; with a spacing, the field's
% components times m^2 / (h_i h_j) (m = 1 here).
[~, u] = noisy_stripes();
field = {0.8, 2, 0.01, 1e-4, 'line'};
K = central_kernels();
cases = {'jacobi', 0.7, @(w, D, dt) tensor3_jacobi_step(w, D{:}, dt), [1 1 1]
         'nonneg', 0.1, @(w, D, dt) tensor3_nonneg_step(w, D{:}, dt), [1 1 1]
         'conv', 0.1, @(w, D, dt) tensorconv3_step(w, D{:}, K{:}, single(dt)), [1 1 1]
         'jacobi', 0.7, @(w, D, dt) tensor3_jacobi_step(w, D{:}, dt), [1 2 1.5]};
ij = [1 1; 1 2; 1 3; 2 2; 2 3; 3 3];
for k = 1:size(cases, 1)
    [scheme, dt, step, h] = cases{k, :};
    w = u;
    for s = 1:3
        if s ~= 2
            D = tensor3_ced_field(w, field{:}, h);
            for c = 1:6
                D{c} = D{c} * single(1 / (h(ij(c, 1)) * h(ij(c, 2))));
            end
        end
        w = step(w, D, dt);
    end
    [v, info] = tensor3_ced(u, 'Scheme', scheme, 'dt', dt, 'Steps', 3, 'Refresh', 2, ...
                            'Sigma', field{1}, 'Rho', field{2}, 'Alpha', field{3}, ...
                            'C', field{4}, 'Structure', field{5}, 'Spacing', h, ...
                            'Progress', false);
    assert_bits_equal(v, w, sprintf('%s, Refresh 2, spacing [%s]', scheme, num2str(h)));
    if info.field_builds ~= 2
        error('%s: %d field builds, expected 2', scheme, info.field_builds);
    end
end
% A Refresh of at least Steps builds the field once.
[~, info] = tensor3_ced(u, 'Steps', 4, 'Refresh', 9, 'Progress', false);
if info.field_builds ~= 1
    error('Refresh 9, 4 steps: %d field builds, expected 1', info.field_builds);
end
end

function no_steps_and_empty()
[~, u] = noisy_stripes();
[v, info] = tensor3_ced(double(u), 'Steps', 0);
assert_bits_equal(v, u, 'no steps');
if info.field_builds ~= 0 || ~isempty(info.options.C)
    error('no steps: %d field builds, contrast %s', info.field_builds, mat2str(info.options.C));
end
e = zeros(0, 4, 5);
v = tensor3_ced(e, 'Progress', false);
if ~isa(v, 'single') || ~isequal(size(v), [0 4 5])
    error('empty input: %s of size [%s]', class(v), num2str(size(v)));
end
end

function contrast_from_the_data()
% kappa scales with the fourth power of the values, and so does the contrast taken from the
% data: the filter commutes with scaling then (up to rounding).
[~, u] = noisy_stripes();
opts = {'Steps', 3, 'Progress', false};
[v1, i1] = tensor3_ced(u, opts{:});
[v4, i4] = tensor3_ced(4 * u, opts{:});
ratio = i4.options.C / i1.options.C;
if abs(ratio - 256) > 256 * 1e-4
    error('contrast of 4u / contrast of u: %.6g, expected 256', ratio);
end
worst = max(abs(double(v4(:)) / 4 - double(v1(:))));
if worst > 1e-4
    error('tensor3_ced(4u) / 4 differs from tensor3_ced(u) by up to %g', worst);
end
% A constant volume has no gradient: the contrast is 1 and nothing changes.
[v, info] = tensor3_ced(0.5 * ones(6, 6, 6), opts{:});
if info.options.C ~= 1 || any(abs(v(:) - 0.5) > 1e-6)
    error('constant volume: C = %g, values %g to %g', info.options.C, min(v(:)), max(v(:)));
end
end

function defaults_follow_the_noise()
% More noise, more steps; the steps asked for win over the rule; a power-of-two scale of u
% changes none of the choices but C (by the fourth power) and the level; no noise, no steps.
[clean, ~] = noisy_stripes();
rng(8);
n = single(randn(size(clean)));
[~, low] = tensor3_ced(clean + 0.05 * n, 'Progress', false);
[~, high] = tensor3_ced(clean + 0.3 * n, 'Progress', false);
if ~(high.options.Steps > low.options.Steps && high.noise_level > 3 * low.noise_level)
    error('noise %g: %d steps, noise %g: %d steps', low.noise_level, low.options.Steps, ...
          high.noise_level, high.options.Steps);
end
u = clean + 0.2 * n;
[~, given] = tensor3_ced(u, 'Steps', 2, 'Progress', false);
[~, chosen] = tensor3_ced(u, 'Progress', false);
if given.options.Steps ~= 2 || given.field_builds ~= 2 || given.options.C ~= chosen.options.C
    error('Steps 2: %d steps, %d builds', given.options.Steps, given.field_builds);
end
[v1, a] = tensor3_ced(u, 'Progress', false);
[v8, b] = tensor3_ced(8 * u, 'Progress', false);
if a.options.Steps ~= b.options.Steps || a.options.Alpha ~= b.options.Alpha || ...
   b.options.C ~= 4096 * a.options.C || b.noise_level ~= 8 * a.noise_level
    error('8u: %d steps, Alpha %g, C ratio %g', b.options.Steps, b.options.Alpha, ...
          b.options.C / a.options.C);
end
assert(max(abs(double(v8(:)) / 8 - double(v1(:)))) < 1e-4, '8u filtered is not 8 times u filtered');
% For 'edge' C compares with mu1, so it follows the square of the scale; the run the same bits.
[e1, a] = tensor3_ced(u, 'Structure', 'edge', 'Progress', false);
[e8, b] = tensor3_ced(8 * u, 'Structure', 'edge', 'Progress', false);
assert(b.options.C == 64 * a.options.C && a.options.Steps == b.options.Steps, ...
       'edge, 8u: C ratio %g', b.options.C / a.options.C);
assert_bits_equal(e8, 8 * e1, 'edge, 8u');
% A given level replaces the estimate.
[~, info] = tensor3_ced(u, 'NoiseLevel', 0.5, 'Progress', false);
assert(info.noise_level == 0.5 && info.options.Steps > chosen.options.Steps);
[v, info] = tensor3_ced(single(ones(8, 8, 8)), 'Progress', false);
assert(info.options.Steps == 0 && info.noise_level == 0 && all(v(:) == 1));
end

function rician_noise()
% Magnitude data: the second moment filtered, the bias 2 level^2 taken off, negative values
% clipped to 0 (the same bits as writing it out); on Rician noise it beats the Gaussian model.
[clean, ~] = noisy_stripes();
rng(9);
u = sqrt((clean + single(0.15 * randn(size(clean)))) .^ 2 + single(0.15 * randn(size(clean))) .^ 2);
opts = {'Steps', 3, 'Alpha', 0.05, 'C', 1e-6, 'Progress', false};
v = tensor3_ced(u, 'Noise', 'rician', 'NoiseLevel', 0.15, opts{:});
w = tensor3_ced(u .^ 2, opts{:});
assert_bits_equal(v, sqrt(max(w - single(2 * 0.15 ^ 2), 0)), 'rician by hand');
[r, info] = tensor3_ced(u, 'Noise', 'rician', 'Progress', false);
g = tensor3_ced(u, 'Progress', false);
if abs(info.noise_level - 0.15) > 0.03 || ~(rms_error(r, clean) < 0.8 * rms_error(g, clean))
    error('rician: level %g, rms %g against %g as Gaussian', info.noise_level, ...
          rms_error(r, clean), rms_error(g, clean));
end
end

function progress_off_prints_nothing()
% With Progress false nothing is printed; with Progress true a run of more than a second shows
% its display line and clears it at the end.
[~, u] = noisy_stripes();
u = repmat(u, 2, 2, 2);
printed = evalc('tensor3_ced(u, ''Steps'', 30, ''Progress'', false);');
if ~isempty(printed)
    error('Progress false printed "%s"', printed);
end
printed = evalc('[~, info] = tensor3_ced(u, ''Steps'', 30);');
if info.total_seconds > 1.5
    shown = regexprep(printed, '[\b ]+$', '');
    if isempty(strfind(printed, 'step 30 of 30')) || ~isempty(strfind(shown, sprintf('\n')))
        error('Progress true, %.1f s: printed "%s"', info.total_seconds, printed);
    end
end
end

function missing_plugin()
% tensor3_ced without the plug-ins on the path, alone or beside the help-only .m files of the
% plug-ins: a run asks for them, no steps need none.
plugins = fileparts(which('tensor3_jacobi_step'));
for with_help = [false true]
    here = tempname();
    mkdir(here);
    copyfile(which('tensor3_ced'), here);
    if with_help
        copyfile(fullfile(plugins, 'tensor3_ced_field.m'), here);
        copyfile(fullfile(plugins, 'tensor3_jacobi_step.m'), here);
    end
    saved = path();
    restore = onCleanup(@() restore_path(saved, here));
    rmpath(plugins);
    addpath(here);
    expect_error(@() tensor3_ced(ones(3, 3, 3)), 'missingPlugin');
    assert_bits_equal(tensor3_ced(ones(3, 3, 3), 'Steps', 0), ones(3, 3, 3, 'single'), ...
                      'no steps');
    clear restore;
end
end

function restore_path(saved, folder)
path(saved);
delete(fullfile(folder, '*.m'));
rmdir(folder);
end

function any_scale_and_class()
% k * u for k a power of two: k times the result, bit for bit (u scaled inside by the power of
% two of its largest magnitude); any other k in [1e-30, 1e30]: within 1e-5 relative, also for a
% double u (scaled before it is rounded to single). So with the steps, Alpha and C all from the
% noise, for magnitude data too, and for 'edge'. A given C follows the fourth power.
[~, u] = noisy_stripes();
opts = {'Steps', 2, 'Progress', false};
magnitude = sqrt(u .^ 2 + single(0.2 * randn(size(u), 'single')) .^ 2);
% The scale comes from the largest finite magnitude: NaN and infinities are left out, and the
% extreme may be negative (no smoothing, so that the NaN the specials make stays near them).
special = u;
special(3, 4, 5) = NaN;
special(12, 15, 3) = Inf;
special(17, 2, 18) = -Inf;
special(5:6, 9, 11) = -0;
special(10, 10, 10) = -4 * max(abs(u(:)));
runs = {u, opts
        special, {'Steps', 2, 'Sigma', 0, 'Rho', 0, 'Progress', false}
        u, {'Progress', false}
        magnitude, {'Noise', 'rician', 'Progress', false}
        u, {'Structure', 'edge', 'Progress', false}};
for r = 1:size(runs, 1)
    [x, o] = runs{r, :};
    ref = tensor3_ced(x, o{:});
    for k = 2 .^ [-100 -37 1 64 100]
        assert_bits_equal(tensor3_ced(k * x, o{:}), single(k) * ref, sprintf('run %d, k = %g', r, k));
    end
    top = max(abs(double(ref(:))));
    for k = [1e-30 1e-7 3 1e12 1e30]
        for as = {@single, @double}
            v = tensor3_ced(k * as{1}(x), o{:});
            worst = max(abs(double(v(:)) / k - double(ref(:)))) / top;
            if ~isa(v, 'single') || ~(worst <= 1e-5)
                error('run %d, %s(u) * %g: %s result off by %g relative', r, func2str(as{1}), ...
                      k, class(v), worst);
            end
        end
    end
end
ref = tensor3_ced(u, opts{:});
withC = [opts, {'C', 1e-4}];
for k = 2 .^ [-8 8]
    assert_bits_equal(tensor3_ced(k * u, withC{1:end - 1}, k ^ 4 * 1e-4), ...
                      single(k) * tensor3_ced(u, withC{:}), sprintf('C, k = %g', k));
end
% An integer volume is filtered as its values, none cut to a few levels.
vol = uint16(40000 * min(max(u, 0), 1.5));
assert_bits_equal(tensor3_ced(vol, opts{:}), tensor3_ced(single(vol), opts{:}), 'uint16');
end

function spacing_in_physical_units()
[~, u] = noisy_stripes();
opts = {'Steps', 2, 'Progress', false};
% Unit spacing is the default; spacing, Sigma and Rho scaled together by a power of two change
% no bit (the steps see the field in units of the smallest spacing).
assert_bits_equal(tensor3_ced(u, opts{:}, 'Spacing', [1 1 1]), tensor3_ced(u, opts{:}), ...
                  'spacing [1 1 1]');
assert_bits_equal(tensor3_ced(u, opts{:}, 'Spacing', [2 2 6]), ...
                  tensor3_ced(u, opts{:}, 'Spacing', [1 1 3]), 'spacing [2 2 6]');
% Far from 1 as well: no gradient squared beyond single range, no NaN; the spacing given back.
for spacing = {2 ^ -100 * [1 1 3], 2 ^ 100 * [1 1 3], [1e-30 1 1]}
    for structure = {'plane', 'edge'}
        [v, info] = tensor3_ced(u, opts{:}, 'Spacing', spacing{1}, 'Structure', structure{1});
        if ~all(isfinite(v(:))) || ~isequal(info.options.Spacing, spacing{1})
            error('spacing [%s], %s: %d values not finite', num2str(spacing{1}), ...
                  structure{1}, nnz(~isfinite(v)));
        end
    end
end
assert_bits_equal(tensor3_ced(u, opts{:}, 'Spacing', 2 ^ -100 * [1 1 3]), ...
                  tensor3_ced(u, opts{:}, 'Spacing', [1 1 3]), 'spacing 2^-100 [1 1 3]');
% Values of any numeric kind, sparse ones too, are taken as their values.
assert_bits_equal(tensor3_ced(u, opts{:}, 'Spacing', sparse([1 1 3]), 'NoiseLevel', ...
                              sparse(0.2)), ...
                  tensor3_ced(u, opts{:}, 'Spacing', [1 1 3], 'NoiseLevel', 0.2), 'sparse');
% Isotropic diffusion ('Alpha', 1: D is the identity) of a Gaussian blob sampled at [1 1 2]:
% its variance grows alike along x and z in physical units, 2 t.
h = [1 1 2];
[x, y, z] = ndgrid(1:32, 1:32, (0:15) * h(3) + 1);
r2 = (x - 16.5) .^ 2 + (y - 16.5) .^ 2 + (z - 16) .^ 2;
blob = single(exp(-r2 / (2 * 9)));
variance = @(v, c, c0) sum(double(v(:)) .* (c(:) - c0) .^ 2) / sum(double(v(:)));
for spacing = {h, [1 1 1]}
    v = tensor3_ced(blob, 'Alpha', 1, 'Scheme', 'nonneg', 'Spacing', spacing{1}, opts{:});
    grow = [variance(v, x, 16.5) - variance(blob, x, 16.5), ...
            variance(v, z, 16) - variance(blob, z, 16)];
    alike = abs(grow(2) - grow(1)) < 0.02 * grow(1);
    if alike ~= isequal(spacing{1}, h)
        error('spacing [%s]: variance grows by %.4f along x, %.4f along z', ...
              num2str(spacing{1}), grow(1), grow(2));
    end
end
end

function thread_setting_refused_first()
% A thread setting the plug-ins refuse is refused by tensor3_ced, under its own name, before
% any work.
saved = getenv('TENSORSTEP_NUM_THREADS');
restore = onCleanup(@() setenv('TENSORSTEP_NUM_THREADS', saved));
setenv('TENSORSTEP_NUM_THREADS', 'many');
expect_error(@() tensor3_ced(ones(4, 4, 4, 'single'), 'Progress', false), 'threads');
try
    tensor3_ced(ones(4, 4, 4, 'single'), 'Progress', false);
catch err
    if ~strncmp(err.message, 'TENSORSTEP_NUM_THREADS', 22)
        error('thread setting: "%s"', err.message);
    end
end
end

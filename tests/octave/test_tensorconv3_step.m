function tests = test_tensorconv3_step()
%TEST_TENSORCONV3_STEP Tests of tensorconv3_step in the host: worked examples to the bit, and
%   what depends on the host (its classes, complex and sparse arrays, dropped trailing
%   singletons, output counts, extents beyond 32 bits, identifiers, the environment) with a few
%   of the messages. The C++ tests (tests/kernel_update, tests/plugins) hold the full table.
tests = {@along_each_axis, @clamped_forward_difference, @mixed_terms_count_twice, ...
         @output_array, @input_checks, @output_counts, @help_and_precedence, @extent_limits, ...
         @thread_setting};
end

function args = conv_args(u, D, K, dt)
% The 17 inputs from u, the cell D of tensor components {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz} and the
% struct K of kernels; kernels that K lacks are zero.
names = {'Kx', 'Ky', 'Kz', 'Kxx', 'Kyy', 'Kzz', 'Kxy', 'Kxz', 'Kyz'};
kernels = cell(1, 9);
for k = 1:9
    if isfield(K, names{k})
        kernels{k} = K.(names{k});
    elseif k <= 3
        kernels{k} = zeros(3, 3, 3, 'single');
    else
        kernels{k} = zeros(5, 5, 5, 'single');
    end
end
args = [{u}, D, kernels, {single(dt)}];
end

function along_each_axis()
% u = (1, 2, 4) along one axis, central first and second differences along it, the diagonal
% component of that axis (1, 2, 3). Each voxel reads the new value of the one before it.
first = {'Kx', 'Ky', 'Kz'};
second = {'Kxx', 'Kyy', 'Kzz'};
diagonal = [1 4 6];
for axis = 1:3
    sz = [1 1 1];
    sz(axis) = 3;
    e = zeros(1, 3);
    e(axis) = 1;
    K = struct();
    K.(first{axis}) = zeros(3, 3, 3, 'single');
    K.(first{axis})(2 - e(1), 2 - e(2), 2 - e(3)) = -0.5;
    K.(first{axis})(2 + e(1), 2 + e(2), 2 + e(3)) = 0.5;
    K.(second{axis}) = zeros(5, 5, 5, 'single');
    K.(second{axis})(3 - e(1), 3 - e(2), 3 - e(3)) = 1;
    K.(second{axis})(3, 3, 3) = -2;
    K.(second{axis})(3 + e(1), 3 + e(2), 3 + e(3)) = 1;
    D = tensor_field(sz, 0, 0, 0, 0, 0, 0);
    D{diagonal(axis)} = reshape(single([1 2 3]), sz);
    u = reshape(single([1 2 4]), sz);
    args = conv_args(u, D, K, 0.5);
    out = tensorconv3_step(args{:});
    assert_bits_equal(out, reshape(single([1.625 4.21875 4.30078125]), sz), ...
                      sprintf('volume along axis %d', axis));
end
end

function clamped_forward_difference()
% A forward kernel: at the last voxel the neighbour at x+1 is the voxel itself.
K.Kx = zeros(3, 3, 3, 'single');
K.Kx(3, 2, 2) = 1;
D = tensor_field([3 1 1], 0, 0, 0, 0, 0, 0);
D{1} = single([0; 1; 2]);
args = conv_args(single([1; 2; 4]), D, K, 1);
assert_bits_equal(tensorconv3_step(args{:}), single([3; 10; 12]), 'volume');
end

function mixed_terms_count_twice()
cases = {'Kxy', 2
         'Kxz', 3
         'Kyz', 5};
for k = 1:size(cases, 1)
    K = struct();
    K.(cases{k, 1}) = zeros(5, 5, 5, 'single');
    K.(cases{k, 1})(3, 3, 3) = 1;
    D = tensor_field([1 1 1], 0, 0, 0, 0, 0, 0);
    D{cases{k, 2}} = single(1);
    args = conv_args(single(1), D, K, 0.25);
    assert_bits_equal(tensorconv3_step(args{:}), single(1.5), cases{k, 1});
end
end

function output_array()
sz = [4 5 6];
u = single(rand(sz)) + 1;
D = tensor_field(sz, 1, 0.1, 0.1, 1, 0.1, 1);
K.Kx = single(rand(3, 3, 3));
K.Kxx = single(rand(5, 5, 5));
K.Kyz = single(rand(5, 5, 5));
u_bits = typecast(u(:), 'uint32');
args = conv_args(u, D, K, 0.01);
out = tensorconv3_step(args{:});
if ~isa(out, 'single') || ~isreal(out) || ~isequal(size(out), sz)
    error('output: %s, real %d, size [%s]', class(out), isreal(out), num2str(size(out)));
end
if ~isequal(typecast(u(:), 'uint32'), u_bits)
    error('u changed by the call');
end
% Of a 4-D u the first three extents count, and the first volume of every 4-D input.
args4 = args;
for k = 1:7
    args4{k} = cat(4, args{k}, args{k} + 1);
end
assert_bits_equal(tensorconv3_step(args4{:}), out, 'output for 4-D inputs');
% A zero extent gives an empty output of the same extents.
e = zeros(0, 4, 4, 'single');
args = conv_args(e, {e, e, e, e, e, e}, struct(), 0.1);
out = tensorconv3_step(args{:});
if ~isa(out, 'single') || ~isequal(size(out), [0 4 4])
    error('empty output: %s of size [%s]', class(out), num2str(size(out)));
end
end

function input_checks()
% Each row: the input to replace (0: drop the last one), its replacement, the message and its
% mnemonic.
s3 = ones(3, 3, 3, 'single');
real_single = 'must be a real single-precision array';
cases = {0, [], ['17 inputs are required: u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, Kx, Ky, Kz, ' ...
                 'Kxx, Kyy, Kzz, Kxy, Kxz, Kyz, dt'], 'nargin'
         1, ones(4, 4, 4), ['Input u ' real_single], 'notRealSingle'
         6, complex(ones(4, 4, 4, 'single')), ['Input Dyz ' real_single], 'notRealSingle'
         8, sparse(ones(27, 1)), ['Input Kx ' real_single], 'notRealSingle'
         17, 0.1, ['Input dt ' real_single], 'notRealSingle'
         2, ones(4, 4, 3, 'single'), 'Input Dxx must have at least as many elements as u', ...
             'tooFewElements'
         9, ones(26, 1, 'single'), 'Input Ky must have 27 elements (a 3x3x3 kernel)', ...
             'kernelSize'
         16, s3, 'Input Kyz must have 125 elements (a 5x5x5 kernel)', 'kernelSize'
         17, zeros(0, 1, 'single'), 'Input dt must not be empty', 'dtEmpty'
         % The host keeps a zero extent beyond the third, and drops a trailing 1.
         1, ones(4, 4, 4, 0, 'single'), 'Input u must have no zero extent beyond the third', ...
             'zeroExtent'};
good = conv_args(ones(4, 4, 4, 'single'), tensor_field([4 4 4], 1, 0, 0, 1, 0, 1), struct(), 0.1);
for k = 1:size(cases, 1)
    args = good;
    if cases{k, 1} == 0
        args(end) = [];
    else
        args{cases{k, 1}} = cases{k, 2};
    end
    try
        assert_error(@() tensorconv3_step(args{:}), 'tensorconv3_step', cases{k, 3}, cases{k, 4});
    catch err
        error('case %d: %s', k, err.message);
    end
end
args = good;
args{1} = ones(4, 4, 4, 1, 'single');
assert_bits_equal(tensorconv3_step(args{:}), tensorconv3_step(good{:}), 'output for a 4x4x4x1 u');
end

function output_counts()
% A call that takes no output fills ans; two outputs are one too many.
args = conv_args(single(reshape(1:8, 2, 2, 2)), tensor_field([2 2 2], 1, 0, 0, 1, 0, 1), ...
                 struct('Kxx', ones(5, 5, 5, 'single')), 0.01);
out = tensorconv3_step(args{:});
tensorconv3_step(args{:});
assert_bits_equal(ans, out, 'ans');
assert_error(@() two_outputs(args), 'tensorconv3_step', ...
             'Too many outputs: tensorconv3_step returns one volume', 'nargout');
end

function two_outputs(args)
[a, b] = tensorconv3_step(args{:});
end

function help_and_precedence()
% The help file beside the plug-in answers help; a call runs the plug-in, not the help file.
[folder, name, ext] = fileparts(which('tensorconv3_step'));
if ~strncmp(ext, '.mex', 4)
    error('tensorconv3_step resolves to %s', fullfile(folder, [name ext]));
end
if ~exist(fullfile(folder, 'tensorconv3_step.m'), 'file')
    error('no help file beside %s', fullfile(folder, [name ext]));
end
text = evalc('help tensorconv3_step');
if isempty(strfind(lower(text), 'tensorconv3_step')) || numel(text) < 200
    error('help tensorconv3_step shows: %s', text);
end
args = conv_args(single(2), tensor_field([1 1 1], 0, 0, 0, 0, 0, 0), struct(), 1);
assert_bits_equal(tensorconv3_step(args{:}), single(2), 'result of a call');
end

function extent_limits()
e = zeros(2^31 - 1, 1, 0, 'single');
args = conv_args(e, {e, e, e, e, e, e}, struct(), 0.1);
out = tensorconv3_step(args{:});
if ~isequal(size(out), [2^31 - 1, 1, 0])
    error('output of size [%s], expected [%d 1 0]', num2str(size(out)), 2^31 - 1);
end
e = zeros(2^31, 1, 0, 'single');
args = conv_args(e, {e, e, e, e, e, e}, struct(), 0.1);
assert_error(@() tensorconv3_step(args{:}), 'tensorconv3_step', ...
             'Array extent too large: each extent must be below 2^31', 'extentTooLarge');
end

function thread_setting()
sz = [9 8 7];
K.Kx = single(rand(3, 3, 3)) / 8;
K.Kxx = single(rand(5, 5, 5)) / 64;
K.Kyz = single(rand(5, 5, 5)) / 64;
args = conv_args(single(rand(sz)), tensor_field(sz, 1, 0.1, -0.1, 1, 0.2, 1), K, 0.1);
check_thread_setting(@() tensorconv3_step(args{:}), 'tensorconv3_step');
end

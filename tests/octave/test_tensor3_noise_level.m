function tests = test_tensor3_noise_level()
%TEST_TENSOR3_NOISE_LEVEL Tests of the built tensor3_noise_level in the real host.
tests = {@reads_white_noise, @errors};
end

function reads_white_noise()
% A volume, a plane and a row of noise of 0.05 over steps and ramps read about 0.05, as one
% single; the volume is not changed.
rng(11);
[x, y, z] = ndgrid(1:40, 1:36, 1:30);
clean = single((x > 20) + 0.01 * y - 0.02 * z);
u = clean + single(0.05 * randn(size(clean)));
kept = u;
s = tensor3_noise_level(u);
assert(isa(s, 'single') && isreal(s) && isequal(size(s), [1 1]));
assert(abs(s - 0.05) < 0.004, 'volume: %g', s);
assert(isequal(u, kept));
assert(abs(tensor3_noise_level(u(:, :, 9)) - 0.05) < 0.006);
assert(abs(tensor3_noise_level(u(:, 5, 9)) - 0.05) < 0.02);
assert(tensor3_noise_level(clean(1:18, :, :)) < 1e-6);
assert(tensor3_noise_level(single([1 2])) == 0);
assert(tensor3_noise_level(zeros(0, 3, 'single')) == 0);
end

function errors()
assert_error(@() tensor3_noise_level(), 'tensor3_noise_level', 'One input is required: u', ...
             'nargin');
assert_error(@() tensor3_noise_level(rand(4)), 'tensor3_noise_level', ...
             'Input u must be a real single-precision array', 'notRealSingle');
assert_error(@() tensor3_noise_level(single(1) + 1i), 'tensor3_noise_level', ...
             'Input u must be a real single-precision array', 'notRealSingle');
assert_error(@() tensor3_noise_level(ones(2, 2, 2, 2, 'single')), 'tensor3_noise_level', ...
             'Input u must have at most three dimensions', 'not3D');
assert_error(@() two_outputs(single(1)), 'tensor3_noise_level', ...
             'Too many outputs: the noise level is one value', 'nargout');
end

function two_outputs(u)
[a, b] = tensor3_noise_level(u); %#ok<ASGLU>
end

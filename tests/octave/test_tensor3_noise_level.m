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
% Noise alone: a structure ratio of about 1; the spread is the standard deviation of u.
[s, ratio, spread] = tensor3_noise_level(single(0.05 * randn(40, 36, 30)));
assert(abs(ratio - 1) < 0.15 && abs(spread - 0.05) < 0.003, 'ratio %g, spread %g', ratio, spread);
% Oriented stripes have a large ratio; the noise level is the same as with one output.
[s2, ratio] = tensor3_noise_level(single(cos(x / 2)) + u - clean);
assert(ratio > 20 && s2 == tensor3_noise_level(single(cos(x / 2)) + u - clean));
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
assert_error(@() four_outputs(single(1)), 'tensor3_noise_level', ...
             'Too many outputs: the noise level, the structure ratio and the spread', 'nargout');
end

function four_outputs(u)
[a, b, c, d] = tensor3_noise_level(u); %#ok<ASGLU>
end

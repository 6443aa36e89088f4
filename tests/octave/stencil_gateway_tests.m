function tests = stencil_gateway_tests(plugin)
%STENCIL_GATEWAY_TESTS Tests of the gateway that both stencil plug-ins share, bound to PLUGIN:
%   what depends on the host (its classes, sparse arrays, dropped trailing singletons, output
%   counts, extents beyond 32 bits, identifiers, the environment) and a few of the messages.
%   The C++ tests (tests/stencil, tests/plugins) hold the full table of checks.
step = str2func(plugin);
tests = {@() messages(step, plugin), @() host_classes(step, plugin), ...
         @() dropped_singletons(step, plugin), @() output_counts(step, plugin), ...
         @() output_array(step), @() extent_limits(step, plugin), @() thread_setting(step, plugin)};
end

function check_cases(step, plugin, cases)
% Each row: the inputs, the message of the first check they fail and its mnemonic.
for k = 1:size(cases, 1)
    args = cases{k, 1};
    try
        assert_error(@() step(args{:}), plugin, cases{k, 2}, cases{k, 3});
    catch err
        error('case %d: %s', k, err.message);
    end
end
end

function messages(step, plugin)
s = ones(3, 3, 3, 'single');
check_cases(step, plugin, ...
    {{s, s, s, s, s, s, s}, '8 input variables are required.', 'nargin'
     {s, s, s, s, s, s, ones(3, 3, 3), single(0.1)}, ...
         'Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single', 'notSingle'
     {s, s, s, s, s, s, s, zeros(1, 0)}, 'Input dt must not be empty', 'dtEmpty'
     {s, s, s, s, s, ones(3, 3, 4, 'single'), s, 0.1}, 'Input Dyz must have the size of u', ...
         'sizeMismatch'});
end

function host_classes(step, plugin)
% The host's own classes and sparse arrays. The data of a sparse dt holds its non-zeros only,
% so dt(1) = 0 would be read as 0.5.
s = ones(3, 3, 3, 'single');
not_single = 'Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single';
not_double = 'Input dt must be double';
check_cases(step, plugin, ...
    {{int8(s), s, s, s, s, s, s, 0.1}, not_single, 'notSingle'
     {s, s, s, true(3, 3, 3), s, s, s, 0.1}, not_single, 'notSingle'
     {sparse(ones(3, 9)), s, s, s, s, s, s, 0.1}, not_single, 'notSingle'
     {s, s, s, s, s, s, s, single(0.1)}, not_double, 'dtNotDouble'
     {s, s, s, s, s, s, s, int32(1)}, not_double, 'dtNotDouble'
     {s, s, s, s, s, s, s, 'a'}, not_double, 'dtNotDouble'
     {s, s, s, s, s, s, s, sparse([0 0.5])}, 'Input dt must not be sparse', 'dtSparse'});
end

function dropped_singletons(step, plugin)
% The host drops trailing singleton extents: a 3x3x1 u is two-dimensional, while a 3x3x3x1
% component is three-dimensional.
s = ones(3, 3, 3, 'single');
flat = ones(3, 3, 1, 'single');
check_cases(step, plugin, ...
    {{flat, flat, flat, flat, flat, flat, flat, 0.1}, 'Image must be 3D', 'not3D'
     {ones(3, 3, 3, 2, 'single'), s, s, s, s, s, s, 0.1}, 'Image must be 3D', 'not3D'});
out = step(s, s, s, s, s, s, ones(3, 3, 3, 1, 'single'), 0.1);
assert_bits_equal(out, step(s, s, s, s, s, s, s, 0.1), 'output with a 3x3x3x1 Dzz');
end

function output_counts(step, plugin)
% A call that takes no output fills ans; two outputs are one too many.
s = single(reshape(1:27, 3, 3, 3));
out = step(s, s, s, s, s, s, s, 0.1);
step(s, s, s, s, s, s, s, 0.1);
assert_bits_equal(ans, out, 'ans');
assert_error(@() two_outputs(step, s), plugin, ...
             'Too many outputs: the step returns one volume', 'nargout');
end

function two_outputs(step, s)
[a, b] = step(s, s, s, s, s, s, s, 0.1);
end

function output_array(step)
sz = [4 5 6];
u = single(rand(sz)) + 1;
D = {single(rand(sz)), single(rand(sz)) / 4, single(rand(sz)) / 4, single(rand(sz)), ...
     single(rand(sz)) / 4, single(rand(sz))};
u_bits = typecast(u(:), 'uint32');
out = step(u, D{:}, 0.1);
if ~isa(out, 'single') || ~isreal(out) || ~isequal(size(out), sz)
    error('output: %s, real %d, size [%s]', class(out), isreal(out), num2str(size(out)));
end
if ~isequal(typecast(u(:), 'uint32'), u_bits)
    error('u changed by the call');
end
% A ninth input is ignored, and of dt only the first element counts.
assert_bits_equal(step(u, D{:}, 0.1, 'ignored'), out, 'output with a ninth input');
assert_bits_equal(step(u, D{:}, [0.1 5]), out, 'output with dt = [0.1 5]');
% A zero extent gives an empty output of the same extents.
e = zeros(0, 4, 4, 'single');
out = step(e, e, e, e, e, e, e, 0.1);
if ~isa(out, 'single') || ~isequal(size(out), [0 4 4])
    error('empty output: %s of size [%s]', class(out), num2str(size(out)));
end
end

function extent_limits(step, plugin)
% Empty volumes whose first extent is 2^31 - 1 or 2^31 hold no data, so the host can pass them;
% the plug-in sees its extents as 32-bit integers, and the larger one does not fit.
e = zeros(2^31 - 1, 1, 0, 'single');
out = step(e, e, e, e, e, e, e, 0.1);
if ~isequal(size(out), [2^31 - 1, 1, 0])
    error('output of size [%s], expected [%d 1 0]', num2str(size(out)), 2^31 - 1);
end
e = zeros(2^31, 1, 0, 'single');
assert_error(@() step(e, e, e, e, e, e, e, 0.1), plugin, ...
             'Array extent too large: each extent must be below 2^31', 'extentTooLarge');
end

function thread_setting(step, plugin)
sz = [9 8 7];
u = single(rand(sz));
D = tensor_field(sz, 1, 0.1, -0.1, 1, 0.2, 1);
check_thread_setting(@() step(u, D{:}, 0.1), plugin);
end

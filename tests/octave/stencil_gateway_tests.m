function tests = stencil_gateway_tests(plugin)
%STENCIL_GATEWAY_TESTS Tests of the gateway that both stencil plug-ins share, bound to PLUGIN.
step = str2func(plugin);
tests = {@() input_checks(step, plugin), @() output_array(step), @() extent_limits(step, plugin), ...
         @() identifiers(step, plugin)};
end

function input_checks(step, plugin)
n_inputs = '8 input variables are required.';
not_single = 'Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single';
dt_not_double = 'Input dt must be double';
not_3d = 'Image must be 3D';
s = ones(3, 3, 3, 'single');
d = ones(3, 3, 3);
s2 = ones(3, 3, 'single');
% Each row: the inputs, and the message of the first check they fail.
cases = {{}, n_inputs
         {s, s, s, s, s, s, s}, n_inputs
         {d, s, s, s, s, s, s, 0.1}, not_single
         {s, s, s, s, s, s, d, single(0.1)}, not_single   % before the dt check
         {s, s, s, s, s, s, s, single(0.1)}, dt_not_double
         {s, s, s, s, s, s, s, int32(1)}, dt_not_double
         {s2, s2, s2, s2, s2, s2, s2, 0.1}, not_3d
         {ones(3, 3), s2, s2, s2, s2, s2, s2, 0.1}, not_single   % before the 3-D check
         {ones(3, 3, 3, 2, 'single'), s, s, s, s, s, s, 0.1}, not_3d
         {s, s, s, s, s, s, s, zeros(1, 0)}, 'Input dt must not be empty'
         {s, s, s, s, s, ones(3, 3, 4, 'single'), s, 0.1}, 'Input Dyz must have the size of u'};
% Whichever of the seven volumes is not single, the message is the same.
for k = 1:7
    args = {s, s, s, s, s, s, s, 0.1};
    args{k} = d;
    cases(end + 1, :) = {args, not_single};
end
for k = 1:size(cases, 1)
    args = cases{k, 1};
    try
        assert_error(@() step(args{:}), plugin, cases{k, 2});
    catch err
        error('case %d: %s', k, err.message);
    end
end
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

function identifiers(step, plugin)
% The host's own sparse arrays, output counts and error identifiers.
s = ones(3, 3, 3, 'single');
% The data of a sparse dt holds its non-zeros only, so dt(1) = 0 would be read as 0.5.
assert_error(@() step(s, s, s, s, s, s, s, sparse([0 0.5])), plugin, ...
             'Input dt must not be sparse', 'dtSparse');
assert_error(@() two_outputs(step, s), plugin, ...
             'Too many outputs: the step returns one volume', 'nargout');
assert_error(@() step(s, s, s, s, s, s, s), plugin, '8 input variables are required.', 'nargin');
assert_error(@() step(s, s, s, s, s, s, s, single(0.1)), plugin, 'Input dt must be double', ...
             'dtNotDouble');
end

function two_outputs(step, s)
[a, b] = step(s, s, s, s, s, s, s, 0.1);
end

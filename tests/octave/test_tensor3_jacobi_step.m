function tests = test_tensor3_jacobi_step()
%TEST_TENSOR3_JACOBI_STEP Tests of tensor3_jacobi_step in the host.
tests = [{@isotropic_impulse, @edge_weight_signs, @non_positive_denominator}, ...
         stencil_gateway_tests('tensor3_jacobi_step')];
end

function isotropic_impulse()
u = zeros(3, 3, 3, 'single');
u(2, 2, 2) = 1;
D = tensor_field([3 3 3], 1, 0, 0, 1, 0, 1);
out = tensor3_jacobi_step(u, D{:}, 0.1);
% The denominator is 1.6 everywhere.
assert_bits_equal(out(2, 2, 2), single(0.625), 'centre');
assert_bits_equal(out([1 3], 2, 2), single([1; 1] / 16), 'x face neighbours');
assert_bits_equal(out(1, 1, 1), single(0), 'corner');
end

function edge_weight_signs()
% One off-diagonal component of 0.25 on the unit isotropic field: a 1 at an edge neighbour
% reaches the centre as +-1/128, the sign that of the product of the two offsets.
cases = {2, [3 3 2], +1   % Dxy
         2, [1 1 2], +1
         2, [1 3 2], -1
         2, [3 1 2], -1
         3, [3 2 3], +1   % Dxz
         3, [1 2 3], -1
         5, [2 3 3], +1   % Dyz
         5, [2 1 3], -1};
for k = 1:size(cases, 1)
    D = tensor_field([3 3 3], 1, 0, 0, 1, 0, 1);
    D{cases{k, 1}}(:) = 0.25;
    u = zeros(3, 3, 3, 'single');
    v = cases{k, 2};
    u(v(1), v(2), v(3)) = 1;
    out = tensor3_jacobi_step(u, D{:}, 0.1);
    assert_bits_equal(out(2, 2, 2), single(cases{k, 3} / 128), ...
                      sprintf('centre, component %d, 1 at [%d %d %d]', cases{k, 1}, v));
end
end

function non_positive_denominator()
% dt = 2 and a negative Dxx: den = 1 + 4*Dxx at every voxel. A negative den divides as it is;
% a zero den becomes 1e-35.
tiny = single(1e-35);
cases = {-0.375, 1, [2 2 2], single(-2)              % den -0.5, num 1
         -0.375, 1, [1 2 2], single(1.5)             % num -0.75
         -0.25, 4, [2 2 2], single(4) / tiny         % den 0, num 4
         -0.25, 4, [2 2 1], single(0)};              % den 0, num 0
for k = 1:size(cases, 1)
    D = tensor_field([3 3 3], cases{k, 1}, 0, 0, 0, 0, 0);
    u = zeros(3, 3, 3, 'single');
    u(2, 2, 2) = cases{k, 2};
    out = tensor3_jacobi_step(u, D{:}, 2);
    v = cases{k, 3};
    assert_bits_equal(out(v(1), v(2), v(3)), cases{k, 4}, ...
                      sprintf('Dxx %g, voxel [%d %d %d]', cases{k, 1}, v));
end
end

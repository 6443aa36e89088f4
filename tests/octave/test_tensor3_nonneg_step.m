function tests = test_tensor3_nonneg_step()
%TEST_TENSOR3_NONNEG_STEP Tests of tensor3_nonneg_step in the host.
tests = [{@isotropic_impulse, @mixed_component_neighbours}, ...
         stencil_gateway_tests('tensor3_nonneg_step')];
end

function isotropic_impulse()
% Unit isotropic field: each face weight is dt, every edge weight 0.
u = zeros(3, 3, 3, 'single');
u(2, 2, 2) = 1;
D = tensor_field([3 3 3], 1, 0, 0, 1, 0, 1);
out = tensor3_nonneg_step(u, D{:}, 0.1);
expected = zeros(3, 3, 3, 'single');
expected([1 3], 2, 2) = 0.1;
expected(2, [1 3], 2) = 0.1;
expected(2, 2, [1 3]) = 0.1;
% Three units in the last place below the single nearest to 0.4.
expected(2, 2, 2) = typecast(typecast(single(0.4), 'uint32') - 3, 'single');
assert_bits_equal(out, expected, 'stepped impulse');
end

function mixed_component_neighbours()
% Dxy couples the x-y edges: the same-sign diagonal carries the weight, the opposite one none,
% and the x face loses what the edges gain.
cases = {[+1 +1 0], 0.1
         [-1 -1 0], 0.1
         [+1 -1 0], 0
         [-1 +1 0], 0
         [+1 0 0], 0.15};
D = tensor_field([3 3 3], 2, 1, 0, 2, 0, 2);
for k = 1:size(cases, 1)
    u = zeros(3, 3, 3, 'single');
    n = 2 + cases{k, 1};
    u(n(1), n(2), n(3)) = 1;
    out = tensor3_nonneg_step(u, D{:}, 0.1);
    assert_bits_equal(out(2, 2, 2), single(cases{k, 2}), ...
                      sprintf('centre with the 1 at offset [%d %d %d]', cases{k, 1}));
end
end

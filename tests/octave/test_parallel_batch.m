function tests = test_parallel_batch()
%TEST_PARALLEL_BATCH A batch of volumes stepped in several Octave processes (parcellfun, from
%   the octave-parallel package) gives the same bits as the same batch stepped in a loop: the
%   plug-ins keep no state, so each worker runs them as they are, with its own thread count.
tests = {@batch_across_processes};
end

function batch_across_processes()
pkg load parallel
vols = cell(1, 6);
for k = 1:numel(vols)
    vols{k} = single(rand(9 + k, 8, 7));
end
serial = cellfun(@step_volume, vols, 'UniformOutput', false);
% Each worker runs two threads of its own, set in its environment.
setenv('TENSORSTEP_NUM_THREADS', '2');
cleanup = onCleanup(@() setenv('TENSORSTEP_NUM_THREADS', ''));
parallel = parcellfun(3, @step_volume, vols, 'UniformOutput', false, 'VerboseLevel', 0);
for k = 1:numel(vols)
    assert_bits_equal(parallel{k}, serial{k}, sprintf('volume %d', k));
end
end

function v = step_volume(u)
% Five steps of each scheme, on a tensor field that varies with u.
D = {1 + u, u / 8, -u / 8, 1 - u / 2, u / 16, 1 + u / 4};
v = u;
for k = 1:5
    v = tensor3_jacobi_step(v, D{:}, 0.3);
    v = tensor3_nonneg_step(v, D{:}, 0.1);
end
end

function compare_native_mex(native_dir, mex_dir, sizes, repeats)
%COMPARE_NATIVE_MEX Times each function as a native Octave function and as a MEX file.
%   COMPARE_NATIVE_MEX(NATIVE_DIR, MEX_DIR) calls each function on random N^3 volumes (N = 128
%   and 256) as the native function (.oct) in NATIVE_DIR and as the MEX file in MEX_DIR (an
%   Octave build: <build>/octave-native and <build>/octave), the two in turn, and prints for
%   each the best time of 5 calls in ns per voxel, MEX over native, and whether both gave the
%   same bits. NATIVE_DIR 'package' takes the installed package instead (pkg load tensorstep).
%   As the host's own floor it times zeros(N, N, N, 'single'), the allocation and filling of
%   one output volume, which every call pays at least once and a MEX call twice (Octave copies
%   what a MEX file returns).
%
%   COMPARE_NATIVE_MEX(NATIVE_DIR, MEX_DIR, SIZES, REPEATS) takes other extents and counts.
%   Run it pinned to one core, e.g.
%     taskset -c 2 octave-cli --eval "addpath('bench/octave'); compare_native_mex(...)"
if nargin < 3
    sizes = [128 256];
end
if nargin < 4
    repeats = 5;
end
here = fileparts(mfilename('fullpath'));
% The MEX copies under other names and the comparison of bits.
addpath(fullfile(here, '..', '..', 'tests', 'package'));
if strcmp(native_dir, 'package')
    pkg('load', 'tensorstep');
else
    addpath(native_dir);
end

% Each function and its inputs for an N^3 volume u and tensor components D.
kernels = @(e) single(0.01 * randn(e, e, e));
functions = {
    'tensor3_nonneg_step', @(u, D) [{u}, D, {0.1}]
    'tensor3_jacobi_step', @(u, D) [{u}, D, {0.1}]
    'tensorconv3_step', @(u, D) [{u}, D, arrayfun(@(k) kernels(3 + 2 * (k > 3)), 1:9, ...
                                                 'UniformOutput', false), {single(0.1)}]
    'tensor3_ced_field', @(u, D) {u, 1, 2, 0.001, 1e-4, 'plane'}
};
% Only the functions that are built.
built = cellfun(@(name) exist(name) == 3 && ~isempty(regexp(which(name), '\.oct$', 'once')) ...
                        && exist(fullfile(mex_dir, [name '.mex']), 'file'), functions(:, 1));
for k = find(~built)'
    fprintf('%s: no native function on the path or no MEX build, left out\n', functions{k, 1});
end
functions = functions(built, :);
names = functions(:, 1)';
[mex_fns, mex_folder] = mex_twins(mex_dir, names);
cleanup = onCleanup(@() remove_folder(mex_folder));

fprintf('Best of %d calls, ns per voxel; MEX/native > 1: the native function is faster.\n', ...
        repeats);
fprintf('%-22s %6s %10s %10s %11s %12s  %s\n', 'function', 'size', 'native', 'MEX', ...
        'MEX/native', 'zeros floor', 'bits');
for n = sizes
    randn('state', 7);
    rand('state', 7);
    u = single(rand(n, n, n));
    % A field of positive definite tensors with off-diagonal coupling of both signs.
    D = {0.6 + 0.3 * rand(n, n, n, 'single'), 0.1 * (rand(n, n, n, 'single') - 0.5), ...
         0.1 * (rand(n, n, n, 'single') - 0.5), 0.6 + 0.3 * rand(n, n, n, 'single'), ...
         0.1 * (rand(n, n, n, 'single') - 0.5), 0.6 + 0.3 * rand(n, n, n, 'single')};
    floor_s = best_time(@() zeros(n, n, n, 'single'), repeats);
    voxels = n^3;
    for k = 1:numel(names)
        args = functions{k, 2}(u, D);
        native = str2func(names{k});
        t_native = inf;
        t_mex = inf;
        % In turn, so that a change of the machine's load hits both alike.
        for r = 1:repeats
            [t, out_native] = best_time(@() native(args{:}), 1);
            t_native = min(t_native, t);
            [t, out_mex] = best_time(@() mex_fns{k}(args{:}), 1);
            t_mex = min(t_mex, t);
        end
        verdict = 'identical';
        if ~same_bits(out_native, out_mex)
            verdict = 'DIFFER';
        end
        fprintf('%-22s %4d^3 %10.2f %10.2f %10.2fx %12.2f  %s\n', names{k}, n, ...
                1e9 * t_native / voxels, 1e9 * t_mex / voxels, t_mex / t_native, ...
                1e9 * floor_s / voxels, verdict);
        clear out_native out_mex args;
    end
end
end

function [best, out] = best_time(fn, repeats)
best = inf;
for r = 1:repeats
    t = tic;
    out = fn();
    best = min(best, toc(t));
end
end

function remove_folder(folder)
rmpath(folder);
rmdir(folder, 's');
end

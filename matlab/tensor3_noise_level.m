%TENSOR3_NOISE_LEVEL The noise level of a volume, estimated from the volume itself.
%   S = TENSOR3_NOISE_LEVEL(U) returns, as a single scalar, an estimate of the standard
%   deviation of the white noise in the volume U, read off its finest scale: at every voxel
%   whose neighbours exist on both sides along each axis of extent 3 or more, the residual
%     L = (U(x-1) + U(x+1) - 2 U) + (the same along y) + (along z)
%   removes smooth structure and keeps the noise; S is the median of |L| over the finite
%   residuals, divided by 0.6745 (the median of |N(0, 1)|) and by sqrt(2d + 4d^2), the
%   standard deviation of L for white noise of unit variance on d such axes (sqrt(42) in 3-D).
%   [S, RATIO, SPREAD] = TENSOR3_NOISE_LEVEL(U) also returns two statistics of the structure
%   of U, from a lattice of at most 2^18 voxels (every k-th voxel along each axis) inside a
%   margin of 3 voxels along the axes of extent 7 or more:
%     RATIO   the median of |grad (B U)|^2 over what white noise of level S alone gives, B the
%             binomial smoothing (1 4 6 4 1)/16 along those axes (close to a Gaussian of one
%             voxel) and grad its central differences: about 1 where U is noise on smooth
%             structure, large where the structure varies at the scale of a few voxels
%             everywhere (0 when the gradients are 0; Inf when S is 0 and they are not);
%     SPREAD  the standard deviation of the finite values of U at the lattice voxels.
%   tensor3_ced chooses its defaults from the three.
%
%   Inputs
%     U   real single array of one to three dimensions (x along the first).
%
%   Outputs
%     S        single scalar >= 0, in the units of U; 0 when U has no axis of extent 3 or
%              more or no finite residual. Scaling U by a power of two scales S by the same
%              power exactly.
%     RATIO    single scalar >= 0, without unit.
%     SPREAD   single scalar >= 0, in the units of U.
%
%   Accuracy
%     The median is robust: edges and fine structure that touch less than about half of the
%     voxels hardly move it, and NaN and Inf are left out. Structure at the finest scale
%     reads as noise: on the test volumes without noise S is 0.0036 on a brain MRI scaled to
%     [0, 1], 0.022 on 96^3 shells of period 12 and 0.063 on stripes of period 7 voxels; 0 on a
%     volume that is linear in x, y and z. With Gaussian noise of 0.1 added, S is within 2%
%     of it on the brain, the shells, tubes and blocks (9% high on the stripes); with 0.03, 6%
%     high on the brain and 14% on the shells, whose structure adds. Magnitude (Rician) noise
%     reads low where the signal is dark (there it is not Gaussian): 0.081 for 0.1 on the brain.
%
%   Precision
%     The median is the exact lower median of the residuals (selected on their bits), each
%     residual computed in single precision in a fixed order, so S is the same bits on every
%     processor, compiler, platform and thread count. It takes three passes over U and no
%     working memory beyond 16 KiB a thread; RATIO and SPREAD (the same everywhere too: exact
%     medians, sums in a fixed order) cost one pass over the lattice and 2 MiB. On a 256^3
%     volume: 0.08 s on one core, 0.02 s with TENSORSTEP_NUM_THREADS=auto on 15; RATIO and
%     SPREAD add about 0.1 s on one core and 0.02 s on 15.
%
%   Threads
%     The passes over U and the lattice's gradients share the threads that
%     TENSORSTEP_NUM_THREADS allows (unset: the calling thread alone), with the same bits for
%     every thread count.
%
%   Example
%     u = single(rand(64, 64, 64) > 0.5) + 0.05 * randn(64, 64, 64, 'single');
%     s = tensor3_noise_level(u)          % about 0.05
%
%   See also TENSOR3_CED, TENSOR3_CED_FIELD.

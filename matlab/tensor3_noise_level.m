%TENSOR3_NOISE_LEVEL The noise level of a volume, estimated from the volume itself.
%   S = TENSOR3_NOISE_LEVEL(U) returns, as a single scalar, an estimate of the standard
%   deviation of the white noise in the volume U, read off its finest scale: at every voxel
%   whose neighbours exist on both sides along each axis of extent 3 or more, the residual
%     L = (U(x-1) + U(x+1) - 2 U) + (the same along y) + (along z)
%   removes smooth structure and keeps the noise; S is the median of |L| over the finite
%   residuals, divided by 0.6745 (the median of |N(0, 1)|) and by sqrt(2d + 4d^2), the
%   standard deviation of L for white noise of unit variance on d such axes (sqrt(42) in 3-D).
%   tensor3_ced chooses its defaults from it.
%
%   Inputs
%     U   real single array of one to three dimensions (x along the first).
%
%   Output
%     S   single scalar >= 0, in the units of U; 0 when U has no axis of extent 3 or more or
%         no finite residual. Scaling U by a power of two scales S by the same power exactly.
%
%   Accuracy
%     The median is robust: edges and fine structure that touch less than about half of the
%     voxels hardly move it, and NaN and Inf are left out. Structure at the finest scale
%     reads as noise: on the test volumes without noise S is 0.0036 on a brain MRI scaled to
%     [0, 1], 0.022 on 96^3 shells of period 12 and 0.063 on stripes of period 7 voxels; 0 on a
%     volume that is linear in x, y and z. With Gaussian noise of 0.03 to 0.1 added, S is
%     within 6% of the true level on those volumes but the stripes. Magnitude (Rician) noise
%     reads low where the signal is dark (there it is not Gaussian): 0.081 for 0.1 on the brain.
%
%   Precision
%     The median is the exact lower median of the residuals (selected on their bits), each
%     residual computed in single precision in a fixed order, so S is the same bits on every
%     processor, compiler and platform. It takes three passes over U and no working memory.
%
%   Example
%     u = single(rand(64, 64, 64) > 0.5) + 0.05 * randn(64, 64, 64, 'single');
%     s = tensor3_noise_level(u)          % about 0.05
%
%   See also TENSOR3_CED, TENSOR3_CED_FIELD.

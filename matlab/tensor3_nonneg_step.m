%TENSOR3_NONNEG_STEP One explicit step of tensor-driven diffusion with non-negative edge weights.
%   V = TENSOR3_NONNEG_STEP(U, DXX, DXY, DXZ, DYY, DYZ, DZZ, DT) advances the 3-D volume U by one
%   explicit time step DT of anisotropic diffusion, dU/dt = div(D grad U), where D is the
%   symmetric tensor field given by its six components, and returns the new volume V.
%
%   Inputs
%     U      3-D single array, the volume to be stepped (x along the first dimension).
%     DXX, DXY, DXZ, DYY, DYZ, DZZ
%            3-D single arrays of the size of U: the tensor components, in this order.
%     DT     double, the time step; only its first element is used. Zero, negative and
%            large values are used as given.
%   Further inputs are ignored.
%
%   Output
%     V      3-D single array of the size of U. U itself is not changed.
%
%   Scheme
%     Each voxel c moves towards its 6 face and 12 edge neighbours n (no corners):
%       V(c) = U(c) + sum over n of (U(n) - U(c)) * w(n).
%     A face weight is DT/2 times the sum of the diagonal component at c and n, less DT/4 times
%     the absolute values of the two off-diagonal components that couple its axis. An edge
%     weight is DT/4 times |a| + a + b + |b| (offsets of equal sign) or |a| - a - b + |b|
%     (opposite signs), a and b the off-diagonal component of its plane at c and n: never
%     negative for DT >= 0 in exact arithmetic, though rounding can leave one a few units in
%     the last place below zero (about -1e-10 for off-diagonals near 0.1). Face weights are
%     not limited: where the off-diagonal
%     components outweigh the diagonal ones, or DT is large, the step is not stable.
%
%   Notes
%     - Threads: a call runs on the calling thread alone unless the environment variable
%       TENSORSTEP_NUM_THREADS asks for more, e.g. setenv('TENSORSTEP_NUM_THREADS', 'auto')
%       for every core the session may use, or '8' for up to 8 threads ('' or '1': one). The
%       results are the same bits for every thread count; small volumes use fewer threads.
%     - Ctrl-C: MATLAB gives a MEX file no way to see an interrupt, so there (and with the MEX
%       build in Octave) Ctrl-C waits for the running call to end. The native Octave functions
%       notice it between planes or passes and stop within a fraction of a second, freeing
%       everything the call made, and Octave then reports the interrupt as usual.
%     - Neighbours beyond the border are replaced by the nearest border voxel.
%     - All arithmetic is IEEE single precision, each operation rounded on its own and the sums
%       taken in a fixed order, so results are the same bits on every machine. NaN and Inf
%       propagate; subnormal values are kept.
%     - Errors: "8 input variables are required.", "Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must
%       be single", "Input dt must be double", "Input dt must not be empty", "Image must be 3D"
%       (a trailing extent of 1, as in 64x64x1, leaves only two dimensions), "Input dt must
%       not be sparse", "Input Dxx must have the size of u" (likewise for the other
%       components) and "Too many outputs: the step returns one volume". Each has the
%       identifier tensorstep:<function>:<mnemonic> (err.identifier; the README lists them).
%
%   Example
%     u = zeros(32, 32, 32, 'single'); u(16, 16, 16) = 1;
%     o = ones(size(u), 'single'); z = zeros(size(u), 'single');
%     for k = 1:10
%       u = tensor3_nonneg_step(u, o, z, z, o, z, o, 0.1);
%     end
%
%   See also TENSOR3_JACOBI_STEP, TENSORCONV3_STEP.

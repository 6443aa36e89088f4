%TENSOR3_JACOBI_STEP One step of tensor-driven diffusion with the centre voxel taken implicitly.
%   V = TENSOR3_JACOBI_STEP(U, DXX, DXY, DXZ, DYY, DYZ, DZZ, DT) advances the 3-D volume U by one
%   time step DT of anisotropic diffusion, dU/dt = div(D grad U), where D is the symmetric tensor
%   field given by its six components, treating the centre voxel implicitly, and returns the new
%   volume V.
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
%     With h = DT/2, face weights w_f = D(c) + D(n) of the diagonal component of each axis and
%     edge weights w_e = +-(S(a) + S(b)) of the off-diagonal component S of the edge's plane,
%     taken at the two face neighbours the edge lies between (sign of the product of its two
%     offsets):
%       V(c) = (U(c) + h * (sum of w_f*U(n_f) + 0.5 * sum of w_e*U(n_e)))
%              / (1 + h * sum of w_f)
%     Away from the border this is one Jacobi sweep, started from U, of the semi-implicit step
%     (I - DT*A) V = U; it tolerates larger time steps than the explicit scheme. A denominator
%     strictly between -1e-35 and 1e-35 (in effect one of exactly zero) is replaced by 1e-35;
%     a negative one is used as it is.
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
%       u = tensor3_jacobi_step(u, o, z, z, o, z, o, 0.5);
%     end
%
%   See also TENSOR3_NONNEG_STEP, TENSORCONV3_STEP.

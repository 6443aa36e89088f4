%TENSORCONV3_STEP One in-place step of tensor-driven diffusion with caller-supplied derivative kernels.
%   V = TENSORCONV3_STEP(U, DXX, DXY, DXZ, DYY, DYZ, DZZ, KX, KY, KZ, KXX, KYY, KZZ, KXY, KXZ,
%   KYZ, DT) advances the 3-D volume U by one explicit time step DT of anisotropic diffusion,
%   V = U + DT * div(D grad U), where D is the symmetric tensor field given by its six
%   components, and returns the new volume V. The divergence is expanded by the product rule,
%     div(D grad U) = DXX*Uxx + DYY*Uyy + DZZ*Uzz + 2*DXY*Uxy + 2*DXZ*Uxz + 2*DYZ*Uyz
%                     + Ux*divx + Uy*divy + Uz*divz,
%   with divx = d/dx DXX + d/dy DXY + d/dz DXZ, divy = d/dx DXY + d/dy DYY + d/dz DYZ and
%   divz = d/dx DXZ + d/dy DYZ + d/dz DZZ, and every derivative is taken with one of the
%   kernels KX to KYZ: the discretisation is whatever the kernels make it.
%
%   Inputs (all real single)
%     U      3-D array, the volume to be stepped (x along the first dimension). A 2-D array
%            is a volume of one plane; further dimensions are ignored (the first
%            size(U,1)*size(U,2)*size(U,3) elements are used).
%     DXX, DXY, DXZ, DYY, DYZ, DZZ
%            the tensor components, in this order, each with at least numel of a 3-D U
%            elements, laid out like U.
%     KX, KY, KZ
%            3x3x3 first-derivative kernels along dimensions 1, 2 and 3. KX gives Ux and the
%            d/dx terms of divx, divy, divz (from DXX, DXY, DXZ); KY gives Uy and the d/dy
%            terms (DXY, DYY, DYZ); KZ gives Uz and the d/dz terms (DXZ, DYZ, DZZ).
%     KXX, KYY, KZZ, KXY, KXZ, KYZ
%            5x5x5 second-derivative kernels: Uxx, Uyy, Uzz and the mixed Uxy, Uxz, Uyz,
%            weighted by DXX, DYY, DZZ and by twice DXY, DXZ, DYZ.
%     DT     the time step; only its first element is used.
%   Further inputs are ignored.
%
%   Kernel layout
%     K(i,j,k) of a 3x3x3 kernel weights the voxel at offset (i-2, j-2, k-2) along dimensions
%     1, 2, 3; of a 5x5x5 kernel, the offset (i-3, j-3, k-3). Kernels are applied as a
%     correlation, not a convolution: they are not mirrored, so the element with the larger
%     index weights the neighbour on the positive side. The centre is K(2,2,2) or K(3,3,3).
%     Every element takes part, zero or not. Only the number of elements of a kernel counts:
%     27 or 125, in the column-major order of a 3x3x3 or 5x5x5 array.
%
%   Output
%     V      single array of the size of the first three dimensions of U. U itself is not
%            changed.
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
%     - The volume is updated in one in-place sweep, dimension 3 outermost and dimension 1
%       innermost: each window reads the new values of the voxels visited before it and the
%       old values of the others. The result therefore depends on this order; it is not the
%       same as evaluating every voxel from the old U.
%     - Window positions beyond the border are replaced by the nearest border voxel, each
%       dimension on its own.
%     - All arithmetic is IEEE single precision, each operation rounded on its own and every
%       sum taken in a fixed order, so results are the same bits on every machine. NaN and Inf
%       propagate (a zero kernel element times Inf gives NaN, and the sweep carries a NaN into
%       every later voxel that reads it); subnormal values are kept.
%     - Errors: "17 inputs are required: u, Dxx, ...", "Input Dxy must be a real
%       single-precision array" (likewise for every input), "Input Dxy must have at least as
%       many elements as u", "Input Kx must have 27 elements (a 3x3x3 kernel)", "Input Kxx must
%       have 125 elements (a 5x5x5 kernel)", "Input dt must not be empty", "Input u must have no
%       zero extent beyond the third", "Too many outputs: tensorconv3_step returns one volume"
%       and "Not enough memory for the output". Each has the identifier
%       tensorstep:tensorconv3_step:<mnemonic> (err.identifier; the README lists them).
%
%   Example
%     % Central differences with unit spacing; isotropic diffusion of a point.
%     z3 = zeros(3, 3, 3, 'single'); z5 = zeros(5, 5, 5, 'single');
%     kx = z3; kx(1,2,2) = -0.5; kx(3,2,2) = 0.5;
%     ky = z3; ky(2,1,2) = -0.5; ky(2,3,2) = 0.5;
%     kz = z3; kz(2,2,1) = -0.5; kz(2,2,3) = 0.5;
%     kxx = z5; kxx(2,3,3) = 1; kxx(3,3,3) = -2; kxx(4,3,3) = 1;
%     kyy = z5; kyy(3,2,3) = 1; kyy(3,3,3) = -2; kyy(3,4,3) = 1;
%     kzz = z5; kzz(3,3,2) = 1; kzz(3,3,3) = -2; kzz(3,3,4) = 1;
%     kxy = z5; kxy(2,2,3) = 0.25; kxy(4,4,3) = 0.25; kxy(2,4,3) = -0.25; kxy(4,2,3) = -0.25;
%     kxz = z5; kxz(2,3,2) = 0.25; kxz(4,3,4) = 0.25; kxz(2,3,4) = -0.25; kxz(4,3,2) = -0.25;
%     kyz = z5; kyz(3,2,2) = 0.25; kyz(3,4,4) = 0.25; kyz(3,2,4) = -0.25; kyz(3,4,2) = -0.25;
%     u = zeros(32, 32, 32, 'single'); u(16, 16, 16) = 1;
%     o = ones(size(u), 'single'); z = zeros(size(u), 'single');
%     for k = 1:10
%       u = tensorconv3_step(u, o, z, z, o, z, o, kx, ky, kz, ...
%                            kxx, kyy, kzz, kxy, kxz, kyz, single(0.1));
%     end
%
%   See also TENSOR3_NONNEG_STEP, TENSOR3_JACOBI_STEP.

%TENSOR3_CED_FIELD The coherence-enhancing diffusion tensor field of a 3-D volume.
%   D = TENSOR3_CED_FIELD(U, SIGMA, RHO, ALPHA, C) returns the diffusion tensor field of
%   coherence-enhancing diffusion of the volume U as the 1x6 cell array {DXX, DXY, DXZ, DYY,
%   DYZ, DZZ}, in the argument order of the step functions, so that
%     v = tensor3_jacobi_step(u, D{:}, dt);
%   takes one step with it.
%   D = TENSOR3_CED_FIELD(U, SIGMA, RHO, ALPHA, C, STRUCTURE) chooses what to smooth along:
%   'plane' (the default) for sheets, layers and shells, 'line' for fibres and vessels, 'edge'
%   for edge-enhancing diffusion (smooth everywhere but across strong edges).
%   D = TENSOR3_CED_FIELD(U, SIGMA, RHO, ALPHA, C, STRUCTURE, SPACING) takes the voxel's
%   extents SPACING = [HX HY HZ] (default [1 1 1]) for voxels longer along one axis: SIGMA and
%   RHO are in these units, the gradient is taken in them, and D is the tensor of physical
%   space (its directions are those of physical space). The steps work in voxel units: hand
%   them D_ij / (h_i h_j), whose eigenvalues reach 1 / min(h)^2, so that the explicit steps
%   need a DT min(h)^2 times as small; TENSOR3_CED hands them D_ij min(h)^2 / (h_i h_j).
%   SPACING [1 1 1] gives the same bits as leaving it out.
%   [DXX, DXY, DXZ, DYY, DYZ, DZZ] = TENSOR3_CED_FIELD(...) returns the six components.
%
%   Definition (neighbours beyond the border are the nearest border voxel)
%     1. Us = G_SIGMA * U: a separable Gaussian, along axis i of standard deviation
%        s = SIGMA / h_i voxels (h_i = 1 without SPACING), taps -ceil(3 s) .. ceil(3 s),
%        weights exp(-k^2/(2 s^2)) over their sum. SIGMA = 0 leaves U as it is.
%     2. g = the central differences of Us: gx = (Us(x+1) - Us(x-1)) * (0.5/hx), likewise
%        y and z (for unit spacing: (Us(x+1) - Us(x-1))/2).
%     3. J = G_RHO * (g g'): the six products gi*gj, each smoothed by the Gaussian of RHO
%        (RHO / h_i voxels along axis i).
%     4. mu1 >= mu2 >= mu3, the eigenvalues of J, v1, v2, v3 its orthonormal eigenvectors.
%     5. kappa = (mu1-mu2)^2 + (mu1-mu3)^2 + (mu2-mu3)^2, and
%        lam = ALPHA + (1 - ALPHA) exp(-C/kappa) where kappa > 0, else ALPHA;
%        g = ALPHA + (1 - ALPHA) (1 - exp(-3.31488 / (mu1/C)^4)) where mu1 > 0, else 1.
%     6. 'plane': lambda = (ALPHA, lam, lam); 'line': lambda = (ALPHA, ALPHA, lam);
%        'edge': lambda = (g, 1, 1), with C in the part of lambda^2 (mu1 is |grad Us|^2 for
%        RHO = 0).
%     7. D = lambda1 v1 v1' + lambda2 v2 v2' + lambda3 v3 v3'.
%   An ALPHA below 2^-19 (1.9e-6) is taken as 2^-19. Every D is symmetric and positive
%   semi-definite for every ALPHA; its eigenvalues lie in [max(ALPHA, 2^-19), 1] up to rounding,
%   at most 7e-7 outside, so TENSOR3_NONNEG_STEP is stable on it for DT up to about 1/6.
%
%   Inputs
%     U          real single array of one to three dimensions (x along the first).
%     SIGMA, RHO real finite double scalars >= 0: the noise scale and the integration scale,
%                in voxels (in the units of SPACING when it is given).
%     ALPHA      real double scalar in (0, 1]: the diffusivity across the structure.
%     C          real finite double scalar > 0: the contrast of coherence at which smoothing
%                along the structure sets in; kappa is in units of the fourth power of U's
%                grey-value differences per voxel. For 'edge', the squared gradient at which
%                smoothing across an edge stops (units of the square of those differences).
%     STRUCTURE  'plane', 'line' or 'edge' (either case).
%     SPACING    real finite double vector of three values > 0: [HX HY HZ].
%
%   Outputs
%     D          1x6 cell array of single arrays of the size of U; or six such arrays.
%
%   Precision
%     The field is computed in IEEE single precision, each operation rounded on its own in a
%     fixed order, so it is the same bits on every processor path, compiler, platform and
%     thread count (the exponentials and the eigen-analysis are written from + - * / and
%     square roots alone). The eigen-analysis is in closed form: the eigenvalue that stands
%     apart from the other two, from the trigonometric solution of the characteristic cubic,
%     its eigenvector from cross products of rows of J - mu I, and one rotation in the plane
%     orthogonal to it for the other two. Single precision is enough, and twice as fast as
%     double: the Gaussian sums and differences carry rounding errors of about 1e-7 of the
%     local spread of the values (U is smoothed less a level, the median of a sample of its
%     values, so an offset such as 1000 costs no digits), and the eigenvectors are off by
%     about 1e-7 over the relative eigenvalue gap. Where the gap the result depends on is at
%     least 1% of mu1 (mu1 - mu2 for 'plane' and 'edge', mu2 - mu3 for 'line'), every
%     component is within 1e-4 of the definition evaluated in double precision, typically
%     within 1e-5, for SIGMA up to 50 voxels. Beyond that the gradients of a volume smoothed
%     nearly flat are so small against its values that their rounding shows (on 16^3 noise:
%     4.3e-5 at SIGMA 50, 1.2e-4 at 100, 8.6e-4 at 1000). Where two eigenvalues nearly
%     coincide, the eigenvector chosen may turn within their plane but leaves it by at most
%     about 5e-8 over the distance to the third (relative to mu1).
%
%   Notes
%     - NaN and Inf in U spread into the field wherever a window reads them: every component
%       of D is NaN there.
%     - Threads: a call runs on the calling thread alone unless the environment variable
%       TENSORSTEP_NUM_THREADS asks for more, e.g. setenv('TENSORSTEP_NUM_THREADS', 'auto')
%       for every core the session may use, or '8' for up to 8 threads ('' or '1': one). The
%       results are the same bits for every thread count; small volumes use fewer threads.
%     - Ctrl-C: MATLAB gives a MEX file no way to see an interrupt, so there (and with the MEX
%       build in Octave) Ctrl-C waits for the running call to end. The native Octave functions
%       notice it between planes or passes and stop within a fraction of a second, freeing
%       everything the call made, and Octave then reports the interrupt as usual.
%
%   Example
%     [x, y, z] = ndgrid(1:48);
%     u = single(sin(sqrt((x-24).^2 + (y-24).^2 + (z-24).^2) / 2) + 0.3 * randn(size(x)));
%     D = tensor3_ced_field(u, 1, 3, 0.001, 1e-4);
%     for k = 1:10
%       u = tensor3_jacobi_step(u, D{:}, 0.5);
%     end
%
%   See also TENSOR3_CED, TENSOR3_JACOBI_STEP, TENSOR3_NONNEG_STEP, TENSORCONV3_STEP.

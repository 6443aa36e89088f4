## The tests of the installed function tensor3_nonneg_step. scripts/package.sh appends them to the
## package's tensor3_nonneg_step.cc, and pkg install makes them tensor3_nonneg_step.cc-tst.

%!shared u, o, z
%! u = zeros (3, 3, 3, "single");
%! u(2, 2, 2) = 1;
%! o = ones (3, 3, 3, "single");
%! z = zeros (3, 3, 3, "single");

%!assert (exist ("tensor3_nonneg_step"), 3)

%!test
%! ## Unit isotropic field: each face neighbour of an impulse gets dt, the centre loses 6 dt.
%! v = tensor3_nonneg_step (u, o, z, z, o, z, o, 0.1);
%! e = zeros (3, 3, 3, "single");
%! e([1 3], 2, 2) = 0.1;
%! e(2, [1 3], 2) = 0.1;
%! e(2, 2, [1 3]) = 0.1;
%! ## Three units in the last place below the single nearest to 0.4.
%! e(2, 2, 2) = typecast (typecast (single (0.4), "uint32") - 3, "single");
%! assert (v, e);
%! assert (u(2, 2, 2), single (1));

%!function two_outputs (varargin)
%!  [a, b] = tensor3_nonneg_step (varargin{:});
%!endfunction

%!test
%! ## The errors: the message Octave shows and the identifier.
%! s = sparse (0.1);
%! bad = {@() tensor3_nonneg_step (u, o, z, z, o, z, o), ...
%!          "8 input variables are required.", "nargin"
%!        @() tensor3_nonneg_step (u, o, z, z, o, z, double (o), 0.1), ...
%!          "Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single", "notSingle"
%!        @() tensor3_nonneg_step (u, o, z, z, o, z, o, single (0.1)), ...
%!          "Input dt must be double", "dtNotDouble"
%!        @() tensor3_nonneg_step (u, o, z, z, o, z, o, []), ...
%!          "Input dt must not be empty", "dtEmpty"
%!        @() tensor3_nonneg_step (u, o, z, z, o, z, o, s), ...
%!          "Input dt must not be sparse", "dtSparse"
%!        @() tensor3_nonneg_step (u(:, :, 1), o, z, z, o, z, o, 0.1), ...
%!          "Image must be 3D", "not3D"
%!        @() tensor3_nonneg_step (u, o, z, z(1:2, :, :), o, z, o, 0.1), ...
%!          "Input Dxz must have the size of u", "sizeMismatch"
%!        @() two_outputs (u, o, z, z, o, z, o, 0.1), ...
%!          "Too many outputs: the step returns one volume", "nargout"};
%! tensorstep_assert_errors ("tensor3_nonneg_step", bad);

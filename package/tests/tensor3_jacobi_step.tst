## The tests of the installed function tensor3_jacobi_step. scripts/package.sh appends them to the
## package's tensor3_jacobi_step.cc, and pkg install makes them tensor3_jacobi_step.cc-tst.

%!shared u, o, z
%! u = zeros (3, 3, 3, "single");
%! u(2, 2, 2) = 1;
%! o = ones (3, 3, 3, "single");
%! z = zeros (3, 3, 3, "single");

%!assert (exist ("tensor3_jacobi_step"), 3)

%!test
%! ## Unit isotropic field: every face weight is 2 and h = dt/2; the centre is divided by
%! ## 1 + 6*2*h, each face neighbour of the impulse gets 2*h over the same denominator.
%! v = tensor3_jacobi_step (u, o, z, z, o, z, o, 0.1);
%! h = single (0.1) / 2;
%! d = 1 + h * 12;
%! e = zeros (3, 3, 3, "single");
%! e([1 3], 2, 2) = (h * 2) / d;
%! e(2, [1 3], 2) = (h * 2) / d;
%! e(2, 2, [1 3]) = (h * 2) / d;
%! e(2, 2, 2) = 1 / d;
%! assert (v, e);

%!function two_outputs (varargin)
%!  [a, b] = tensor3_jacobi_step (varargin{:});
%!endfunction

%!test
%! ## The errors: the message Octave shows and the identifier.
%! s = sparse (0.1);
%! bad = {@() tensor3_jacobi_step (u, o, z, z, o, z, o), ...
%!          "8 input variables are required.", "nargin"
%!        @() tensor3_jacobi_step (int8 (u), o, z, z, o, z, o, 0.1), ...
%!          "Inputs u,Dxx,Dxy,Dxz,Dyy,Dyz and Dzz must be single", "notSingle"
%!        @() tensor3_jacobi_step (u, o, z, z, o, z, o, int32 (1)), ...
%!          "Input dt must be double", "dtNotDouble"
%!        @() tensor3_jacobi_step (u, o, z, z, o, z, o, zeros (0, 1)), ...
%!          "Input dt must not be empty", "dtEmpty"
%!        @() tensor3_jacobi_step (u, o, z, z, o, z, o, s), ...
%!          "Input dt must not be sparse", "dtSparse"
%!        @() tensor3_jacobi_step (ones (3, 3, 3, 2, "single"), o, z, z, o, z, o, 0.1), ...
%!          "Image must be 3D", "not3D"
%!        @() tensor3_jacobi_step (u, o, z, z, o, z, ones (3, 3, 4, "single"), 0.1), ...
%!          "Input Dzz must have the size of u", "sizeMismatch"
%!        @() two_outputs (u, o, z, z, o, z, o, 0.1), ...
%!          "Too many outputs: the step returns one volume", "nargout"};
%! tensorstep_assert_errors ("tensor3_jacobi_step", bad);

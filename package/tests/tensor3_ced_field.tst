## The tests of the installed function tensor3_ced_field. scripts/package.sh appends them to the
## package's tensor3_ced_field.cc, and pkg install makes them tensor3_ced_field.cc-tst.

%!shared u
%! [x, y, z] = ndgrid (1:12, 1:10, 1:8);
%! u = single (x / 12);

%!assert (exist ("tensor3_ced_field"), 3)

%!test
%! ## A volume that varies along x alone: D = diag (alpha, lam, lam) at every voxel.
%! D = tensor3_ced_field (u, 0, 0, 0.01, 1e-6);
%! assert (iscell (D) && isequal (size (D), [1 6]));
%! assert (D{1}, 0.01 * ones (size (u), "single"));
%! for k = [2 3 5]
%!   assert (D{k}, zeros (size (u), "single"));
%! endfor
%! assert (D{4}, D{6});
%! assert (all (D{4}(:) > 0.5 & D{4}(:) <= 1));

%!test
%! ## Six outputs are the six cells; 'line' keeps alpha across the fibre, here along x.
%! D = tensor3_ced_field (u, 1, 2, 0.01, 1e-6, "line");
%! [a, b, c, d, e, f] = tensor3_ced_field (u, 1, 2, 0.01, 1e-6, "LINE");
%! assert ({a, b, c, d, e, f}, D);
%! assert (all (abs (D{1}(:) - 0.01) < 1e-5));

%!test
%! ## 'edge' smooths along the edge: D = diag (g, 1, 1), g = alpha where the gradient is far
%! ## above sqrt (C).
%! D = tensor3_ced_field (u, 0, 0, 0.01, 1e-6, "Edge");
%! assert (D{1}, 0.01 * ones (size (u), "single"), 1e-6);
%! assert (D{4}, ones (size (u), "single"));
%! assert (D{6}, ones (size (u), "single"));
%! for k = [2 3 5]
%!   assert (D{k}, zeros (size (u), "single"));
%! endfor

%!function two_outputs (varargin)
%!  [a, b] = tensor3_ced_field (varargin{:});
%!endfunction

%!test
%! ## The errors: the message Octave shows and the identifier.
%! bad = {@() tensor3_ced_field (u, 1, 2, 0.01), ...
%!          ["5 to 7 inputs are required: u, sigma, rho, alpha, C and, optionally, " ...
%!           "structure and spacing"], "nargin"
%!        @() tensor3_ced_field (double (u), 1, 2, 0.01, 1), ...
%!          "Input u must be a real single-precision array", "notRealSingle"
%!        @() tensor3_ced_field (u, -1, 2, 0.01, 1), ...
%!          "Input sigma must be a real finite double scalar >= 0", "badScale"
%!        @() tensor3_ced_field (u, 1, NaN, 0.01, 1), ...
%!          "Input rho must be a real finite double scalar >= 0", "badScale"
%!        @() tensor3_ced_field (u, 1, 2, 0, 1), ...
%!          "Input alpha must be a real double scalar in (0, 1]", "badAlpha"
%!        @() tensor3_ced_field (u, 1, 2, 0.01, 0), ...
%!          "Input C must be a real finite double scalar > 0 (and within single range)", "badC"
%!        @() tensor3_ced_field (u, 1, 2, 0.01, 1, "sheet"), ...
%!          "Input structure must be 'plane', 'line' or 'edge'", "badStructure"
%!        @() tensor3_ced_field (u, 1, 2, 0.01, 1, "plane", [1 0 1]), ...
%!          "Input spacing must be a real finite double vector of three values > 0", "badSpacing"
%!        @() two_outputs (u, 1, 2, 0.01, 1), ...
%!          "Ask for one output (a 1x6 cell array of the components) or for six: Dxx, Dxy, Dxz, Dyy, Dyz, Dzz", "nargout"};
%! tensorstep_assert_errors ("tensor3_ced_field", bad);

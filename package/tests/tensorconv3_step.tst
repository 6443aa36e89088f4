## The tests of the installed function tensorconv3_step. scripts/package.sh appends them to the
## package's tensorconv3_step.cc, and pkg install makes them tensorconv3_step.cc-tst.

%!shared u, D, K3, K5
%! u = single (reshape (1:60, 3, 4, 5));
%! D = repmat ({ones(3, 4, 5, "single")}, 1, 6);
%! K3 = repmat ({zeros(3, 3, 3, "single")}, 1, 3);
%! K5 = repmat ({zeros(5, 5, 5, "single")}, 1, 6);

%!assert (exist ("tensorconv3_step"), 3)

%!test
%! ## Zero kernels: no derivative, the volume comes back as it was.
%! assert (tensorconv3_step (u, D{:}, K3{:}, K5{:}, single (0.5)), u);

%!test
%! ## A 5x5x5 kernel for d2/dx2 that picks the voxel at offset +1 along x: the update adds
%! ## dt * Dxx * u(x+1), the last x row taking its own value (the border is replicated).
%! Kxx = zeros (5, 5, 5, "single");
%! Kxx(4, 3, 3) = 1;
%! K = K5;
%! K{1} = Kxx;
%! v = tensorconv3_step (u, D{:}, K3{:}, K{:}, single (0.5));
%! e = u + 0.5 * u([2 3 3], :, :);
%! assert (v, e);

%!function two_outputs (varargin)
%!  [a, b] = tensorconv3_step (varargin{:});
%!endfunction

%!test
%! ## The errors: the message Octave shows and the identifier.
%! bad = {@() tensorconv3_step (u, D{:}, K3{:}, K5{:}), ...
%!          ["17 inputs are required: u, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz, " ...
%!           "Kx, Ky, Kz, Kxx, Kyy, Kzz, Kxy, Kxz, Kyz, dt"], "nargin"
%!        @() tensorconv3_step (u, D{:}, K3{:}, K5{:}, 0.5), ...
%!          "Input dt must be a real single-precision array", "notRealSingle"
%!        @() tensorconv3_step (complex (u), D{:}, K3{:}, K5{:}, single (0.5)), ...
%!          "Input u must be a real single-precision array", "notRealSingle"
%!        @() tensorconv3_step (u, D{1:5}, u(:, :, 1), K3{:}, K5{:}, single (0.5)), ...
%!          "Input Dzz must have at least as many elements as u", "tooFewElements"
%!        @() tensorconv3_step (u, D{:}, K3{1:2}, K5{1}, K5{:}, single (0.5)), ...
%!          "Input Kz must have 27 elements (a 3x3x3 kernel)", "kernelSize"
%!        @() tensorconv3_step (u, D{:}, K3{:}, K5{:}, single ([])), ...
%!          "Input dt must not be empty", "dtEmpty"
%!        @() two_outputs (u, D{:}, K3{:}, K5{:}, single (0.5)), ...
%!          "Too many outputs: tensorconv3_step returns one volume", "nargout"};
%! tensorstep_assert_errors ("tensorconv3_step", bad);

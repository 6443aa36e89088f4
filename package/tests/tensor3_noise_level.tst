## The tests of the installed function tensor3_noise_level. scripts/package.sh appends them to the
## package's tensor3_noise_level.cc, and pkg install makes them tensor3_noise_level.cc-tst.

%!assert (exist ("tensor3_noise_level"), 3)

%!test
%! ## White noise of standard deviation 0.1 on a smooth ramp reads about 0.1; a plane of it too.
%! randn ("state", 3);
%! [x, y, z] = ndgrid (1:40, 1:40, 1:40);
%! u = single (x / 40 + 0.1 * randn (size (x)));
%! s = tensor3_noise_level (u);
%! assert (class (s), "single");
%! assert (abs (s - 0.1) < 0.005);
%! assert (abs (tensor3_noise_level (u(:, :, 7)) - 0.1) < 0.01);
%! assert (tensor3_noise_level (single (x + 2 * y - z)), single (0));
%! ## Noise alone has a structure ratio of about 1, and the spread of the noise.
%! [s, ratio, spread] = tensor3_noise_level (single (0.1 * randn (size (x))));
%! assert (abs (ratio - 1) < 0.15 && abs (spread - 0.1) < 0.005);

%!function four_outputs (varargin)
%!  [a, b, c, d] = tensor3_noise_level (varargin{:});
%!endfunction

%!test
%! ## The errors: the message Octave shows and the identifier.
%! bad = {@() tensor3_noise_level (), "One input is required: u", "nargin"
%!        @() tensor3_noise_level (rand (4)), ...
%!          "Input u must be a real single-precision array", "notRealSingle"
%!        @() tensor3_noise_level (ones (2, 2, 2, 2, "single")), ...
%!          "Input u must have at most three dimensions", "not3D"
%!        @() four_outputs (single (1)), ...
%!          "Too many outputs: the noise level, the structure ratio and the spread", "nargout"};
%! tensorstep_assert_errors ("tensor3_noise_level", bad);

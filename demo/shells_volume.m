function clean = shells_volume(n)
%SHELLS_VOLUME The synthetic volume of shells and stripes at N^3, single in [0, 1]: concentric
%   spherical shells in one half, oblique planar stripes in the other, both of period 12.
c = single(1:n) - single(n + 1) / 2;
[x, y, z] = ndgrid(c, c, c);
period = 12;
clean = 0.5 + 0.5 * cos(2 * pi * sqrt(x .^ 2 + y .^ 2 + z .^ 2) / period);
normal = [0.8 0.45 0.4] / norm([0.8 0.45 0.4]);
stripes = 0.5 + 0.5 * cos(2 * pi * (normal(1) * x + normal(2) * y + normal(3) * z) / period);
clean(x > 0) = stripes(x > 0);
end

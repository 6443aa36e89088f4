function s = noise_level_array(u)
%NOISE_LEVEL_ARRAY The noise estimate of tensor3_noise_level as array code, in double.
%   The median of |L| over the voxels whose neighbours all exist, L the sum of the second
%   differences along the extents of at least 3, divided by 0.6744897501960817 and by the
%   standard deviation of L for white noise of unit variance (sqrt(42) in 3-D).
u = double(u);
sz = size(u);
sz(end + 1:3) = 1;
L = 0;
d = 0;
inner = {2:sz(1) - 1, 2:sz(2) - 1, 2:sz(3) - 1};
for a = 1:3
    if sz(a) < 3
        inner{a} = 1:sz(a);
    end
end
for a = 1:3
    if sz(a) < 3
        continue;
    end
    d = d + 1;
    lo = inner;
    hi = inner;
    lo{a} = inner{a} - 1;
    hi{a} = inner{a} + 1;
    L = L + u(lo{:}) + u(hi{:}) - 2 * u(inner{:});
end
L = abs(L(:));
L = L(isfinite(L));
if d == 0 || isempty(L)
    s = 0;
    return;
end
L = sort(L);
m = L(floor((numel(L) + 1) / 2));
s = m / 0.6744897501960817 / sqrt(2 * d + 4 * d ^ 2);
end

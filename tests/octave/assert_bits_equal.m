function assert_bits_equal(actual, expected, what)
%ASSERT_BITS_EQUAL Fails unless ACTUAL and EXPECTED are single arrays of the same size whose
%   elements have the same bits. Two NaNs count as equal whatever their sign and payload.
%   WHAT names the compared quantity in the failure message.
if nargin < 3
    what = 'value';
end
if ~isa(actual, 'single') || ~isa(expected, 'single')
    error('%s: class %s, expected single', what, class(actual));
end
if ~isequal(size(actual), size(expected))
    error('%s: size [%s], expected [%s]', what, num2str(size(actual)), num2str(size(expected)));
end
a = typecast(actual(:), 'uint32');
e = typecast(expected(:), 'uint32');
same = a == e | (isnan(actual(:)) & isnan(expected(:)));
if ~all(same)
    bad = find(~same, 1);
    error('%s: %d of %d elements differ; first at linear index %d: %.9g (0x%08x), expected %.9g (0x%08x)', ...
          what, sum(~same), numel(same), bad, actual(bad), a(bad), expected(bad), e(bad));
end
end

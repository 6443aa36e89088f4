function same = same_bits(a, b)
%SAME_BITS True when A and B have the same class, size and bits, cell by cell.
%   Any two NaNs count as equal, whatever their payload; complex values never match.
if iscell(a)
    same = iscell(b) && isequal(size(a), size(b)) && all(cellfun(@same_bits, a, b));
    return;
end
same = strcmp(class(a), class(b)) && isequal(size(a), size(b)) && isreal(a) && isreal(b);
if same && isfloat(a)
    bits = 'uint64';
    if isa(a, 'single')
        bits = 'uint32';
    end
    nan = isnan(a(:)) & isnan(b(:));
    same = all(nan | typecast(a(:), bits) == typecast(b(:), bits));
elseif same
    same = isequal(a, b);
end
end


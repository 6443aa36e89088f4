function D = tensor_field(sz, dxx, dxy, dxz, dyy, dyz, dzz)
%TENSOR_FIELD Constant tensor field of extents SZ as the cell {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz} of
%   single arrays, in the plug-ins' input order.
values = {dxx, dxy, dxz, dyy, dyz, dzz};
D = cell(1, 6);
for k = 1:6
    D{k} = values{k} * ones(sz, 'single');
end
end

function cases = read_cases(file)
%READ_CASES Reads the shared case file tests/cases/cases.bin.
%   CASES = READ_CASES(FILE) returns one struct per case with the fields name (the function),
%   args (its inputs in call order) and expected (a cell of the outputs of the plain reference:
%   one volume for a step, the six components for tensor3_ced_field). The format is given in
%   tests/cases/case_file.h; values are read as bits, so NaN payloads, signed zeros and
%   subnormal values arrive as written.
names = {'tensorconv3_step', 'tensor3_nonneg_step', 'tensor3_jacobi_step', 'tensor3_ced_field'};
words = {'plane', 'line', 'edge'};
fid = fopen(file, 'r', 'ieee-le');
if fid < 0
    error('read_cases:open', 'cannot read %s', file);
end
closer = onCleanup(@() fclose(fid));
if ~strcmp(fread(fid, [1 8], 'char=>char'), 'TSCASES2')
    error('read_cases:format', '%s is not a case file', file);
end
n = fread(fid, 1, 'uint32');
cases = struct('name', cell(1, n), 'args', [], 'expected', []);
for k = 1:n
    head = fread(fid, 4, 'uint8');
    ext = fread(fid, [1 3], 'int32');
    count = prod(ext);
    vol = @() reshape(typecast(fread(fid, count, 'uint32=>uint32'), 'single'), ext);
    cases(k).name = names{head(1) + 1};
    if head(1) == 3
        scalars = num2cell(fread(fid, [1 4], 'double'));
        cases(k).args = [{vol()}, scalars, words(head(2) + 1)];
        cases(k).expected = arrayfun(@(c) vol(), 1:6, 'UniformOutput', false);
        continue;
    end
    dt_bits = fread(fid, [1 2], 'uint32=>uint32');
    args = cell(1, 7);
    for a = 1:7
        args{a} = vol();
    end
    if head(1) == 0
        for a = 1:9
            e = 3 + 2 * (a > 3);
            args{end + 1} = reshape(typecast(fread(fid, e^3, 'uint32=>uint32'), 'single'), ...
                                    [e e e]);
        end
        args{end + 1} = typecast(dt_bits(1), 'single');
    else
        args{end + 1} = typecast(dt_bits, 'double');
    end
    cases(k).args = args;
    cases(k).expected = {vol()};
end
if ~isempty(fread(fid, 1, 'uint8'))
    error('read_cases:format', '%s: trailing bytes', file);
end
end

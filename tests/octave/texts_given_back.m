function nfailed = texts_given_back()
%TEXTS_GIVEN_BACK Calls tensor3_ced_field 10,000 times with a text argument, memory held flat.
%   NFAILED = TEXTS_GIVEN_BACK() takes the tensor3_ced_field on the path (MEX file or native
%   function) and passes it the structure word, accepted and refused, 10,000 times each after a
%   warm-up of the same calls; the process's resident memory may grow by 512 KiB at most (a
%   call that kept the 200 bytes or so of its text would grow it by a few MiB). Prints one line
%   and returns 1 when memory grew, else 0.
u = single(rand(2, 2, 2));
calls(u, 2000);
before = resident_bytes();
calls(u, 10000);
growth = resident_bytes() - before;
nfailed = growth > 512 * 1024;
verdicts = {'PASS', 'FAIL'};
fprintf('%s tensor3_ced_field: 20000 calls with a text argument, memory grew %d KiB\n', ...
        verdicts{nfailed + 1}, round(growth / 1024));
end

function calls(u, n)
for i = 1:n
    tensor3_ced_field(u, 0, 0, 0.5, 1, 'plane');
    try
        tensor3_ced_field(u, 0, 0, 0.5, 1, 'sheet');
    catch
    end
end
end

function b = resident_bytes()
pages = sscanf(fileread('/proc/self/statm'), '%d %d');
b = pages(2) * 4096;
end

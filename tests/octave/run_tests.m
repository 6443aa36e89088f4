function nfailed = run_tests(varargin)
%RUN_TESTS Runs the test functions of the named test files and reports each one.
%   NFAILED = RUN_TESTS('test_a', 'test_b', ...) calls each file, which returns a cell array of
%   handles to its test functions, runs every test, prints PASS or FAIL with the reason, and
%   closes with the line 'N passed, N failed'. NFAILED is the number of failed tests.
npassed = 0;
nfailed = 0;
for f = 1:numel(varargin)
    tests = feval(varargin{f});
    for t = 1:numel(tests)
        % A handle bound to arguments, @() name(args), is reported by the name it calls.
        name = [varargin{f} '/' regexprep(func2str(tests{t}), '^@\(\)\s*(\w+).*$', '$1')];
        try
            tests{t}();
            npassed = npassed + 1;
            fprintf('PASS %s\n', name);
        catch err
            nfailed = nfailed + 1;
            fprintf('FAIL %s\n  %s\n', name, strrep(err.message, sprintf('\n'), sprintf('\n  ')));
        end
    end
end
fprintf('%d passed, %d failed\n', npassed, nfailed);
end

function tensorstep_assert_errors(name, bad)
%TENSORSTEP_ASSERT_ERRORS Asserts that each call of a table fails with its message and identifier.
%   TENSORSTEP_ASSERT_ERRORS(NAME, BAD) calls BAD{K, 1}() for every row K of the cell array BAD
%   and raises an error naming the row unless the call fails with the message
%   [NAME ': ' BAD{K, 2}] (Octave puts the function's name before the text) and the identifier
%   ['tensorstep:' NAME ':' BAD{K, 3}]. The package's tests check their tables of errors with it:
%
%     bad = {@() tensor3_nonneg_step(u), '8 input variables are required.', 'nargin'};
%     tensorstep_assert_errors('tensor3_nonneg_step', bad)
for k = 1:size(bad, 1)
    message = 'no error';
    identifier = '';
    try
        bad{k, 1}();
    catch err
        message = err.message;
        identifier = err.identifier;
    end
    want = [name ': ' bad{k, 2}];
    if ~strcmp(message, want)
        error('tensorstep_assert_errors: row %d: "%s", expected "%s"', k, message, want);
    end
    want = ['tensorstep:' name ':' bad{k, 3}];
    if ~strcmp(identifier, want)
        error('tensorstep_assert_errors: row %d: identifier "%s", expected "%s"', k, ...
              identifier, want);
    end
end
end

%!error <row 1: "no error"> tensorstep_assert_errors ("f", {@() 1, "text", "id"})
%!error <row 2: "f: other"> ...
%! tensorstep_assert_errors ("f", {@() error ("tensorstep:f:id", "f: text"), "text", "id"
%!                                 @() error ("tensorstep:f:id", "f: other"), "text", "id"})
%!error <identifier "tensorstep:f:other"> ...
%! tensorstep_assert_errors ("f", {@() error ("tensorstep:f:other", "f: text"), "text", "id"})
%!test
%! tensorstep_assert_errors ("f", {@() error ("tensorstep:f:id", "f: text"), "text", "id"});

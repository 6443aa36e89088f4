function assert_error(fn, plugin, message, mnemonic)
%ASSERT_ERROR Fails unless calling FN raises the error MESSAGE of the plug-in PLUGIN.
%   Octave puts the plug-in's name before the text ('name: text'); MATLAB shows the text alone.
%   With MNEMONIC, the error's identifier must also be tensorstep:PLUGIN:MNEMONIC.
if exist('OCTAVE_VERSION', 'builtin')
    expected = [plugin ': ' message];
else
    expected = message;
end
try
    fn();
catch err
    if ~strcmp(err.message, expected)
        error('error "%s", expected "%s"', err.message, expected);
    end
    if nargin > 3 && ~strcmp(err.identifier, ['tensorstep:' plugin ':' mnemonic])
        error('identifier "%s", expected "tensorstep:%s:%s"', err.identifier, plugin, mnemonic);
    end
    return;
end
error('no error, expected "%s"', expected);
end

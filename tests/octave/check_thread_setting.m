function check_thread_setting(call, plugin)
%CHECK_THREAD_SETTING Checks that the plug-in PLUGIN reads TENSORSTEP_NUM_THREADS at each call
%   in the host: CALL, a handle that makes a good call and returns its output, fails with the
%   identifier tensorstep:PLUGIN:threads while the variable names no thread count, and gives the
%   bits of one thread with auto and with 3. The variable is restored afterwards.
name = 'TENSORSTEP_NUM_THREADS';
old = getenv(name);
restore = onCleanup(@() restore_variable(name, old));
unsetenv(name);
want = call();
setenv(name, 'three');
assert_error(call, plugin, ['TENSORSTEP_NUM_THREADS must be empty, a whole number of at ' ...
             'least 1, or auto (it is "three")'], 'threads');
for value = {'auto', '3', ''}
    setenv(name, value{1});
    assert_bits_equal(call(), want, sprintf('output with %s="%s"', name, value{1}));
end
end

function restore_variable(name, old)
% An empty value and an unset variable both mean one thread.
if isempty(old)
    unsetenv(name);
else
    setenv(name, old);
end
end

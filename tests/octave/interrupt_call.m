% interrupt_call (delay, fn, arg1, arg2, ...): calls fn(arg1, ...) with a SIGINT sent to this
% Octave process DELAY seconds later by a process of its own, which notes when it sent it. The
% interrupt ends the call and the command line that called this; interrupt_report, on the next
% line, then tells how long the prompt took to come back and how much memory the call left.
function interrupt_call (delay, fn, varargin)
  global interrupt_state
  interrupt_state = struct ("rss_inputs", resident_bytes (), "finished", false, ...
                            "stamp", [tempname() ".sent"]);
  system (sprintf ("(sleep %g; date +%%s.%%N > '%s'; kill -INT %d) >/dev/null 2>&1 &", ...
                   delay, interrupt_state.stamp, getpid ()));
  v = fn (varargin{:});
  interrupt_state.finished = true;
endfunction

function b = resident_bytes ()
  f = fopen ("/proc/self/statm");
  pages = fscanf (f, "%d", 2);
  fclose (f);
  b = pages(2) * 4096;
endfunction

% [delay, left] = interrupt_report (): after interrupt_call was interrupted, the seconds from the
% signal to this line (the prompt coming back) and the bytes resident beyond what the process
% held when the call began (the call's outputs and working memory, if they were not freed).
% delay is Inf when the call ran to its end.
function [delay, left] = interrupt_report ()
  now_s = time ();
  global interrupt_state
  f = fopen ("/proc/self/statm");
  pages = fscanf (f, "%d", 2);
  fclose (f);
  left = pages(2) * 4096 - interrupt_state.rss_inputs;
  f = fopen (interrupt_state.stamp);
  sent = fscanf (f, "%f", 1);
  fclose (f);
  unlink (interrupt_state.stamp);
  delay = now_s - sent;
  if (interrupt_state.finished)
    delay = Inf;
  endif
endfunction

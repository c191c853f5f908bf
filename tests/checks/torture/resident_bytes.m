% The resident memory of this Octave process, for the leak probes.
function bytes = resident_bytes()
  status = fileread("/proc/self/status");
  kib = regexp(status, "VmRSS:\\s*(\\d+)", "tokens", "once");
  bytes = str2double(kib{1}) * 1024;
end

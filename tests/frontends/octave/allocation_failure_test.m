function allocation_failure_test(plugin)
% Run under a small address-space limit (ulimit -v, see CMakeLists.txt): a
% call whose engine arrays cannot be allocated under the limit must end in an
% ordinary Octave error, free the sample buffers it had made, and leave the
% session able to compute a correct small result. Any failed check raises an
% error.

  limit = address_space_limit();
  assert(limit < 4 * 2^30, "needs an address-space limit of a few hundred MiB, not %g bytes", limit);

  % 2^29 + 1 bins: 2 GiB per engine array, far beyond the limit, but a
  % window the engines accept. Never touched: the allocation itself fails.
  window = 2^28;
  % 16 MiB per single-precision buffer: leaking them would use up the limit.
  samples = mod(1:2^22, 251);
  switch plugin
    case "Velloric"
      huge = @() Velloric(1, window, window, samples, samples, 0);
      small = @() Velloric(2, 1, 6, 1:6, 1:6, 0);
      expected = [1 1 1; 2 3 2; 2 3 2];
    case "Ostrand"
      huge = @() Ostrand(window, window, samples, samples, 0);
      small = @() Ostrand(2, 5, 1:5, 1:5, 0);
      expected = [26 40 55 40 26];
    otherwise
      error("unknown plug-in %s", plugin);
  end

  % The first call loads the plug-in and lets the allocator settle; from then
  % on failed calls must not grow the address space.
  for k = 0:20
    if k == 1
      before = virtual_size();
    end
    try
      evalc("huge();");
      message = "";
    catch err
      message = err.message;
    end
    assert(! isempty(strfind(message, "out of memory")), ...
           "%s with a window of %d: expected an out-of-memory error, got \"%s\"", plugin, window, message);
  end
  grown = virtual_size() - before;
  assert(grown < 64 * 2^20, "%s: address space grew by %.0f MiB over the failed calls", plugin, grown / 2^20);

  evalc("R = small();");
  assert(isequal(R, expected), "%s after the failures: %s", plugin, mat2str(R));
  printf("%s: allocation failure is an Octave error; buffers freed, session fine\n", plugin);
end

function bytes = virtual_size()
  status = fileread("/proc/self/status");
  kib = regexp(status, "VmSize:\\s*(\\d+)", "tokens", "once");
  bytes = str2double(kib{1}) * 1024;
end

function bytes = address_space_limit()
  limits = fileread("/proc/self/limits");
  soft = regexp(limits, "Max address space\\s+(\\S+)", "tokens", "once");
  bytes = str2double(soft{1});   % "unlimited" gives NaN, which fails the check
end

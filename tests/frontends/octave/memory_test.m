function memory_test()
% Memory checks in the host: calls the machine cannot back fail with
% correlograms:outOfMemory naming the argument that makes them large, before
% anything is converted (CORRELOGRAM_AVAILABLE_MEMORY stands in for the
% machine's memory), and calls that run hold no more at their peak than
% their estimate, read from the refusal of the same call.
  a = randn(1, 1000);
  b = randn(1, 1000);
  X = randn(3, 1000);
  wide = zeros(2, 10^7, "single");   % 76 MiB once read as doubles
  refusals = {
    "16G", @() Velloric(25, 5e8, 1e9, a, b, 0),                  "CorrelationWindow = 500000000";
    "16G", @() Ostrand(5e8, 1e9, a, b, 3),                       "CorrelationWindow = 500000000";
    "16G", @() VelloricPairs(25, 1e9, 1e9, X, [], 0),            "CorrelationWindow = 1000000000";
    "16G", @() OstrandPairs(1e9, 1e9, X, [], 3),                 "CorrelationWindow = 1000000000";
    "16G", @() VelloricPairs(25, 1e9, 1e9, X, [], 0, 'Precision', 'double'), ...
           "CorrelationWindow = 1000000000";
    "64M", @() OstrandPairs(10, 100, wide, [], 3, 'Precision', 'double'), "Signals (argument 3)";
    "64M", @() Velloric(25, 80, 1000, wide(1, :), wide(2, :), 0), "SamplesA and SamplesB";
    "64M", @() VelloricSignificance(25, 50, 100, a, b, 0, 'Surrogates', 1e6), "Surrogates = 1000000";
    "64M", @() OstrandSignificance(50, 100, a, b, 3, 'Surrogates', 1e6), "Surrogates = 1000000";
  };
  for k = 1:rows(refusals)
    [available, call, argument] = refusals{k, :};
    setenv("CORRELOGRAM_AVAILABLE_MEMORY", available);
    [identifier, message, printed] = outcome(call);
    assert(strcmp(identifier, "correlograms:outOfMemory"), "%s: raised '%s': %s", ...
           func2str(call), identifier, message);
    assert(! isempty(strfind(message, ["out of memory for " argument ": the call would hold"])), ...
           "%s: %s", func2str(call), message);
    % Refused before anything is read: no parameter lines are printed.
    assert(isempty(strfind(printed, "Samples for the")), "%s printed %s", func2str(call), printed);
  end
  unsetenv("CORRELOGRAM_AVAILABLE_MEMORY");

  % Shapes large beside the 16 MiB allowed over the estimate: results and
  % engines of 4 * 10^7 lags, with the host's copy of the results on the
  % way out; one long trial, and its pieces shared out on four threads; and
  % double-precision engines of 10^7 lags each.
  long = randn(2, 2 * 10^6);
  longA = long(1, :);   % made here: an index in the call would copy in it
  longB = long(2, :);
  runs = {
    @() Velloric(25, 2e7, 2e7, a, b, 0);
    @() Ostrand(2e7, 2e7, a, b, 3);
    @() Velloric(25, 80, 1e6, longA, longB, 0);
    @() VelloricPairs(25, 80, 1e6, long, [], 0, 4);
    @() OstrandPairs(5e6, 5e6, X, [], 3, 'Threads', 2, 'Precision', 'double');
  };
  for k = 1:rows(runs)
    call = runs{k};
    setenv("CORRELOGRAM_AVAILABLE_MEMORY", "1");
    [~, message] = outcome(call);
    unsetenv("CORRELOGRAM_AVAILABLE_MEMORY");
    estimate = estimate_in(message);
    if ! reset_peak()
      printf("skipped: the peak resident memory cannot be reset here\n");
      return;
    end
    before = status_bytes("VmRSS");
    evalc("R = call();");
    growth = status_bytes("VmHWM") - before;
    clear R;
    printf("%-60s peak +%7.1f MiB, estimate %7.1f MiB\n", func2str(call), growth / 2^20, ...
           estimate / 2^20);
    assert(growth <= estimate + 16 * 2^20, "%s: peak grew by %.1f MiB: %s", func2str(call), ...
           growth / 2^20, message);
    assert(growth + 16 * 2^20 >= estimate / 2, "%s: estimate far beyond the peak: %s", ...
           func2str(call), message);
  end
end

function [identifier, message, printed] = outcome(call)
  identifier = "";
  message = "";
  printed = "";
  try
    printed = evalc("R = call();");
  catch err
    identifier = err.identifier;
    message = err.message;
  end
end

function bytes = estimate_in(message)
  found = regexp(message, "would hold ([\\d.]+) (MiB|GiB) at its peak", "tokens", "once");
  assert(! isempty(found), "no estimate in: %s", message);
  bytes = str2double(found{1}) * (2^20 * strcmp(found{2}, "MiB") + 2^30 * strcmp(found{2}, "GiB"));
end

function done = reset_peak()
  [fid, ~] = fopen("/proc/self/clear_refs", "w");
  done = fid >= 0 && fprintf(fid, "5") == 1;
  if fid >= 0
    done = fclose(fid) == 0 && done;
  end
end

function bytes = status_bytes(field)
  status = fileread("/proc/self/status");
  kib = regexp(status, [field ":\\s*(\\d+)"], "tokens", "once");
  bytes = str2double(kib{1}) * 1024;
end

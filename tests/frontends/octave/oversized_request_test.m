function oversized_request_test()
% Requests the machine cannot back, without any address-space limit: the
% plug-ins must fail them as an ordinary out-of-memory error before touching
% the memory (with overcommit the allocation itself would succeed and the
% session be killed on first use), and the session must go on working.
  available = available_bytes();
  largest = 1073741823;  % the largest window either plug-in accepts
  engine_bytes = (2 * largest + 1) * 12;  % three 4-byte values per bin
  if available == 0 || engine_bytes <= 0.75 * available
    printf("skipped: %.1f GiB available, enough to back the largest window\n", ...
           available / 2^30);
    return;
  end
  a = randn(1, 100);
  b = randn(1, 100);
  calls = {sprintf("Ostrand(%d, %d, a, b, 3)", largest, largest), ...
           sprintf("Velloric(1, %d, %d, a, b, 0)", largest, largest), ...
           sprintf("Velloric(1, %d, %d, a, b, 1)", largest, largest)};
  for k = 1:numel(calls)
    failed = false;
    try
      evalc(["R = " calls{k} ";"]);
    catch err
      failed = true;
      assert(! isempty(strfind(err.message, "out of memory")), "%s: %s", calls{k}, err.message);
    end
    assert(failed, "%s returned a result", calls{k});
  end
  evalc("R = Velloric(2, 1, 6, 1:6, 1:6, 0);");
  assert(isequal(R, [1 1 1; 2 3 2; 2 3 2]), "after the failures: %s", mat2str(R));
  evalc("C = Ostrand(2, 5, 1:5, 1:5, 0);");
  assert(isequal(C, [26 40 55 40 26]), "after the failures: %s", mat2str(C));
end

% Free and reclaimable memory plus free swap, as the plug-ins count it.
function bytes = available_bytes()
  bytes = 0;
  [fid, msg] = fopen("/proc/meminfo", "r");
  if fid < 0
    return;
  end
  text = fread(fid, Inf, "char=>char")';
  fclose(fid);
  for field = {"MemAvailable", "SwapFree"}
    value = regexp(text, [field{1} ":\\s*(\\d+) kB"], "tokens", "once");
    if ! isempty(value)
      bytes += str2double(value{1}) * 1024;
    end
  end
end

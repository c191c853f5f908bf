function pairs_torture_test(calls, seed)
% One Octave session calls VelloricPairs and OstrandPairs `calls` times
% (default 1500) with random argument lists, valid and not: wrong argument
% and result counts, refused and converted classes of every argument,
% recordings of every shape, Pairs of any class, shape and values, [] and the
% other empty arrays, thread counts valid and not. For every call the errors
% it may raise are worked out from the arguments alone. A call that must
% succeed prints nothing and its every row is compared, to the bit, with the
% single-pair plug-in (Velloric, Ostrand) on the same two channels; a call
% that must fail raises an error whose identifier fits a refused argument
% and whose message names it, and stores nothing. Then the leak probes
% repeat calls with a large recording or a large Pairs on every path that
% allocates: successes, refused Pairs, and requests beyond the machine's
% memory, and check that resident memory stays flat. Any failed check raises
% an error; the last lines say what was done.

  if nargin < 1
    calls = 1500;
  end
  if nargin < 2
    seed = 20261220;
  end
  rand("state", seed);
  randn("state", seed);
  plugins = {velloric_pairs_layout(), ostrand_pairs_layout()};

  % The first calls load the plug-ins and let Octave's allocator settle.
  warm_up = min(200, floor(calls / 4));
  tally = struct("result", 0, "rows", 0, "usage", 0, "badParameter", 0, "badSignals", 0, ...
                 "badPairs", 0, "badThreads", 0);
  for k = 1:calls
    if k == warm_up + 1
      rss_after_warm_up = resident_bytes();
    end
    layout = plugins{randi(2)};
    [args, results] = random_call(layout);
    [outcome, compared] = run_and_check(layout, args, results, sprintf("call %d", k));
    tally.(outcome) += 1;
    tally.rows += compared;
  end
  rss_growth = resident_bytes() - rss_after_warm_up;
  % As in torture_test: a bound for gross leaks only; the probes below
  % measure the paths that allocate.
  assert(rss_growth < 8 * 2^20, "resident memory grew by %.1f MiB over %d random calls", ...
         rss_growth / 2^20, calls - warm_up);

  probes = leak_probes();

  printf(["pairs torture: %d random calls (%d results, %d rows compared to the bit with " ...
          "single-pair calls; errors: %d usage, %d badParameter, %d badSignals, %d badPairs, " ...
          "%d badThreads); RSS after %d warm-up calls %.1f MiB, grew %+.2f MiB\n"], calls, ...
         tally.result, tally.rows, tally.usage, tally.badParameter, tally.badSignals, ...
         tally.badPairs, tally.badThreads, warm_up, rss_after_warm_up / 2^20, rss_growth / 2^20);
  printf("%s\n", probes{:});
end

% ---- what each plug-in reads --------------------------------------------------

function layout = velloric_pairs_layout()
  layout.name = "VelloricPairs";
  layout.names = {"ScaleSegmentSize", "CorrelationWindow", "TrialLength", "Signals", "Pairs", ...
                  "UseFisherZTransform", "Threads"};
  layout.results = 3;
  layout.signals = 4;
  layout.pairs = 5;
  layout.mode = 6;
  layout.modes = [0 1];
  layout.window = @(p) p(2);
  layout.trial = @(p) p(3);
  % Arguments 1 ... 3 and the flag: the positions refused, given the values
  % read ([] where a value is no whole number).
  layout.refused = @velloric_parameter_refusals;
  layout.single = @(p, a, b, mode) Velloric(p(1), p(2), p(3), a, b, mode);
end

function layout = ostrand_pairs_layout()
  layout.name = "OstrandPairs";
  layout.names = {"CorrelationWindow", "TrialLength", "Signals", "Pairs", "NormalizeFlag", ...
                  "Threads"};
  layout.results = 1;
  layout.signals = 3;
  layout.pairs = 4;
  layout.mode = 5;
  layout.modes = 0:3;
  layout.window = @(p) p(1);
  layout.trial = @(p) p(2);
  layout.refused = @ostrand_parameter_refusals;
  layout.single = @(p, a, b, mode) Ostrand(p(1), p(2), a, b, mode);
end

% 1 <= S <= T, 1 <= W <= T with 2W+1 bins countable in 32 bits, T within 32
% bits; the flag 0 or 1.
function bad = velloric_parameter_refusals(v)
  [S, W, T, F] = v{:};
  bad = [];
  if isempty(T) || T < 1 || T > 2^31 - 1
    bad(end + 1) = 3;
  end
  if isempty(S) || S < 1 || S > 2^31 - 1 || (! isempty(T) && S > T)
    bad(end + 1) = 1;
  end
  if isempty(W) || W < 1 || W >= 2^30 || (! isempty(T) && W > T)
    bad(end + 1) = 2;
  end
  if isempty(F) || ! any(F == [0 1])
    bad(end + 1) = 6;
  end
end

function bad = ostrand_parameter_refusals(v)
  [W, T, mode] = v{:};
  bad = [];
  if isempty(T) || T < 1 || T > 2^31 - 1
    bad(end + 1) = 2;
  end
  if isempty(W) || W < 1 || W >= 2^30 || (! isempty(T) && W > T)
    bad(end + 1) = 1;
  end
  if isempty(mode) || ! any(mode == 0:3)
    bad(end + 1) = 5;
  end
end

% ---- random argument lists ----------------------------------------------------

function [args, results] = random_call(layout)
  results = [layout.results * ones(1, 6), 0:layout.results + 1](randi(layout.results + 8));
  count = numel(layout.names);
  if rand() < 0.06
    counts = setdiff(0:9, [count - 1, count]);   % a wrong argument count
    args = num2cell(randi(5, 1, counts(randi(numel(counts)))));
    return;
  end
  T = [randi(24), randi(24), randi(24), 64, 100, 2^31 - 1](randi(6));
  W = randi(min(T, 8));
  if strcmp(layout.name, "VelloricPairs")
    parameters = {randi(T), W, T};
  else
    parameters = {W, T};
  end
  if rand() < 0.25
    k = randi(numel(parameters));
    parameters{k} = odd_parameter(T);
  end
  C = [0 1 2 2 3 3 4 5 6 8](randi(10));
  signals = random_signals(C, T);
  args = [parameters, {signals, random_pairs(C), random_mode(layout)}];
  if rand() < 0.6
    args{end + 1} = random_threads();
  end
end

function value = odd_parameter(T)
  choices = {0, -1, -T, T + 1, 1.5, -0.5, NaN, Inf, -Inf, 1e10, 2^30, 2^31, -2^31 - 1, 1e300, ...
             int32(min(T, 5)), single(min(T, 2)), true, uint8(1), "a", [2 3], [], {2}, 2 + 1i, ...
             sparse(2), struct("a", 1), @sin};
  value = choices{randi(numel(choices))};
end

function value = random_mode(layout)
  if rand() < 0.8
    value = layout.modes(randi(numel(layout.modes)));
    value = {value, value, value, int8(value), single(value), logical(value > 0)}{randi(6)};
  else
    choices = {2, 4, -1, 0.5, NaN, Inf, "1", [], [0 1], {1}, 1i, sparse(1)};
    value = choices{randi(numel(choices))};
  end
end

function value = random_threads()
  if rand() < 0.8
    value = {0, 1, 2, 3, int32(2), single(3), true}{randi(7)};
  else
    choices = {-1, 1025, 1.5, NaN, Inf, -0.5, 2^31, {1}, "2", [1 2], [], 2i, sparse(2)};
    value = choices{randi(numel(choices))};
  end
end

% C channels of mostly a few trials each, in one of several styles, of a
% converted class, sometimes refused.
function X = random_signals(C, T)
  N = min([randi(64), min(T, 40) * randi(4), min(T, 40) * randi(3) + 1, 0, randi(8)](randi(5)), 160);
  switch randi(6)
    case 1
      X = randn(C, N);
    case 2
      X = randi([-8 8], C, N);
    case 3
      X = (1:C)' * (1:N) * [1 -0.5 3](randi(3));
    case 4
      X = repmat([0 1 -2.5](randi(3)), C, N);
    case 5
      % Each channel the one before it shifted: correlations near 1 and -1.
      base = randn(1, N + 3 * C);
      X = zeros(C, N);
      for c = 1:C
        X(c, :) = base(3 * (c - 1) + (1:N));
      end
    otherwise
      X = randn(C, N) .* 10 .^ randi([-30 30], C, N);
  end
  if C * N > 0 && rand() < 0.25
    specials = [NaN Inf -Inf 1e300 -0 1e-320 3.4e38 2^31];
    X(randi(C * N, 1, randi(3))) = specials(randi(numel(specials)));
  end
  switch randi(14)
    case 1
      X = single(X);
    case 2
      X = int16(X);
    case 3
      X = uint8(abs(X));
    case 4
      X = logical(X != 0 & ! isnan(X));
    case 5
      X = int64(X);
    case 6
      X = {X + 1i, sparse(X), num2cell(X), char(65 + zeros(C, N)), struct("a", X), ...
           @sin}{randi(6)};
    case 7
      if C * N > 0   % more than two dimensions
        X = repmat(X, [1 1 2]);
      end
  end
end

function P = random_pairs(C)
  r = rand();
  if r < 0.25
    P = [];
    return;
  elseif r < 0.30
    P = zeros(0, 2);
    return;
  elseif r < 0.34
    P = {zeros(1, 0), zeros(0, 3), "", {}, false(0, 2), int8(zeros(0, 2))}{randi(6)};
    return;
  end
  rows = randi(8);
  P = randi(max(C, 1), rows, 2);
  if rows > 1 && rand() < 0.3
    P(end, :) = P(1, :);   % a repeated pair
  end
  if rand() < 0.3
    P(randi(rows), 2) = P(randi(rows), 1);   % an autocorrelogram
  end
  if rand() < 0.15
    odd = [0 -1 C + 1 1.5 NaN Inf -Inf 2^31 C + 0.5];
    P(randi(2 * rows)) = odd(randi(numel(odd)));
  end
  switch randi(16)
    case 1
      P = single(P);
    case 2
      P = uint16(max(P, 0));
    case 3
      P = int8(P);
    case 4
      P = P(:);               % a column
    case 5
      P = [P, P(:, 1)];       % three columns
    case 6
      P = reshape([P P], rows, 2, 2);
    case 7
      P = {P != 0, char(48 + zeros(size(P))), num2cell(P), P + 1i, sparse(P)}{randi(5)};
  end
end

% ---- what a call must do --------------------------------------------------------

% The value of a real, full scalar of a class with numbers that holds a
% finite whole number, or [] for anything else.
function value = whole_number(x)
  value = [];
  if (isnumeric(x) || islogical(x)) && isreal(x) && ! issparse(x) && numel(x) == 1
    v = double(x);
    if isfinite(v) && v == fix(v)
      value = v;
    end
  end
end

% The errors a call may raise, as {identifier, argument} rows (argument 0
% for usage, whose message names none), and the channel pairs it computes
% when there are none.
function [refusals, pairs, params] = expected(layout, args, results)
  refusals = cell(0, 2);
  pairs = [];
  params = [];
  count = numel(layout.names);
  if numel(args) != count && numel(args) != count - 1
    refusals(end + 1, :) = {"correlograms:usage", 0};
    return;
  end
  if results > layout.results
    refusals(end + 1, :) = {"correlograms:usage", 0};
  end
  if numel(args) == count && ischar(args{count})
    % Text where Threads may stand starts the options, and has no value
    % after it.
    refusals(end + 1, :) = {"correlograms:usage", 0};
    return;
  end
  read = cellfun(@whole_number, args([1:layout.signals - 1, layout.mode]), "UniformOutput", false);
  for k = layout.refused(read)
    refusals(end + 1, :) = {"correlograms:badParameter", k};
  end
  if isempty(refusals)
    params = [read{1:end - 1}];
  end
  if numel(args) == count
    threads = whole_number(args{count});
    if isempty(threads) || threads < 0 || threads > 1024
      refusals(end + 1, :) = {"correlograms:badThreads", count};
    end
  end
  X = args{layout.signals};
  if ! (isnumeric(X) || islogical(X)) || ! isreal(X) || issparse(X) || ndims(X) != 2
    refusals(end + 1, :) = {"correlograms:badSignals", layout.signals};
  elseif columns(X) >= 1 && rows(X) > columns(X)
    % More channels than samples: a recording one channel per column.
    refusals(end + 1, :) = {"correlograms:badSignals", layout.signals};
  end
  C = rows(X);
  P = args{layout.pairs};
  numeric = isnumeric(P) && isreal(P) && ! issparse(P);
  two_columns = numeric && ndims(P) == 2 && columns(P) == 2;
  if isempty(P) && ! two_columns
    if C >= 2
      pairs = nchoosek(1:C, 2);
    else
      pairs = zeros(0, 2);
    end
  elseif ! two_columns
    refusals(end + 1, :) = {"correlograms:badPairs", layout.pairs};
  else
    v = double(P);
    if all(v(:) >= 1 & v(:) <= C & v(:) == fix(v(:)))
      pairs = v;
    else
      refusals(end + 1, :) = {"correlograms:badPairs", layout.pairs};
    end
  end
end

% Works out what the call must do, makes it, checks it, and says which
% kind of outcome it was and how many rows it compared.
function [outcome, compared] = run_and_check(layout, args, results, label)
  [refusals, pairs, params] = expected(layout, args, results);
  context = sprintf("%s: %s%s with %d results", label, layout.name, describe_arguments(args), results);
  outs = {"", "r1 = ", "[r1, r2] = ", "[r1, r2, r3] = ", "[r1, r2, r3, r4] = "}{results + 1};
  clear ans r1 r2 r3 r4;
  try
    text = evalc(sprintf("%s%s(args{:});", outs, layout.name));
    raised = false;
  catch err
    raised = true;
  end
  stored = exist("ans", "var") + exist("r1", "var") + exist("r2", "var") + exist("r3", "var");
  compared = 0;
  if ! isempty(refusals)
    assert(raised, "%s raised no error; expected one of %s", context, strjoin(refusals(:, 1)', ", "));
    assert(stored == 0, "%s stored a result with its error", context);
    fits = false;
    for k = 1:rows(refusals)
      [id, position] = refusals{k, :};
      named = position == 0 || ! isempty(strfind(err.message, ...
                                 sprintf("%s (argument %d)", layout.names{position}, position)));
      fits = fits || (strcmp(err.identifier, id) && named);
    end
    assert(fits, "%s raised %s: %s\nexpected one of: %s", context, err.identifier, err.message, ...
           strjoin(cellfun(@(id, p) sprintf("%s (argument %d)", id, p), refusals(:, 1), ...
                           refusals(:, 2), "UniformOutput", false)', ", "));
    outcome = strrep(refusals{find(strcmp(refusals(:, 1), err.identifier), 1), 1}, ...
                     "correlograms:", "");
    return;
  end
  if raised
    error("%s raised %s: %s", context, err.identifier, err.message);
  end
  assert(isempty(text), "%s printed:\n%s", context, text);
  switch results
    case 0
      got = {ans};
    case 1
      got = {r1};
    case 2
      got = {r1, r2};
    otherwise
      got = {r1, r2, r3};
  end
  W = layout.window(params);
  mode = whole_number(args{layout.mode});
  X = args{layout.signals};
  for p = 1:rows(pairs)
    [~, R] = evalc("layout.single(params, X(pairs(p, 1), :), X(pairs(p, 2), :), mode)");
    for k = 1:numel(got)
      assert(isequal(size(got{k}), [rows(pairs), 2 * W + 1]), "%s: result %d is %s", context, k, ...
             mat2str(size(got{k})));
      expect_identical(got{k}(p, :), R(k, :), sprintf("%s, result %d, row %d (channels %d and %d)", ...
                       context, k, p, pairs(p, 1), pairs(p, 2)));
      compared += 1;
    end
  end
  if rows(pairs) == 0
    assert(all(cellfun(@(r) isequal(size(r), [0, 2 * W + 1]), got)), "%s: results without pairs", ...
           context);
  end
  outcome = "result";
end

% ---- leak probes --------------------------------------------------------------

% Each probe repeats one call that allocates on its way: a success (a
% recording of 8 channels of 2^15 samples is converted once, 1 MiB in single
% precision), Pairs of 2^16 rows refused by its last value after all of it
% was read (1.5 MiB of copies), and a request beyond the machine's memory
% refused after those rows were read. A buffer leaked per call would grow
% resident memory by 75 MiB or more over a probe; the bound allows 8 MiB.
function report = leak_probes()
  n = 2^15;
  X = mod((1:8)' * (1:n) * 7919, 101) - 50;
  many = [mod((1:2^16)', 8) + 1, mod((1:2^16)' * 3, 8) + 1];
  bad = many;
  bad(end, 2) = 9;
  probes = {
    "VelloricPairs success",            @() VelloricPairs(64, 2, 4096, X, [], 0),              "";
    "VelloricPairs success, 2 threads", @() VelloricPairs(64, 2, 4096, X, [1 2; 3 3], 1, 2),   "";
    "OstrandPairs success",             @() OstrandPairs(2, 4096, X, [], 3),                   "";
    "VelloricPairs refused Pairs",      @() VelloricPairs(2, 1, 10, X, bad, 0),                "correlograms:badPairs";
    "OstrandPairs refused Pairs",       @() OstrandPairs(1, 10, X, bad, 0),                    "correlograms:badPairs";
    "VelloricPairs beyond memory",      @() VelloricPairs(2, 2^29, 2^30, X, many, 0),          "correlograms:outOfMemory";
    "OstrandPairs beyond memory",       @() OstrandPairs(2^29, 2^30, X, many, 0),              "correlograms:outOfMemory";
  };
  repeats = 150;
  report = {};
  for p = 1:rows(probes)
    [name, call, id] = probes{p, :};
    for k = 1:repeats + 10
      if k == 11
        before = resident_bytes();
      end
      try
        evalc("a = call();");
        raised = "";
      catch err
        raised = err.identifier;
      end
      assert(strcmp(raised, id), "%s: raised '%s'", name, raised);
    end
    grown = resident_bytes() - before;
    assert(grown < 8 * 2^20, "%s: resident memory grew by %.1f MiB over %d calls", ...
           name, grown / 2^20, repeats);
    report{end + 1} = sprintf("leak probe %-34s %d calls, RSS %+.2f MiB", [name ":"], repeats, ...
                              grown / 2^20);
  end
end

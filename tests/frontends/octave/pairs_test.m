function pairs_test()
% VelloricPairs and OstrandPairs as Octave loads them: every row identical to
% the bit to the single-pair function on a table of shapes, whatever the
% thread count; the default pair order; every refusal as an error with its
% identifier and no result; nothing printed by a successful call. Any failed
% check raises an error.

  rand("seed", 7); randn("seed", 7);
  % This generator's draws are single-precision numbers; sevenths of them are
  % not, so every row must be rounded to single as the single-pair functions
  % round their vectors.
  X = randn(5, 2300) / 7;
  X(2, :) = (rand(1, 2300) < 0.05);        % spike train
  X(3, 100:180) = 4;                       % a flat stretch
  X(4, [17 900 1500]) = NaN;
  X(5, :) = -X(1, :);                      % coefficients of exactly -1

  % shape: S W T, signals, pairs ([] for every pair i < j)
  shapes = {
    "short last trial",           [10 20 100],  X,            [];
    "autocorrelograms, repeats",  [5 40 90],    X,            [3 3; 1 5; 1 5; 5 1];
    "W equals T",                 [4 50 50],    X(:, 1:333),  [];
    "S of 1",                     [1 25 64],    X(1:3, :),    [];
    "one pair, wide window",      [8 300 600],  X(1:2, :),    [2 1];
    "single precision signals",   [10 20 100],  single(X),    [1 2; 4 3];
    "integer signals",            [10 20 100],  int16(round(10 * X(:, 1:900))), [];
  };
  for k = 1:rows(shapes)
    [name, p, signals, pairs] = shapes{k, :};
    S = p(1); W = p(2); T = p(3);
    list = pairs;
    if (isempty(list))
      list = nchoosek(1:rows(signals), 2);
    end
    for fisher = [0 1]
      ref = zeros(rows(list), 2 * W + 1, 3);
      for q = 1:rows(list)
        [~, R] = evalc("Velloric(S, W, T, signals(list(q,1),:), signals(list(q,2),:), fisher)");
        ref(q, :, :) = permute(R, [3 2 1]);
      end
      for threads = {{}, {1}, {2}, {3}, {0}, {"Precision", "single", "threads", 3}}
        text = evalc("[C, Sums, N] = VelloricPairs(S, W, T, signals, pairs, fisher, threads{1}{:});");
        assert(isempty(text), "%s: VelloricPairs printed '%s'", name, text);
        what = sprintf("%s, fisher %d, threads %s", name, fisher, disp(threads{1}));
        expect_identical(C, ref(:, :, 1), ["VelloricPairs correlograms, " what]);
        expect_identical(Sums, ref(:, :, 2), ["VelloricPairs sums, " what]);
        expect_identical(N, ref(:, :, 3), ["VelloricPairs counts, " what]);
      end
    end
    for mode = 0:3
      ref = zeros(rows(list), 2 * W + 1);
      for q = 1:rows(list)
        [~, ref(q, :)] = evalc("Ostrand(W, T, signals(list(q,1),:), signals(list(q,2),:), mode)");
      end
      for threads = {{}, {1}, {2}, {0}, {"Threads", 2, "Precision", "single"}, {0, "PRECISION", "Single"}}
        text = evalc("K = OstrandPairs(W, T, signals, pairs, mode, threads{1}{:});");
        assert(isempty(text), "%s: OstrandPairs printed '%s'", name, text);
        expect_identical(K, ref, sprintf("OstrandPairs, %s, mode %d", name, mode));
      end
    end
  end

  % Fewer results asked for, logical flags, no pairs at all.
  C1 = VelloricPairs(10, 20, 100, X, [], true);
  [C3, ~, ~] = VelloricPairs(10, 20, 100, X, [], 1);
  expect_identical(C1, C3, "one result against three");
  assert(isequal(size(VelloricPairs(10, 20, 100, X, zeros(0, 2), 0)), [0 41]), "no pairs");
  assert(isequal(size(OstrandPairs(20, 100, X(1, :), [], 3)), [0 41]), "one channel has no pair");
  % As many channels as samples, or no samples at all, is still a recording.
  assert(isequal(size(OstrandPairs(2, 4, X(1:4, 1:4), [], 3)), [6 5]), "4 channels of 4 samples");
  assert(isequal(size(VelloricPairs(2, 2, 4, X(1, 1), [1 1], 0)), [1 5]), "1 channel of 1 sample");
  assert(isequal(size(VelloricPairs(2, 2, 4, zeros(3, 0), [], 0)), [3 5]), "3 channels of no samples");
  assert(isequal(size(OstrandPairs(2, 4, zeros(0, 0), [], 3)), [0 5]), "no channels");

  % Refusals: identifier and a message that names the argument.
  v = @(varargin) VelloricPairs(varargin{:});
  o = @(varargin) OstrandPairs(varargin{:});
  refusals = {
    "S above T",            @() v(101, 20, 100, X, [], 0),            "correlograms:badParameter", "ScaleSegmentSize (argument 1)";
    "W above T",            @() v(10, 200, 100, X, [], 0),            "correlograms:badParameter", "CorrelationWindow (argument 2)";
    "T of zero",            @() o(20, 0, X, [], 3),                   "correlograms:badParameter", "TrialLength (argument 2)";
    "fractional W",         @() o(20.5, 100, X, [], 3),               "correlograms:badParameter", "CorrelationWindow (argument 1)";
    "NaN S",                @() v(NaN, 20, 100, X, [], 0),            "correlograms:badParameter", "ScaleSegmentSize (argument 1)";
    "vector T",             @() v(10, 20, [100 200], X, [], 0),       "correlograms:badParameter", "TrialLength (argument 3)";
    "Fisher flag of 2",     @() v(10, 20, 100, X, [], 2),             "correlograms:badParameter", "UseFisherZTransform (argument 6)";
    "normalize mode 4",     @() o(20, 100, X, [], 4),                 "correlograms:badParameter", "NormalizeFlag (argument 5)";
    "complex signals",      @() v(10, 20, 100, X + 1i, [], 0),        "correlograms:badSignals",   "Signals (argument 4)";
    "sparse signals",       @() o(20, 100, sparse(X), [], 3),         "correlograms:badSignals",   "Signals (argument 3)";
    "cell signals",         @() o(20, 100, {X}, [], 3),               "correlograms:badSignals",   "Signals (argument 3)";
    "3-D signals",          @() v(10, 20, 100, ones(2, 3, 4), [], 0), "correlograms:badSignals",   "Signals (argument 4)";
    "transposed signals",   @() v(10, 20, 100, X', [], 0),            "correlograms:badSignals",   "Signals (argument 4) is 2300 x 5: 2300 channels of 5 samples; the recording may be transposed";
    "transposed, Ostrand",  @() o(2, 4, X(:, 1:4), [1 2], 3),         "correlograms:badSignals",   "Signals (argument 3) is 5 x 4: 5 channels of 4 samples; the recording may be transposed";
    "one sample, 2 rows",   @() o(1, 1, X(1:2, 1), [], 0),            "correlograms:badSignals",   "Signals (argument 3) is 2 x 1: 2 channels of 1 sample;";
    "channel 0",            @() v(10, 20, 100, X, [0 1], 0),          "correlograms:badPairs",     "Pairs (argument 5)";
    "channel above C",      @() o(20, 100, X, [1 6], 3),              "correlograms:badPairs",     "Pairs (argument 4)";
    "fractional channel",   @() o(20, 100, X, [1 2.5], 3),            "correlograms:badPairs",     "Pairs (argument 4)";
    "three columns",        @() v(10, 20, 100, X, [1 2 3], 0),        "correlograms:badPairs",     "Pairs (argument 5)";
    "pairs as a column",    @() v(10, 20, 100, X, [1; 2], 0),         "correlograms:badPairs",     "Pairs (argument 5)";
    "char pairs",           @() o(20, 100, X, "ab", 3),               "correlograms:badPairs",     "Pairs (argument 4)";
    "negative threads",     @() v(10, 20, 100, X, [], 0, -1),         "correlograms:badThreads",   "Threads (argument 7)";
    "too many threads",     @() o(20, 100, X, [], 3, 5000),           "correlograms:badThreads",   "Threads (argument 6)";
    "fractional threads",   @() v(10, 20, 100, X, [], 0, 1.5),        "correlograms:badThreads",   "Threads (argument 7)";
    "unreadable threads",   @() o(20, 100, X, [], 3, {2}),            "correlograms:badThreads",   "Threads (argument 6)";
    "five arguments",       @() v(10, 20, 100, X, []),                "correlograms:usage",        "expects 6 or 7 arguments";
    "seven arguments",      @() o(20, 100, X, [], 3, 0, 1),           "correlograms:usage",        "argument 7 must be an option name";
    "unknown option",       @() v(10, 20, 100, X, [], 0, "Thread", 1), "correlograms:usage",       "argument 7 must be an option name";
    "option without value", @() o(20, 100, X, [], 3, 2, "Precision"), "correlograms:usage",        "has no value";
    "bad precision",        @() v(10, 20, 100, X, [], 0, "Precision", "half"), "correlograms:badPrecision", "Precision (argument 8)";
    "numeric precision",    @() o(20, 100, X, [], 3, "precision", 64), "correlograms:badPrecision", "Precision (argument 7)";
    "threads by name",      @() o(20, 100, X, [], 3, "Threads", -2),  "correlograms:badThreads",   "Threads (argument 7)";
    "bad NaN policy",       @() o(20, 100, X, [], 3, "NaN", "ignore"), "correlograms:badNaN",      "NaN (argument 7) must be 'propagate'";
    "numeric NaN policy",   @() o(20, 100, X, [], 3, 2, "nan", 1),    "correlograms:badNaN",       "NaN (argument 8)";
    "NaN for VelloricPairs", @() v(10, 20, 100, X, [], 0, "NaN", "omit"), "correlograms:usage",     "argument 7 must be an option name, 'Threads', 'Precision' or 'PerTrial'.";
  };
  expect_refusals(refusals);
  try
    [a, b, c, d] = VelloricPairs(10, 20, 100, X, [], 0);
    error("four results were given");
  catch err
    assert(strcmp(err.identifier, "correlograms:usage"), "four results: %s", err.message);
  end

  % Double precision: sums and coefficients against those computed here in
  % double, the same bits on every thread count, and a sum of ones that
  % single precision cannot count past 2^24.
  Y = randn(3, 6000) / 7;
  Y(3, :) = 0.5 * Y(1, :) + Y(3, :);
  W = 6; T = 1500; S = 20;
  K = OstrandPairs(W, T, Y, [], 0, "Precision", "double");
  [C, ~, N] = VelloricPairs(S, W, T, Y, [], 0, "Precision", "double");
  list = nchoosek(1:3, 2);
  for q = 1:rows(list)
    a = Y(list(q, 1), :); b = Y(list(q, 2), :);
    for k = 1:2 * W + 1
      lag = k - W - 1;                     % pairs a(s) with b(s + lag)
      products = []; r = [];
      for start = 0:T:columns(Y) - T
        x = a(start + 1:start + T); y = b(start + 1:start + T);
        if (lag >= 0)
          x = x(1:T - lag); y = y(1 + lag:T);
        else
          x = x(1 - lag:T); y = y(1:T + lag);
        end
        products = [products, x .* y];
        for s = 0:floor(numel(x) / S) - 1
          u = x(s * S + (1:S)) - mean(x(s * S + (1:S)));
          v = y(s * S + (1:S)) - mean(y(s * S + (1:S)));
          r(end + 1) = sum(u .* v) / sqrt(sum(u .* u) * sum(v .* v));
        end
      end
      assert(abs(K(q, k) - sum(products)) <= 1e-12 * sum(abs(products)),
             "OstrandPairs double, pair %d lag %d: %.17g, not %.17g", q, lag, K(q, k), sum(products));
      assert(N(q, k) == numel(r), "VelloricPairs double, pair %d lag %d: %d coefficients", q, lag, N(q, k));
      assert(abs(C(q, k) - mean(r)) <= 1e-9,
             "VelloricPairs double, pair %d lag %d: %.17g, not %.17g", q, lag, C(q, k), mean(r));
    end
  end
  for threads = {1, 2, 0}
    expect_identical(OstrandPairs(W, T, Y, [], 2, threads{1}, "Precision", "double"),
                     OstrandPairs(W, T, Y, [], 2, "precision", "double", "Threads", 3),
                     "OstrandPairs double on every thread count");
    [C1, S1, N1] = VelloricPairs(S, W, T, Y, [], 1, threads{1}, "Precision", "double");
    [C3, S3, N3] = VelloricPairs(S, W, T, Y, [], 1, "Precision", "double", "Threads", 3);
    expect_identical([C1; S1; N1], [C3; S3; N3], "VelloricPairs double on every thread count");
  end
  ones_row = ones(1, 2^24 + 1000);
  K = OstrandPairs(2, numel(ones_row), ones_row, [1 1], 3, "Precision", "double");
  assert(isequal(K, ones(1, 5)), "ones in double: %s", mat2str(K));
  K = OstrandPairs(2, numel(ones_row), ones_row, [1 1], 3);
  assert(! isequal(K, ones(1, 5)), "ones in single came out exact: the case no longer shows the difference");
  clear ones_row;

  % 'NaN', 'omit': the rows of finite channels unchanged to the bit, and a
  % NaN sample that no longer reaches every lag it pairs with.
  for precision = {"single", "double"}
    for mode = 0:3
      expect_identical(OstrandPairs(20, 100, X([1 2 3 5], :), [], mode, "NaN", "omit", "Precision", precision{1}),
                       OstrandPairs(20, 100, X([1 2 3 5], :), [], mode, "Precision", precision{1}),
                       sprintf("OstrandPairs omitting, finite channels, %s, mode %d", precision{1}, mode));
    end
    K = OstrandPairs(20, 100, X, [4 1], 3, 2, "nan", "OMIT", "Precision", precision{1});
    assert(all(isfinite(K)), "OstrandPairs omitting, %s: %s", precision{1}, mat2str(K));
    K = OstrandPairs(20, 100, X, [4 1], 3, "NaN", "propagate", "Precision", precision{1});
    assert(all(isnan(K)), "OstrandPairs propagating, %s: %s", precision{1}, mat2str(K));
  end

  % The session still computes after all of that.
  K = OstrandPairs(2, 5, [1:5; 1:5], [1 2], 0);
  assert(isequal(K, [26 40 55 40 26]), "after the refusals: %s", mat2str(K));
  printf("pairs functions identical to the single-pair functions on %d shapes\n", rows(shapes));
end

function significance_test()
% VelloricSignificance and OstrandSignificance as Octave loads them: the
% correlogram and the shift predictor identical to the bit to Velloric and
% Ostrand on the rotated trials, the same Stats on every thread count for a
% seed, the per-trial results of the pairs functions against single trials,
% and every refusal as an error with its identifier. Any failed check
% raises an error.

  randn("seed", 3);
  T = 120; K = 9; n = K * T + 50;            % a ragged last trial of 50
  a = randn(1, n) / 7;
  b = [zeros(1, 2), a(1:end - 2)] + randn(1, n) / 7;
  b(400) = NaN;
  full = 1:K * T;

  for fisher = [0 1]
    for shift = [1 4]
      s = VelloricSignificance(10, 15, T, a, b, fisher, "Shifts", shift, "Surrogates", 20);
      [~, R] = evalc("Velloric(10, 15, T, a, b, fisher)");
      expect_identical(s.Correlogram, R(1, :), sprintf("Velloric correlogram, fisher %d", fisher));
      [~, R] = evalc("Velloric(10, 15, T, a(full), circshift(b(full), -shift * T), fisher)");
      expect_identical(s.Predictor, R(1, :), sprintf("Velloric predictor, fisher %d shift %d", fisher, shift));
      expect_identical(s.Corrected, s.Correlogram - s.Predictor, "corrected");
    end
    % Double precision: the same identity through VelloricPairs.
    s = VelloricSignificance(10, 15, T, a, b, fisher, "Surrogates", 0, "Precision", "double");
    C = VelloricPairs(10, 15, T, [a(full); circshift(b(full), -T)], [1 2], fisher, "Precision", "double");
    expect_identical(s.Predictor, C, "double predictor");
    assert(isnan(s.PValue) && isnan(s.PeakLag) && all(isnan(s.GlobalUpper)), "no surrogates, no bands");
  end
  for mode = 0:3
    s = OstrandSignificance(15, T, a, b, mode, "Surrogates", 20, "Seed", 5);
    [~, R] = evalc("Ostrand(15, T, a, b, mode)");
    expect_identical(s.Correlogram, R, sprintf("Ostrand correlogram, mode %d", mode));
    [~, R] = evalc("Ostrand(15, T, a(full), circshift(b(full), -T), mode)");
    expect_identical(s.Predictor, R, sprintf("Ostrand predictor, mode %d", mode));
  end

  % A seed gives the same Stats on every thread count, another seed others.
  ref = VelloricSignificance(10, 15, T, a, b, 1, "Shifts", "all", "Surrogates", 50, "Seed", 7, "Threads", 1);
  for threads = {2, 0}
    s = VelloricSignificance(10, 15, T, a, b, 1, "shifts", "ALL", "Surrogates", 50, "Seed", 7, "Threads", threads{1});
    for f = fieldnames(ref)'
      expect_identical(s.(f{1}), ref.(f{1}), ["Stats." f{1} " on another thread count"]);
    end
  end
  other = VelloricSignificance(10, 15, T, a, b, 1, "Shifts", "all", "Surrogates", 50, "Seed", 8);
  assert(! isequal(other.GlobalUpper, ref.GlobalUpper), "seeds 7 and 8 gave the same surrogates");
  assert(isequal(ref.Lags, -15:15) && ref.Trials == K, "Lags and Trials");
  assert(ref.PeakLag == 2 && ref.PValue < 0.05, "the coupling at lag 2: p %g at lag %g", ref.PValue, ref.PeakLag);
  assert(all(ref.Lower <= ref.Upper) && all(ref.GlobalLower <= ref.GlobalUpper), "bands in order");
  assert(all(ref.StdErr(16) > 0), "a spread across trials");

  % Per-trial sums and counts of the pairs functions: each trial alone.
  X = [a; b];
  [C, Sums, N, TS, TC] = VelloricPairs(10, 15, T, X, [1 2; 2 1], 0, "PerTrial", true);
  assert(isequal(size(TS), [2 31 K + 1]) && isequal(size(TC), size(TS)), "per-trial size");
  assert(isequal(sum(TC, 3), N), "trial counts add up to the counts");
  [KC, PS, PC] = OstrandPairs(15, T, X, [1 2], 0, "PerTrial", 1);
  for t = 1:K + 1
    span = (t - 1) * T + 1:min(t * T, n);
    [~, R] = evalc("Velloric(10, 15, T, a(span), b(span), 0)");
    sums = R(2, :); sums(R(3, :) == 0) = 0;
    expect_identical(TS(1, :, t), sums, sprintf("VelloricPairs trial %d sums", t));
    expect_identical(TC(1, :, t), R(3, :), sprintf("VelloricPairs trial %d counts", t));
    [~, R] = evalc("Ostrand(15, T, a(span), b(span), 0)");
    expect_identical(PS(1, :, t), R, sprintf("OstrandPairs trial %d sums", t));
  end

  % Refusals: identifier and a message that names the argument.
  v = @(varargin) VelloricSignificance(varargin{:});
  o = @(varargin) OstrandSignificance(varargin{:});
  refusals = {
    "two full trials",     @() v(10, 15, 500, a, b, 0),                    "correlograms:tooFewTrials", "2 full trials";
    "shift of K",          @() v(10, 15, T, a, b, 0, "Shifts", K),          "correlograms:badParameter", "Shifts (argument 8)";
    "shift of 0",          @() o(15, T, a, b, 3, "Shifts", [1 0]),          "correlograms:badParameter", "Shifts (argument 7)";
    "shift twice",         @() o(15, T, a, b, 3, "Shifts", [2 2]),          "correlograms:badParameter", "twice";
    "fractional shift",    @() o(15, T, a, b, 3, "Shifts", 1.5),            "correlograms:badParameter", "Shifts (argument 7)";
    "shifts by word",      @() o(15, T, a, b, 3, "Shifts", "some"),         "correlograms:badParameter", "Shifts (argument 7)";
    "negative surrogates", @() v(10, 15, T, a, b, 0, "Surrogates", -1),     "correlograms:badParameter", "Surrogates (argument 8)";
    "alpha of 1",          @() v(10, 15, T, a, b, 0, "Alpha", 1),           "correlograms:badParameter", "Alpha (argument 8)";
    "alpha as text",       @() o(15, T, a, b, 3, "Alpha", "5%"),            "correlograms:badParameter", "Alpha (argument 7)";
    "negative seed",       @() o(15, T, a, b, 3, "Seed", -1),               "correlograms:badParameter", "Seed (argument 7)";
    "normalize mode 4",    @() o(15, T, a, b, 4),                           "correlograms:badParameter", "NormalizeFlag (argument 5)";
    "W above T",           @() v(10, 200, T, a, b, 0),                      "correlograms:badParameter", "CorrelationWindow (argument 2)";
    "Fisher flag of 2",    @() v(10, 15, T, a, b, 2),                       "correlograms:badParameter", "UseFisherZTransform (argument 6)";
    "matrix samples",      @() v(10, 15, T, [a; a], b, 0),                  "correlograms:badSignals",   "SamplesA (argument 4)";
    "complex samples",     @() o(15, T, a, b + 1i, 3),                      "correlograms:badSignals",   "SamplesB (argument 4)";
    "bad threads",         @() o(15, T, a, b, 3, "Threads", -1),            "correlograms:badThreads",   "Threads (argument 7)";
    "bad precision",       @() o(15, T, a, b, 3, "Precision", "half"),      "correlograms:badPrecision", "Precision (argument 7)";
    "unknown option",      @() v(10, 15, T, a, b, 0, "Shift", 1),           "correlograms:usage",        "argument 7 must be an option name";
    "option without value",@() o(15, T, a, b, 3, "Seed"),                   "correlograms:usage",        "name-value pairs";
    "four arguments",      @() o(15, T, a, b),                              "correlograms:usage",        "expects 5 arguments";
    "per trial of 2",      @() VelloricPairs(10, 15, T, X, [], 0, "PerTrial", 2), "correlograms:badParameter", "PerTrial (argument 8)";
    "per trial, omitting", @() OstrandPairs(15, T, X, [], 0, "NaN", "omit", "PerTrial", true), "correlograms:usage", "does not go with 'NaN', 'omit'";
  };
  expect_refusals(refusals);
  for call = {"[C, S, N, TS] = VelloricPairs(10, 15, T, X, [], 0)", "[C, TS] = OstrandPairs(15, T, X, [], 0)", ...
              "[s, t] = OstrandSignificance(15, T, a, b, 3)"}
    try
      eval([call{1} ";"]);
      error("%s gave more results than it has", call{1});
    catch err
      assert(strcmp(err.identifier, "correlograms:usage"), "%s: %s", call{1}, err.message);
    end
  end
  printf("significance functions identical to the single-pair functions on rotated trials\n");
end

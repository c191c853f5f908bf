function help_test(folder)
% `help Velloric` and `help Ostrand` must show the help texts that sit beside
% the plug-ins in `folder`, while a call still reaches the plug-in and not the
% comment-only help file. Any failed check raises an error.

  cases = {
    % name        usage line                                                         text the help must contain
    "Velloric", "R = Velloric(ScaleSegmentSize, CorrelationWindow, TrialLength", {"UseFisherZTransform", "R(3,:)", "lags = -W:W", "the first signal leads", "NaN"};
    "Ostrand",  "R = Ostrand(CorrelationWindow, TrialLength, SamplesA, SamplesB, NormalizeFlag)", {"normalized, unbiased", "lags = -W:W", "the first signal leads", "NaN"};
    "VelloricPairs", "[Correlograms, Sums, Counts] = VelloricPairs(ScaleSegmentSize", {"Threads", "nchoosek(1:C, 2)", "correlograms:badPairs", "lags = -W:W", "the first signal", "PerTrial"};
    "OstrandPairs",  "Correlograms = OstrandPairs(CorrelationWindow, TrialLength, Signals", {"Threads", "nchoosek(1:C, 2)", "correlograms:badPairs", "lags = -W:W", "the first signal", "'NaN', 'omit'", "correlograms:badNaN", "PerTrial"};
    "VelloricSignificance", "Stats = VelloricSignificance(ScaleSegmentSize, CorrelationWindow", {"'Shifts'", "'Surrogates'", "GlobalUpper", "correlograms:tooFewTrials", "SamplesA leads"};
    "OstrandSignificance",  "Stats = OstrandSignificance(CorrelationWindow, TrialLength, SamplesA", {"'Shifts'", "'Seed'", "PValue", "correlograms:tooFewTrials", "SamplesA leads"};
  };

  for k = 1:rows(cases)
    [name, usage, phrases] = cases{k, :};

    where = canonicalize_file_name(which(name));
    plugin = canonicalize_file_name(fullfile(folder, [name ".mex"]));
    assert(! isempty(plugin) && strcmp(where, plugin), "%s resolves to '%s', not to %s", name, where, plugin);
    assert(exist(fullfile(folder, [name ".m"]), "file") == 2, "no help text beside %s", plugin);

    text = evalc(sprintf("help %s", name));
    assert(! isempty(strfind(text, usage)), "help %s lacks the usage line:\n%s", name, text);
    for p = phrases
      assert(! isempty(strfind(text, p{1})), "help %s lacks \"%s\"", name, p{1});
    end
  end
  printf("help texts shown for %s\n", strjoin(cases(:, 1)', ", "));
end

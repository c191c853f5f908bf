%OSTRANDSIGNIFICANCE  Is a classic correlogram's peak real? Predictor, error bars, bands.
%
%   Stats = OstrandSignificance(CorrelationWindow, TrialLength, SamplesA, ...
%       SamplesB, NormalizeFlag)
%   Stats = OstrandSignificance(..., Name, Value, ...)
%
%   Computes the classic correlogram of Ostrand and what it takes to judge
%   it: the spread across trials, a shift predictor (what trials that were
%   not recorded together give, such as a response locked to the trial
%   onsets) and surrogates (the correlograms under random re-pairings of the
%   trials, none paired with itself), with bands and a p-value. Uses every
%   core; prints nothing, except a progress line every ten seconds for a
%   run that takes longer than two. Ctrl-C stops it, leaving no result.
%
%   Arguments: CorrelationWindow, TrialLength, SamplesA, SamplesB and
%   NormalizeFlag (0 ... 3) as for Ostrand. K, the number of full trials
%   (TrialLength samples in both signals) must be at least 3; a ragged last
%   trial takes part in Correlogram and StdErr only.
%
%   Options (names in any case):
%     'Shifts'      the shift predictor's shifts in trials, each 1 ... K-1:
%                   trial i of SamplesA paired with trial i + k (modulo K)
%                   of SamplesB, pooled over the shifts listed. Default 1;
%                   'all' for every shift 1 ... K-1 (the all-ways
%                   predictor); [] for none.
%     'Surrogates'  the number of surrogates, default 1000; 0 for none.
%     'Alpha'       the bands' level, default 0.05: 95 % bands.
%     'Seed'        default 0. The same seed gives the same surrogates on
%                   any machine, thread count, and in Python.
%     'Threads'     0 (default): every core; n: n threads, as in OstrandPairs.
%     'Precision'   'single' (default, the arithmetic of Ostrand) or
%                   'double', as in OstrandPairs.
%
%   Stats, a struct; rows are 1 x (2*W+1), column c for lag Lags(c):
%     Correlogram    the classic correlogram, Ostrand's result.
%     Predictor      the shift predictor; for one shift k exactly
%                    Ostrand(W, T, A(1:K*T), circshift(B(1:K*T), -k*T), N).
%     Corrected      Correlogram - Predictor.
%     StdErr         jackknife standard error over the trials.
%     SurrogateMean  the surrogates' mean.
%     Lower, Upper   pointwise band: the Alpha/2 and 1 - Alpha/2 quantiles
%                    of the surrogates at each lag (quantile as numpy's
%                    default).
%     Center         the mean a trial pairing gives without coupling,
%                    (observed + (K-1) SurrogateMean) / K over the K full
%                    trials: all K^2 pairs of trials.
%     GlobalLower, GlobalUpper  the band over all lags at once: Center
%                    +- the 1 - Alpha quantile of each surrogate's largest
%                    deviation from Center. Without coupling the whole
%                    correlogram leaves it with a probability of about Alpha.
%     PValue         (1 + the surrogates whose largest deviation is at
%                    least the correlogram's) / (Surrogates + 1), for the
%                    correlogram of the K full trials.
%     PeakLag        the lag of the correlogram's largest deviation.
%     Lags           -W:W; a peak at a positive lag means SamplesA leads.
%     Trials         K.
%   Without surrogates the band fields, PValue and PeakLag are NaN.
%
%   A rhythm locked to the trial onsets (the same phase in every trial) is
%   in the predictor and the surrogates too: it is predicted away. A
%   coupling whose phase changes from trial to trial is not.
%
%   Errors, with identifiers a script can catch:
%     correlograms:badParameter   W, T, NormalizeFlag, Shifts, Surrogates,
%                                 Alpha or Seed
%     correlograms:badSignals     SamplesA or SamplesB not a real vector
%     correlograms:tooFewTrials   fewer than 3 full trials
%     correlograms:badThreads, correlograms:badPrecision, correlograms:usage
%
%   Example:
%       a = randn(1, 20000); b = [zeros(1, 3), a(1:end-3)] + randn(1, 20000);
%       s = OstrandSignificance(10, 500, a, b, 3, 'Shifts', 'all');
%       s.PValue, s.PeakLag       % small, and 3
%
%   See also Ostrand, OstrandPairs, VelloricSignificance.

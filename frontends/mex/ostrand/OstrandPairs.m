%OSTRANDPAIRS  Classic cross-correlograms of many channel pairs, on every core.
%
%   Correlograms = OstrandPairs(CorrelationWindow, TrialLength, Signals, ...
%                               Pairs, NormalizeFlag)
%   Correlograms = OstrandPairs(..., Threads)
%   Correlograms = OstrandPairs(..., 'Precision', 'double')
%   Correlograms = OstrandPairs(..., 'NaN', 'omit')
%   [Correlograms, TrialSums, TrialCounts] = OstrandPairs(..., 'PerTrial', true)
%
%   Computes, in one call, the classic cross-correlogram of Ostrand for every
%   pair of channels listed in Pairs. Row p is identical to the bit to
%       Ostrand(W, T, Signals(i,:), Signals(j,:), NormalizeFlag)   with [i j] = Pairs(p,:)
%   NaN placement included, whatever the number of threads. The call prints
%   nothing, except a progress line every ten seconds for a run that takes
%   longer than two (pairs done, or for one pair its trials done, time so far
%   and time left). Ctrl-C stops a run within a fraction of a second, also in
%   the middle of a long pair, as it stops any other command, and leaves no
%   result and no thread behind.
%
%   Arguments:
%     CorrelationWindow    W, the largest lag in samples: a whole number 1 ... T.
%     TrialLength          T, samples per trial, as in Ostrand.
%     Signals              a C x N matrix, one channel per row: double, or
%                          single, integer or logical, read as double() reads
%                          them and rounded to single precision once for all
%                          pairs. Complex, sparse and other arrays are refused.
%     Pairs                a P x 2 matrix of channel numbers 1 ... C; row p
%                          asks for channel Pairs(p,1) (the first signal) with
%                          channel Pairs(p,2). A pair may repeat, and [i i]
%                          gives an autocorrelogram. [] means every pair
%                          i < j, in the order of nchoosek(1:C, 2).
%     NormalizeFlag        0 raw sum; 1 sum / n(0); 2 sum / n(lag) * n(0);
%                          3 sum / n(lag), the mean product per pair. Other
%                          values are refused (Ostrand treats them as 0).
%     Threads              optional. 0 or absent: every core this process may
%                          run on (its CPU affinity); the usual choice. 1: the
%                          calling thread alone, for use inside a worker pool
%                          of the host's own (parfor, batch jobs). n: n
%                          threads, at most the cores this process may run on
%                          (more only take turns; the results are the same).
%     Options, as name-value pairs after the arguments above (names in any
%     case; 'Threads', n may stand for the numeric Threads argument):
%       'Precision', 'single'  the default: the arithmetic of Ostrand, every
%                              row identical to it to the bit.
%       'Precision', 'double'  samples kept as doubles, every product, sum
%                              and normalization in double precision with sums whose
%                              error does not grow with the recording's
%                              length: right on long recordings, where
%                              single precision loses digits (a sum of 2^24
%                              ones stops growing in single precision).
%                              Twice the memory for Signals.
%       'NaN', 'propagate'     the default: a NaN or Inf sample makes every
%                              sum it enters NaN (or Inf), as in Ostrand.
%       'NaN', 'omit'          a sample pair with a NaN or Inf sample (as
%                              read in the run's precision) adds nothing and
%                              is not counted: n(lag) counts the pairs used
%                              and the normalizations divide by it. A lag
%                              whose every pair was left out is NaN, and so
%                              is every lag of NormalizeFlag 1 and 2 when no
%                              lag-zero pair is left; lags that no pair
%                              reaches hold 0, so on finite samples the rows
%                              are those of 'propagate' to the bit. For
%                              artifacts marked with NaN. Each channel that
%                              holds NaN or Inf is copied once with them set
%                              to 0. (VelloricPairs needs no such option: it
%                              already skips every segment holding NaN or Inf.)
%       'PerTrial', true       also each trial's results, the short last
%                              trial included, for statistics across trials.
%
%   Result: a P x (2*W+1) double matrix, one row per pair, one column per lag;
%   lags = -W:W, and a peak at a positive lag means the first signal leads.
%   With 'PerTrial', true, two P x (2*W+1) x trials arrays more: TrialSums,
%   each trial's raw sums of products (Ostrand's mode 0 on that trial
%   alone), and TrialCounts, its numbers of sample pairs. Any normalization
%   of any set of trials follows from them; OstrandSignificance gives error
%   bars, a shift predictor and surrogate bands.
%
%   Errors: parameters out of range, bad Pairs and refused classes raise an
%   error with an identifier a script can catch, and no result:
%   correlograms:badParameter (W, T or NormalizeFlag), correlograms:badSignals
%   (also for more channels than samples, a transposed recording),
%   correlograms:badPairs, correlograms:badThreads, correlograms:badPrecision,
%   correlograms:badNaN and correlograms:usage. A call that would hold more
%   than three quarters of the memory available at its peak fails with
%   correlograms:outOfMemory, naming the argument that makes it large,
%   before anything is converted.
%
%   Memory: Signals once in the run's precision (4*C*N bytes, 8*C*N in
%   double precision) shared by all threads, the result (8*P*(2*W+1) bytes,
%   and as much again while Octave copies it on the way out), and an engine
%   per thread (12 bytes a lag, 72 in double precision), all counted by the
%   check; with 'NaN', 'omit', a copy of each channel holding NaN or Inf,
%   checked once the samples are read.
%
%   Example: the mean lagged product of every pair of four channels:
%       X = randn(4, 60000);
%       K = OstrandPairs(20, 1000, X, [], 3);
%       plot(-20:20, K(1,:)); xlabel('lag (samples)');
%
%   See also Ostrand, VelloricPairs.

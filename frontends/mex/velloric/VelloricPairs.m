%VELLORICPAIRS  Scaled correlograms of many channel pairs, on every core.
%
%   [Correlograms, Sums, Counts] = VelloricPairs(ScaleSegmentSize, ...
%       CorrelationWindow, TrialLength, Signals, Pairs, UseFisherZTransform)
%   [...] = VelloricPairs(..., Threads)
%   [...] = VelloricPairs(..., 'Precision', 'double')
%   [C, S, N, TrialSums, TrialCounts] = VelloricPairs(..., 'PerTrial', true)
%
%   Computes, in one call, the scaled correlogram of Velloric for every pair
%   of channels listed in Pairs. Row p of each result is identical to the bit
%   to the matching row of
%       R = Velloric(S, W, T, Signals(i,:), Signals(j,:), F)   with [i j] = Pairs(p,:)
%   NaN placement included, whatever the number of threads. The call prints
%   nothing, except a progress line every ten seconds for a run that takes
%   longer than two (pairs done, or for one pair its trials done, time so far
%   and time left). Ctrl-C stops a run within a fraction of a second, also in
%   the middle of a long pair, as it stops any other command, and leaves no
%   result and no thread behind.
%
%   Arguments:
%     ScaleSegmentSize     S, samples per segment: a whole number 1 ... T.
%     CorrelationWindow    W, the largest lag in samples: a whole number 1 ... T.
%     TrialLength          T, samples per trial, as in Velloric.
%     Signals              a C x N matrix, one channel per row (the row-signal
%                          convention of Velloric): double, or single, integer
%                          or logical, read as double() reads them and rounded
%                          to single precision once for all pairs. Complex,
%                          sparse and other arrays are refused.
%     Pairs                a P x 2 matrix of channel numbers 1 ... C; row p
%                          asks for the correlogram of channel Pairs(p,1)
%                          (the first signal) with channel Pairs(p,2). A pair
%                          may repeat, and [i i] gives an autocorrelogram.
%                          [] means every pair i < j, in the order of
%                          nchoosek(1:C, 2).
%     UseFisherZTransform  1: average through the Fisher z transform; 0: plain
%                          average. Logical true and false are accepted.
%     Threads              optional. 0 or absent: every core this process may
%                          run on (its CPU affinity, so a batch system's or
%                          taskset's limit is kept); the usual choice. 1: the
%                          calling thread alone, for use inside a worker pool
%                          of the host's own (parfor, batch jobs), which
%                          already keeps every core busy. n: n threads, at
%                          most the cores this process may run on (more only
%                          take turns; the results are the same).
%
%     Options, as name-value pairs after the arguments above (names in any
%     case; 'Threads', n may stand for the numeric Threads argument):
%       'Precision', 'single'  the default: the arithmetic of Velloric, every
%                              row identical to it to the bit.
%       'Precision', 'double'  samples kept as doubles, every product, sum
%                              and coefficient in double precision, with
%                              sums whose error does not grow with the
%                              recording's length: right on long recordings,
%                              where single precision loses digits (a sum of
%                              2^24 coefficients stops growing in single
%                              precision). A coefficient that rounding
%                              carries past +-1 is clipped and counted.
%                              Twice the memory for Signals.
%       'PerTrial', true       also each trial's results, the short last
%                              trial included, for statistics across trials.
%
%   Results, P x (2*W+1) double matrices, one row per pair, one column per lag:
%     Correlograms  the scaled correlograms (row 1 of Velloric's result).
%     Sums          the sums of the coefficients (row 2).
%     Counts        the numbers of coefficients (row 3).
%   Lags: column c holds lag c - W - 1, so lags = -W:W; a peak at a positive
%   lag means the first signal of the pair leads.
%   With 'PerTrial', true, two P x (2*W+1) x trials arrays more, each trial
%   computed alone: TrialSums, its sum of coefficients (plain average) or of
%   their Fisher z values, z = atanh(r / 1.12) (Fisher average; 0 where a
%   lag has none), and TrialCounts, its numbers of coefficients, which add
%   up to Counts. VelloricSignificance gives error bars, a shift predictor
%   and surrogate bands.
%
%   Errors: parameters out of range, bad Pairs and refused classes raise an
%   error with an identifier a script can catch, and no result:
%     correlograms:badParameter  S, W, T or UseFisherZTransform
%     correlograms:badSignals    Signals of a refused class or shape, or with
%                                more channels than samples (transposed?)
%     correlograms:badPairs      Pairs not integers in 1 ... C, or not P x 2
%     correlograms:badThreads    Threads not a whole number 0 ... 1024
%     correlograms:badPrecision  Precision not 'single' or 'double'
%     correlograms:usage         a wrong number of arguments or results
%     correlograms:outOfMemory   the call would hold more than three quarters
%                                of the memory available at its peak; raised
%                                before anything is converted, naming the
%                                argument that makes it large
%
%   Memory: Signals once in the run's precision (4*C*N bytes, 8*C*N in
%   double precision) shared by all threads, the three results
%   (24*P*(2*W+1) bytes, and as much again while Octave copies them on the
%   way out), and an engine per thread: 16 bytes a lag (72 in double
%   precision) and a scratch of about 80 bytes a sample of the piece of a
%   trial it works through (at most 16384 samples, or about 4096 plus W).
%   With many pairs, running sums of 8*P*(2*W+1)
%   bytes and at most 6 MiB of channels' trials prepared for all their
%   pairs; with few pairs, whose trials are shared out among the threads, a
%   ring of trials waiting to be added, at most 64 MiB. All of it is counted
%   by the check.
%
%   Example: all pairs of four channels, one of them plotted against its lags:
%       fs = 1000; t = (0:59999) / fs;
%       X = randn(4, numel(t));
%       X(2,:) = X(2,:) + circshift(X(1,:), 4);   % channel 2 echoes 1, 4 ms later
%       W = 20;
%       [C, S, N] = VelloricPairs(25, W, 1000, X, [], 0);
%       pairs = nchoosek(1:4, 2);                  % row p of C is pairs(p,:)
%       plot(-W:W, C(1,:)); xlabel('lag (ms)'); ylabel('scaled correlation');
%
%   See also Velloric, OstrandPairs.

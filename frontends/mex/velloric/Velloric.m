%VELLORIC  Scaled correlogram of two signals cut into trials.
%
%   R = Velloric(ScaleSegmentSize, CorrelationWindow, TrialLength, ...
%                SamplesA, SamplesB, UseFisherZTransform)
%
%   For every lag from -CorrelationWindow to +CorrelationWindow samples,
%   Velloric cuts the overlapping parts of the two signals inside each trial
%   into consecutive segments of ScaleSegmentSize samples, computes one
%   Pearson correlation coefficient per pair of segments (each segment with
%   its own mean and spread), and averages the valid coefficients of that lag
%   over all segments of all trials. Because every segment is centred on its
%   own mean, components slower than about one segment (drifts, offsets, slow
%   waves) drop out, and the correlogram shows the faster common activity.
%   Use Ostrand for the classic cross-correlogram of the same signals.
%
%   Arguments (scalars are truncated toward zero):
%     ScaleSegmentSize     S, samples per segment; 1 <= S <= TrialLength.
%                          Sets the slowest component kept: about
%                          1/(S * sampling interval).
%     CorrelationWindow    W, the largest lag in samples; 1 <= W <= TrialLength.
%     TrialLength          T, samples per trial. Trial i (i = 0, 1, ...)
%                          holds samples i*T+1 ... min(N, (i+1)*T) (1-based)
%                          of a signal of N samples, so the last trial may be
%                          shorter. Pairs never cross a trial boundary. If the
%                          signals differ in length, the shorter one sets the
%                          number of trials.
%     SamplesA, SamplesB   the two signals, each a row or a column vector of
%                          real numbers (double, or single, integer or
%                          logical, read as double() reads them); a column
%                          gives exactly the result of the same samples as a
%                          row. They are rounded to single precision and the
%                          computation runs in single precision. A matrix or
%                          an array of more than two dimensions is refused
%                          with a message and no result (pass one signal,
%                          such as X(:, k)), as are complex or sparse arrays.
%     UseFisherZTransform  1: average the coefficients through the Fisher z
%                          transform (coefficients are divided by 1.12 before
%                          the transform and the back-transformed mean is
%                          multiplied by 1.12); 0 or any value other than 1:
%                          plain mean of the coefficients.
%
%   Result: a 3 x (2*W+1) double matrix, one column per lag.
%     R(1,:)  the scaled correlogram: the average coefficient of each lag;
%             NaN where the lag got no valid coefficient.
%     R(2,:)  plain mode: the sum of the coefficients of each lag; Fisher
%             mode: 1.12*tanh(sum of the z values), which is not the sum of
%             the coefficients. NaN where R(1,:) is NaN.
%     R(3,:)  the number of coefficients used for each lag; 0 where R(1,:) is
%             NaN, never NaN itself. In plain mode R(1,:) = R(2,:) ./ R(3,:).
%
%   Lags: column c holds lag c - W - 1, so
%       lags = -W:W;      % lags(c) is the lag of column c; lag 0 is column W+1
%   Column c pairs sample s of SamplesA with sample s + lags(c) of SamplesB.
%   A peak at a positive lag L means that SamplesB repeats what SamplesA did L
%   samples earlier: the first signal leads. A peak at a negative lag means
%   the second signal leads.
%
%   NaN in R(1,:) and R(2,:) marks a lag without any valid coefficient: the
%   overlap of the two signals at that lag is shorter than one segment in
%   every trial (for full trials, |lag| > T - S), or every segment at that lag
%   is flat (constant samples) or holds NaN or Inf samples, which are skipped.
%   Empty SamplesA or SamplesB give NaN in rows 1 and 2 of every column and 0
%   in row 3.
%
%   Velloric prints a short trace of its parameters. Parameters outside the
%   ranges above are refused: it prints "Erroneous parameters in the
%   input..." and returns no result, so an assignment R = Velloric(...) then
%   raises an error (Octave: "value on right hand side of assignment is
%   undefined"). A call with other than 6 arguments prints the usage text and
%   returns no result in the same way.
%
%   Ctrl-C stops a call within a fraction of a second, however long its
%   trials: it is looked for between the pieces of the computation (each
%   trial, and pieces of a long trial). The interrupted call stores no
%   result (R keeps its old value) and the interrupt ends the command or
%   script as any interrupt does.
%
%   Example: two noisy 40 Hz channels at 1 kHz, the second 5 ms behind the
%   first, each on its own slow drift, in trials of 1 s:
%       fs = 1000; t = (0:19999) / fs;
%       a = sin(2*pi*40*t)         + 3*sin(2*pi*0.3*t) + 0.5*randn(size(t));
%       b = sin(2*pi*40*(t-0.005)) + 3*cos(2*pi*0.7*t) + 0.5*randn(size(t));
%       W = 10;
%       R = Velloric(25, W, 1000, a, b, 0);
%       lags = -W:W;
%       [~, c] = max(R(1,:));
%       fprintf('peak %.2f at lag %+d ms\n', R(1,c), lags(c));  % lag +5
%       plot(lags, R(1,:)); xlabel('lag (ms)'); ylabel('scaled correlation');
%
%   See also Ostrand.

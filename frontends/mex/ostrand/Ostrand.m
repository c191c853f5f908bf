%OSTRAND  Classic cross-correlogram of two signals cut into trials.
%
%   R = Ostrand(CorrelationWindow, TrialLength, SamplesA, SamplesB, NormalizeFlag)
%
%   For every lag from -CorrelationWindow to +CorrelationWindow samples,
%   Ostrand sums the products SamplesA(s) * SamplesB(s + lag) over all sample
%   pairs that lie inside one trial, over all trials, and normalizes the sums
%   as NormalizeFlag asks. No mean is removed and no variance is divided out,
%   so offsets and slow drifts of the signals dominate the result; Velloric
%   gives the scaled correlogram, which removes them.
%
%   Arguments (scalars are truncated toward zero):
%     CorrelationWindow  W, the largest lag in samples; 1 <= W <= TrialLength.
%     TrialLength        T, samples per trial. Trial i (i = 0, 1, ...) holds
%                        samples i*T+1 ... min(N, (i+1)*T) (1-based) of a
%                        signal of N samples, so the last trial may be
%                        shorter. Pairs never cross a trial boundary. If the
%                        signals differ in length, the shorter one sets the
%                        number of trials.
%     SamplesA, SamplesB the two signals, each a row or a column vector of
%                        real numbers (double, or single, integer or logical,
%                        read as double() reads them); a column gives exactly
%                        the result of the same samples as a row. They are
%                        rounded to single precision and products and sums
%                        are single precision. A matrix or an array of more
%                        than two dimensions is refused with a message and no
%                        result (pass one signal, such as X(:, k)), as are
%                        complex or sparse arrays.
%     NormalizeFlag      how each lag's sum is normalized, with n(lag) the
%                        number of pairs summed at that lag and n0 = n(0):
%                          0  unnormalized, biased: the raw sum
%                          1  normalized, biased: sum / n0
%                          2  unnormalized, unbiased: sum / n(lag) * n0
%                          3  normalized, unbiased: sum / n(lag), the mean
%                             product per pair
%                        Any other value gives the raw sum, as 0. Lags that no
%                        pair reaches hold 0 in every mode.
%
%   Result: a 1 x (2*W+1) double row, one column per lag: the (normalized)
%   cross-correlogram.
%
%   Lags: column c holds lag c - W - 1, so
%       lags = -W:W;      % lags(c) is the lag of column c; lag 0 is column W+1
%   Column c pairs sample s of SamplesA with sample s + lags(c) of SamplesB.
%   A peak at a positive lag L means that SamplesB repeats what SamplesA did L
%   samples earlier: the first signal leads. A peak at a negative lag means
%   the second signal leads. Swapping the two signals mirrors the columns
%   (up to rounding).
%
%   NaN: when SamplesA or SamplesB is empty every column is NaN. Otherwise NaN
%   appears only where NaN or infinite samples made a sum undefined; lags
%   without pairs are 0, not NaN.
%
%   Ostrand prints a short trace of its parameters. Parameters outside the
%   ranges above are refused: it prints "Erroneous parameters in the
%   input..." and returns no result, so an assignment R = Ostrand(...) then
%   raises an error (Octave: "value on right hand side of assignment is
%   undefined"). A call with other than 5 arguments prints the usage text and
%   returns no result in the same way.
%
%   Ctrl-C stops a call within a fraction of a second, however long its
%   trials: it is looked for between the pieces of the computation (each
%   trial, and pieces of a long trial). The interrupted call stores no
%   result (R keeps its old value) and the interrupt ends the command or
%   script as any interrupt does.
%
%   Example: two noisy 40 Hz channels at 1 kHz, the second 5 ms behind the
%   first, in trials of 1 s; mean product per pair (mode 3):
%       fs = 1000; t = (0:19999) / fs;
%       a = sin(2*pi*40*t)         + 0.5*randn(size(t));
%       b = sin(2*pi*40*(t-0.005)) + 0.5*randn(size(t));
%       W = 10;
%       R = Ostrand(W, 1000, a, b, 3);
%       lags = -W:W;
%       [~, c] = max(R);
%       fprintf('peak %.2f at lag %+d ms\n', R(c), lags(c));  % lag +5
%       plot(lags, R); xlabel('lag (ms)'); ylabel('mean product');
%
%   See also Velloric.

function velloric_test()
% Velloric as Octave loads it: a known result, the printed texts, refusal, a
% wrong argument count, column vectors read as rows, every refused argument
% class and shape, the converted classes, host errors from bad scalar
% arguments, and the session still alive and computing correctly after all
% of them. Any failed check raises an error.

  ramp = 1:6;
  known = [1 1 1; 2 3 2; 2 3 2];
  entry = "Entry in scaled correlogram-CC function...\n";
  success = "Scaled correlogram computed successfully!\n";
  refusal = ["Erroneous parameters in the input... The scaled correlation computation " ...
             "cannot proceed.\nPlease check that the CorrelationWindow <= TrialLength\n"];
  usage = "Parameter number missmatch! Velloric expects 6 parameters! See below...\n \t\t1. ScaleSegmentSize\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the scale segment of interest in sampling units\n \t\t2. CorrelationWindow\t- Integer Number; Scalar\t\t\t\t\t- The size of the correlation window (eg. 80 for a scaled correlation with lags of -80..+80); use the same units as the sampling of your samples\n \t\t3. TrialLength\t\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the trial in sampling units\n \t\t4. SamplesA\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the first channel\n \t\t5. SamplesB\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the second channel\n \t\t6. UseFisherZTransform  - Integer Number; Scalar\t\t\t\t\t- Set to 1 to use the Fisher Z transform to average the coefficients of correlation; set to 0 for normal computation \n \t\t\n \t\tReturn values:\n \t\tR = matrix(3,2*CorrW+1)\t- A return matrix with 3 rows and 2*piCorrelationWindow+1 columns. The matrix contains: \n \t\t\t\t\t\t\t\t- R(1,...) - The Scaled Correlogram - Vector of Doubles A vector containing the scaled correlogram, having 2 * piCorrelationWindow + 1 elements; lagg 0 is at position piCorrelationWindow + 1 in Matlab\n \t\t\t\t\t\t\t\t  Returns NaN (Not a Number) values bins for which correlation could not be defined (missing data, etc...) \n \t\t\t\t\t\t\t\t- R(2,...) - The sum of the correlation coefficients for a given bin; contains NaN (Not a Number) values bins for which correlation could not be defined (missing data, etc...). \n \t\t\t\t\t\t\t\t- R(3,...) - The count of valid correlation coefficients for a given bin, that are used to compute the scaled correlogram; \n \t\t\t\t\t\t\t\t- R(1,i) = R(2,i) / R(3,i); \n \t\t";

  % A known result with its trace, asked for or not.
  text = evalc("R = Velloric(2, 1, 6, ramp, ramp, 0);");
  assert(isequal(R, known), "known result: %s", mat2str(R));
  expect_text(text, [entry trace(2, 1, 6, 6, 6) success]);
  text = evalc("Velloric(2, 1, 6, ramp, ramp, 0);");
  expect_text(text, [entry trace(2, 1, 6, 6, 6) success]);
  assert(isequal(ans, known), "result when none is asked for");

  % Lag zero is column W + 1; B running two samples ahead of A shows at
  % column W + 1 - 2, the only stretch pair that is identical.
  signal = mod((1:42) * 7919, 101) - 50;
  a = signal(1:40);
  b = signal(3:42);
  R = quiet(4, 3, 20, a, b, 0);
  assert(isequal(size(R), [3 7]), "shape %s", mat2str(size(R)));
  assert(isequal(find(R(1, :) == 1), 2), "perfect correlation at columns %s", mat2str(find(R(1, :) == 1)));
  R = quiet(4, 3, 20, a, a, 0);
  assert(R(1, 4) == 1 && R(3, 4) == 10, "lag zero of a signal with itself: %s", mat2str(R(:, 4)));

  % Bins without coefficients: NaN above a zero count; row 3 is never NaN.
  R = quiet(3, 2, 4, 1:4, 1:4, 0);
  assert(isequaln(R, [NaN 1 1 1 NaN; NaN 1 1 1 NaN; 0 1 1 1 0]), "no-coefficient bins: %s", mat2str(R));

  % Only a flag that truncates to 1 selects the Fisher mode.
  fisher = quiet(2, 1, 6, ramp, ramp, 1);
  assert(! isequal(fisher, known), "Fisher mode gives the plain result");
  assert(isequal(quiet(2, 1, 6, ramp, ramp, 1.9), fisher), "flag 1.9");
  assert(isequal(quiet(2, 1, 6, ramp, ramp, NaN), known), "flag NaN");
  assert(isequal(quiet(2, 1, 6, ramp, ramp, 2), known), "flag 2");

  % Refused parameters: the trace, then the refusal, and no result.
  text = evalc("Velloric(2, 0, 10, ramp, 1:3, 0);");
  expect_text(text, [entry trace(2, 0, 10, 6, 3) refusal]);
  expect_no_result("Velloric(2, 0, 10, ramp, ramp, 0)");

  % A wrong argument count prints the usage only.
  for call = {"Velloric(2, 1, 6, ramp, ramp)", "Velloric(2, 1, 6, ramp, ramp, 0, 0)", "Velloric()"}
    text = evalc([call{1} ";"]);
    expect_text(text, [entry usage]);
    expect_no_result(call{1});
  end

  % Empty samples of any shape: NaN, NaN, 0 in every column, and success.
  for empty = {[], zeros(1, 0), zeros(0, 5), zeros(5, 0), zeros(2, 0, 3)}
    samples = empty{1};
    text = evalc("R = Velloric(2, 1, 6, samples, ramp, 0);");
    expect_text(text, [entry trace(2, 1, 6, 0, 6) success]);
    assert(isequaln(R, repmat([NaN; NaN; 0], 1, 3)), "empty %s: %s", mat2str(size(samples)), mat2str(R));
  end

  % A column vector holds the samples of its row in the same order: every
  % mix of rows and columns gives the row result to the bit, in both modes
  % and for other classes too, and the trace counts every sample.
  signal = mod((1:47) * 7919, 101) - 50;
  a = signal(1:45);
  b = signal(3:46);
  for flag = [0 1]
    expected = quiet(4, 3, 20, a, b, flag);
    assert(any(expected(3, :) > 0), "no coefficients to compare");
    text = evalc("R = Velloric(4, 3, 20, a', b', flag);");
    expect_text(text, [entry trace(4, 3, 20, 45, 44) success]);
    expect_identical(R, expected, sprintf("columns, flag %d", flag));
    expect_identical(quiet(4, 3, 20, a', b, flag), expected, sprintf("column A, flag %d", flag));
    expect_identical(quiet(4, 3, 20, a, b', flag), expected, sprintf("column B, flag %d", flag));
  end
  for convert = {@single, @int16, @logical}
    x = convert{1}(a);
    expect_identical(quiet(4, 3, 20, x', b', 0), quiet(4, 3, 20, x, b, 0), class(x));
  end

  % Other real classes are converted as double() would, then used as usual.
  % Negative values too, so that a signed class read as unsigned shows (the
  % unsigned classes hold 0 for them, as double() then reads).
  values = mod((1:30) * 37, 23) - 11;
  for convert = {@single, @int8, @uint8, @int16, @uint16, @int32, @uint32, @int64, @uint64, @logical}
    x = convert{1}(values);
    expected = quiet(5, 2, 15, double(x), values, 0);
    assert(isequaln(quiet(5, 2, 15, x, values, 0), expected), "%s samples", class(x));
    assert(isequaln(quiet(5, 2, 15, values, x, 1), quiet(5, 2, 15, values, double(x), 1)), ...
           "%s samples, Fisher mode", class(x));
  end

  % Every refused class, in either sample position: one message, no result.
  refused = refused_sample_classes(ramp);
  for k = 1:rows(refused)
    [x, kind] = refused{k, :};
    text = evalc("Velloric(2, 1, 6, x, ramp, 0);");
    expect_text(text, [entry class_refusal_text("Velloric", "SamplesA", 4, kind)]);
    expect_no_result("Velloric(2, 1, 6, x, ramp, 0)");
    text = evalc("Velloric(2, 1, 6, ramp, x, 0);");
    expect_text(text, [entry class_refusal_text("Velloric", "SamplesB", 5, kind)]);
  end

  % Matrices and arrays of more than two dimensions, in either position:
  % one message naming the argument and its shape, and no result.
  refused = refused_sample_shapes(ramp);
  for k = 1:rows(refused)
    [x, shape] = refused{k, :};
    text = evalc("Velloric(2, 1, 6, x, ramp, 0);");
    expect_text(text, [entry shape_refusal_text("Velloric", "SamplesA", 4, shape)]);
    expect_no_result("Velloric(2, 1, 6, x, ramp, 0)");
    text = evalc("Velloric(2, 1, 6, ramp, x, 0);");
    expect_text(text, [entry shape_refusal_text("Velloric", "SamplesB", 5, shape)]);
    expect_no_result("Velloric(2, 1, 6, ramp, x, 0)");
  end

  % Scalar arguments the host cannot read raise its own error.
  for call = {"Velloric(2, 1, 6, ramp, ramp, [])", "Velloric(@sin, 1, 6, ramp, ramp, 0)", ...
              "Velloric({2}, 1, 6, ramp, ramp, 0)"}
    try
      evalc(call{1});
      raised = false;
    catch
      raised = true;
    end
    assert(raised, "%s raised no error", call{1});
  end

  % The session is alive and still correct.
  assert(isequal(quiet(2, 1, 6, ramp, ramp, 0), known), "known result after the bad calls");
  printf("Velloric: all checks passed\n");
end

% The result of a call whose printed text is not under test.
function R = quiet(varargin)
  evalc("R = Velloric(varargin{:});");
end

function text = trace(S, W, T, NA, NB)
  text = sprintf(["Scale segment window size: %d\nCorrelation window: %d\nTrial length: %d\n" ...
                  "Samples for the first channel: %d\nSamples for the second channel: %d\n"], ...
                 S, W, T, NA, NB);
end

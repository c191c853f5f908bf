function ostrand_test()
% Ostrand as Octave loads it: known results in every mode, the printed texts,
% refusal, a wrong argument count, column vectors read as rows, every
% refused argument class and shape, the converted classes, and the session
% still alive and computing correctly after all of them. Any failed check
% raises an error.

  ramp = 1:5;
  raw = [26 40 55 40 26];
  entry = "Entry in classic cross-correlogram-CC function...\n";
  success = "Classical cross-correlogram computed successfully!\n";
  refusal = ["Erroneous parameters in the input... The cross-correlation computation " ...
             "cannot proceed.\nPlease check that the CorrelationWindow <= TrialLength\n"];
  usage = "Parameter number missmatch! Ostrand expects 5 parameters! See below...\n \t\t1. CorrelationWindow\t- Integer Number; Scalar\t\t\t\t\t- The half size of the cross correlation window (eg. 80 for a cross correlation on the scale of -80..+80); use again the same units as the sampling of your time stamps\n \t\t2. TrialLength\t\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the trial in units of your time stamps\n \t\t3. SamplesA\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the first signal\n \t\t4. SamplesB\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the second signal\n \t\t5. NormalizeFlag\t\t- Integer Number; Scalar\t\t\t\t\t- Flag that decides how to normalize the correlogram: 0 -unnormalized, biased; 1 - normalized, biased; 2 - unnormalized, unbiased; 3 - normalized, unbiased\n \t\t";

  % Known results with their trace; normalizations in single precision.
  text = evalc("R = Ostrand(2, 5, ramp, ramp, 0);");
  assert(isequal(R, raw), "raw sums: %s", mat2str(R));
  expect_text(text, [entry trace(2, 5, 5, 5) success]);
  s = single(raw);
  n = single([3 4 5 4 3]);
  expected = {1, double(s / 5); 2, double(s ./ n * 5); 3, double(s ./ n); 7, raw};
  for k = 1:rows(expected)
    [mode, values] = expected{k, :};
    R = quiet(2, 5, ramp, ramp, mode);
    assert(isequal(R, values), "mode %d: %s", mode, mat2str(R, 9));
  end
  text = evalc("Ostrand(2, 5, ramp, ramp, 0);");
  assert(isequal(ans, raw), "result when none is asked for");

  % Lag zero is column W + 1: impulses at samples 4 of A and 6 of B (from 1)
  % meet in column W + 3 only.
  a = zeros(1, 8); a(4) = 1;
  b = zeros(1, 8); b(6) = 1;
  assert(isequal(quiet(2, 10, a, b, 0), [0 0 0 0 1]), "impulse pair not at column 5");

  % Empty samples: NaN everywhere, and success.
  text = evalc("R = Ostrand(2, 5, ramp, zeros(0, 4), 0);");
  expect_text(text, [entry trace(2, 5, 5, 0) success]);
  assert(isequaln(R, NaN(1, 5)), "empty samples: %s", mat2str(R));

  % A column vector holds the samples of its row in the same order: the row
  % result to the bit in every mode, with every sample in the trace.
  a = mod((1:23) * 37, 23) / 7 - 1.5;
  b = mod((1:19) * 11, 17) - 8.25;
  for mode = 0:3
    expected = quiet(3, 7, a, b, mode);
    text = evalc("R = Ostrand(3, 7, a', b', mode);");
    expect_text(text, [entry trace(3, 7, 23, 19) success]);
    expect_identical(R, expected, sprintf("columns, mode %d", mode));
    expect_identical(quiet(3, 7, a', b, mode), expected, sprintf("column A, mode %d", mode));
  end
  expect_identical(quiet(3, 7, int8(b'), single(a'), 3), quiet(3, 7, int8(b), single(a), 3), ...
                   "int8 and single columns");

  % Refused parameters: the trace, then the refusal, and no result.
  text = evalc("Ostrand(5, 3, ramp, 1:2, 0);");
  expect_text(text, [entry trace(5, 3, 5, 2) refusal]);
  expect_no_result("Ostrand(5, 3, ramp, ramp, 0)");

  % A wrong argument count prints the usage only.
  for call = {"Ostrand(2, 5, ramp, ramp)", "Ostrand(2, 5, ramp, ramp, 0, 0)"}
    text = evalc([call{1} ";"]);
    expect_text(text, [entry usage]);
    expect_no_result(call{1});
  end

  % Other real classes are converted as double() would.
  % Negative values too, so that a signed class read as unsigned shows (the
  % unsigned classes hold 0 for them, as double() then reads).
  values = mod((1:30) * 37, 23) - 11;
  for convert = {@single, @int8, @uint8, @int16, @uint16, @int32, @uint32, @int64, @uint64, @logical}
    x = convert{1}(values);
    assert(isequal(quiet(3, 10, x, values, 3), quiet(3, 10, double(x), values, 3)), "%s samples", class(x));
  end

  % Every refused class, in either sample position: one message, no result.
  refused = refused_sample_classes(ramp);
  for k = 1:rows(refused)
    [x, kind] = refused{k, :};
    text = evalc("Ostrand(2, 5, x, ramp, 0);");
    expect_text(text, [entry class_refusal_text("Ostrand", "SamplesA", 3, kind)]);
    expect_no_result("Ostrand(2, 5, x, ramp, 0)");
    text = evalc("Ostrand(2, 5, ramp, x, 0);");
    expect_text(text, [entry class_refusal_text("Ostrand", "SamplesB", 4, kind)]);
  end

  % Matrices and arrays of more than two dimensions, in either position:
  % one message naming the argument and its shape, and no result.
  refused = refused_sample_shapes(ramp);
  for k = 1:rows(refused)
    [x, shape] = refused{k, :};
    text = evalc("Ostrand(2, 5, x, ramp, 0);");
    expect_text(text, [entry shape_refusal_text("Ostrand", "SamplesA", 3, shape)]);
    expect_no_result("Ostrand(2, 5, x, ramp, 0)");
    text = evalc("Ostrand(2, 5, ramp, x, 0);");
    expect_text(text, [entry shape_refusal_text("Ostrand", "SamplesB", 4, shape)]);
    expect_no_result("Ostrand(2, 5, ramp, x, 0)");
  end

  % Scalar arguments the host cannot read raise its own error.
  for call = {"Ostrand(2, 5, ramp, ramp, [])", "Ostrand(@sin, 5, ramp, ramp, 0)"}
    try
      evalc(call{1});
      raised = false;
    catch
      raised = true;
    end
    assert(raised, "%s raised no error", call{1});
  end

  % The session is alive and still correct.
  assert(isequal(quiet(2, 5, ramp, ramp, 0), raw), "known result after the bad calls");
  printf("Ostrand: all checks passed\n");
end

% The result of a call whose printed text is not under test.
function R = quiet(varargin)
  evalc("R = Ostrand(varargin{:});");
end

function text = trace(W, T, NA, NB)
  text = sprintf(["Correlation window: %d\nTrial length: %d\n" ...
                  "Samples for the first signal: %d\nSamples for the second signal: %d\n"], ...
                 W, T, NA, NB);
end

function torture_test(calls, seed)
% One Octave session calls Velloric and Ostrand `calls` times (default 5000)
% with random argument lists, valid and not: wrong argument counts, refused
% classes, columns, refused shapes (matrices, more than two dimensions), NaN and out-of-range parameters, refused parameters,
% unreadable scalars, empty and special-valued samples. For every call the
% printed text, whether it raised an error and whether it stored a result
% are predicted from the arguments alone; every result is compared exactly
% with reference_velloric / reference_ostrand, which follow the definitions
% in the same single and double precisions, so no tolerance is needed. The
% one freedom the definitions leave, the last bit of Fisher mode's
% logarithm, can change the rounding of a z value close to a boundary of
% single precision: reference_velloric then lists each outcome, and the
% result must be one of them.
% Then the leak probes repeat calls with large signals on every path that
% makes sample buffers and check that resident memory stays flat. Any
% failed check raises an error; the last line says what was done.

  if nargin < 1
    calls = 5000;
  end
  if nargin < 2
    seed = 20261220;
  end
  rand("state", seed);
  randn("state", seed);
  plugins = {velloric_layout(), ostrand_layout()};

  % The first calls load both plug-ins and let Octave's allocator settle;
  % resident memory is measured from there on.
  warm_up = min(200, floor(calls / 4));
  tally = struct("result", 0, "usage", 0, "refusal", 0, "class", 0, "shape", 0, "error", 0);
  for k = 1:calls
    if k == warm_up + 1
      rss_after_warm_up = resident_bytes();
    end
    layout = plugins{randi(2)};
    args = random_arguments(layout);
    outcome = run_and_check(layout, args, sprintf("call %d", k));
    tally.(outcome) += 1;
  end
  rss_growth = resident_bytes() - rss_after_warm_up;
  % Octave keeps a little of what the calls' own values used (under 1 MiB
  % here); a leak of the small buffers these calls make would hardly show
  % against that, which is what the probes below are for. This bound
  % catches gross leaks only.
  assert(rss_growth < 8 * 2^20, "resident memory grew by %.1f MiB over %d random calls", ...
         rss_growth / 2^20, calls - warm_up);

  probes = leak_probes();

  % Still alive and still right.
  evalc("R = Velloric(2, 1, 6, 1:6, 1:6, 0);");
  assert(isequal(R, [1 1 1; 2 3 2; 2 3 2]), "Velloric after the torture: %s", mat2str(R));
  evalc("R = Ostrand(2, 5, 1:5, 1:5, 0);");
  assert(isequal(R, [26 40 55 40 26]), "Ostrand after the torture: %s", mat2str(R));

  printf(["torture: %d random calls (%d results compared exactly, %d usage, %d refused " ...
          "parameters, %d refused classes, %d refused shapes, %d host errors); RSS after " ...
          "%d warm-up calls %.1f MiB, grew %+.2f MiB\n"], calls, tally.result, tally.usage, ...
         tally.refusal, tally.class, tally.shape, tally.error, warm_up, rss_after_warm_up / 2^20, ...
         rss_growth / 2^20);
  printf("%s\n", probes{:});
end

% ---- what each plug-in reads and prints --------------------------------------

function layout = velloric_layout()
  layout.name = "Velloric";
  layout.count = 6;
  layout.integers = [1 2 3];
  layout.samples = [4 5];
  layout.flag = 6;
  layout.entry = "Entry in scaled correlogram-CC function...\n";
  layout.usage_start = "Parameter number missmatch! Velloric expects 6 parameters! See below...\n";
  layout.refusal = ["Erroneous parameters in the input... The scaled correlation computation " ...
                    "cannot proceed.\nPlease check that the CorrelationWindow <= TrialLength\n"];
  layout.success = "Scaled correlogram computed successfully!\n";
  layout.trace = @(p, NA, NB) sprintf(["Scale segment window size: %d\nCorrelation window: %d\n" ...
    "Trial length: %d\nSamples for the first channel: %d\nSamples for the second channel: %d\n"], ...
    p(1), p(2), p(3), NA, NB);
  % S >= 1, 1 <= W < 2^30, T >= 1, S <= T, W <= T.
  layout.accepts = @(p) p(1) >= 1 && p(2) >= 1 && p(3) >= 1 && p(1) <= p(3) && ...
                        p(2) <= p(3) && p(2) < 2^30;
  layout.reference = @(p, a, b, flag) reference_velloric(p(1), p(2), p(3), a, b, flag);
  layout.window = @(p) p(2);
end

function layout = ostrand_layout()
  layout.name = "Ostrand";
  layout.count = 5;
  layout.integers = [1 2];
  layout.samples = [3 4];
  layout.flag = 5;
  layout.entry = "Entry in classic cross-correlogram-CC function...\n";
  layout.usage_start = "Parameter number missmatch! Ostrand expects 5 parameters! See below...\n";
  layout.refusal = ["Erroneous parameters in the input... The cross-correlation computation " ...
                    "cannot proceed.\nPlease check that the CorrelationWindow <= TrialLength\n"];
  layout.success = "Classical cross-correlogram computed successfully!\n";
  layout.trace = @(p, NA, NB) sprintf(["Correlation window: %d\nTrial length: %d\n" ...
    "Samples for the first signal: %d\nSamples for the second signal: %d\n"], p(1), p(2), NA, NB);
  % 1 <= W < 2^30, T >= 1, W <= T.
  layout.accepts = @(p) p(1) >= 1 && p(2) >= 1 && p(1) <= p(2) && p(1) < 2^30;
  layout.reference = @(p, a, b, flag) reference_ostrand(p(1), p(2), a, b, flag);
  layout.window = @(p) p(1);
end

% ---- random argument lists ----------------------------------------------------

function args = random_arguments(layout)
  r = rand();
  if r < 0.08
    counts = setdiff(0:8, layout.count);   % a wrong argument count
    args = cell(1, counts(randi(numel(counts))));
    for k = 1:numel(args)
      args{k} = random_anything();
    end
    return;
  end
  T = random_trial_length();
  args = cell(1, layout.count);
  for k = layout.integers
    args{k} = random_parameter(T);
  end
  args{layout.integers(end)} = T;   % the trial length
  if r < 0.30
    % Mostly parameters the plug-in refuses, or reads oddly.
    for k = layout.integers(1:end - 1)
      args{k} = random_odd_parameter(T);
    end
  end
  for k = layout.samples
    args{k} = random_samples(T, args{layout.samples(1)});
  end
  args{layout.flag} = random_flag();
  if r > 0.88
    % One argument the host cannot read as a scalar, or a refused class.
    k = [layout.integers layout.flag layout.samples](randi(layout.count));
    args{k} = random_unreadable();
  end
end

function T = random_trial_length()
  if rand() < 0.9
    T = randi(16);
  else
    T = [1 2 31 40 64 100 2^31 - 1](randi(7));
  end
end

% A valid parameter around the trial length.
function value = random_parameter(T)
  small = min(T, 10);   % keeps the reference's 2W+1 bins few
  value = randi(small);
end

function value = random_odd_parameter(T)
  choices = {0, -1, -T, T + 1, T + randi(3), 1.9, 2.9, -0.5, NaN, Inf, -Inf, 1e10, ...
             2^30, 2^31, -2^31 - 1, int32(min(T, 5)), single(2), true, uint8(1), "a", ...
             min(T, 3) + 0.99, [2 5 7]};
  value = choices{randi(numel(choices))};
end

function value = random_flag()
  choices = {0, 1, 1, 2, 3, 7, -1, 1.9, 0.5, NaN, Inf, int8(1), single(3), true};
  value = choices{randi(numel(choices))};
end

% A signal: random style, class and shape, a few special values sometimes.
function x = random_samples(T, other)
  n = [randi(64), T * randi(4), T * randi(3) + 1, 0, randi(8)](randi(5));
  n = min(n, 200);
  switch randi(6)
    case 1
      x = randn(1, n);
    case 2
      x = randi([-8 8], 1, n);
    case 3
      x = (1:n) * [1 -0.5 3](randi(3));
    case 4
      x = repmat([0 1 -2.5](randi(3)), 1, n);
    case 5
      % The other signal shifted: correlations near 1 and -1.
      if isnumeric(other) && ! isempty(other) && isreal(other) && ! issparse(other)
        other = double(other(:).');
        x = [other(1 + randi(3):end), randn(1, n)](1:n);
      else
        x = randn(1, n);
      end
    otherwise
      x = randn(1, n) .* 10 .^ randi([-30 30], 1, n);
  end
  if n > 0 && rand() < 0.25
    specials = [NaN Inf -Inf 1e300 -0 1e-320 3.4e38 2^31];
    x(randi(n, 1, randi(3))) = specials(randi(numel(specials), 1, 1));
  end
  switch randi(12)
    case 1
      x = single(x);
    case 2
      x = int16(x);
    case 3
      x = uint8(abs(x));
    case 4
      x = logical(x != 0 & ! isnan(x));
    case 5
      x = x(:);   % a column: every sample, as the row
    case 6
      if n >= 4   % a matrix, or more than two dimensions: refused
        even = x(1:2 * floor(n / 2));
        x = {reshape(even, 2, []), reshape(even, 1, [], 2), reshape(x, 1, 1, n)}{randi(3)};
      end
    case 7
      x = zeros([0 n 1; n 0 1; 0 0 1; 2 0 n](randi(4), :));   % empty in every way
  end
end

function value = random_unreadable()
  choices = {[], zeros(0, 3), {}, {2}, struct("a", 1), @sin, int8([]), ...
             (1:3) + 2i, sparse([0 1 2]), "abc", containers.Map()};
  value = choices{randi(numel(choices))};
end

function value = random_anything()
  choices = {1, 2, 10, 1:10, randn(1, 7), [], "x", {1}, int32(4), single(1:5), NaN, true};
  value = choices{randi(numel(choices))};
end

% ---- what a call must do --------------------------------------------------------

% The integer a scalar argument is read as, or [] when reading it is a host
% error: truncation toward zero, NaN and out-of-range values to -2^31.
function value = expected_integer(x)
  if isempty(x) || iscell(x) || isstruct(x) || is_function_handle(x) || isobject(x)
    value = [];
    return;
  end
  v = double(real(full(x(1))));
  if issparse(x)
    nonzero = nonzeros(x);
    v = 0;
    if ! isempty(nonzero)
      v = double(nonzero(1));
    end
  end
  if isnan(v) || fix(v) < -2^31 || fix(v) > 2^31 - 1
    value = -2^31;
  else
    value = fix(v);
  end
end

% What a refused sample argument is called in the message, or "".
function kind = refused_kind(x)
  if ischar(x)
    kind = "a char array";
  elseif iscell(x)
    kind = "a cell array";
  elseif isstruct(x)
    kind = "a struct array";
  elseif is_function_handle(x)
    kind = "a function handle";
  elseif ! (isnumeric(x) || islogical(x))
    kind = "an object or array of another class";
  elseif issparse(x)
    kind = "a sparse array";
  elseif iscomplex(x)
    kind = "a complex array";
  else
    kind = "";
  end
end

% What a sample argument of a converted class that holds more than one
% signal is called in the message, or "" for a row, a column or an empty
% array.
function shape = refused_shape(x)
  if isempty(x) || (ndims(x) == 2 && (rows(x) == 1 || columns(x) == 1))
    shape = "";
  else
    sizes = strjoin(arrayfun(@num2str, size(x), "UniformOutput", false), " x ");
    shape = sprintf("a %s %s", sizes, {"matrix", "array"}{1 + (ndims(x) > 2)});
  end
end

% The samples of a converted row or column: all its elements in order, as
% double() gives them, rounded to single.
function s = expected_samples(x)
  s = single(double(x(:).'));
end

% Works out what the call must print, raise and return, makes it, checks it,
% and says which kind of outcome it was.
function outcome = run_and_check(layout, args, label)
  expected_text = layout.entry;
  raises = false;
  reference = [];
  if numel(args) != layout.count
    outcome = "usage";
  else
    outcome = "";
    params = [];
    for k = layout.integers
      v = expected_integer(args{k});
      if isempty(v)
        outcome = "error";
        break;
      end
      params(end + 1) = v;
    end
    names = {"SamplesA", "SamplesB"};
    samples = {};
    for s = 1:2
      if ! isempty(outcome)
        break;
      end
      position = layout.samples(s);
      kind = refused_kind(args{position});
      if ! isempty(kind)
        outcome = "class";
        expected_text = [expected_text class_refusal_text(layout.name, names{s}, position, kind)];
      elseif ! isempty(shape = refused_shape(args{position}))
        outcome = "shape";
        expected_text = [expected_text shape_refusal_text(layout.name, names{s}, position, shape)];
      else
        samples{s} = expected_samples(args{position});
      end
    end
    if isempty(outcome)
      flag = expected_integer(args{layout.flag});
      if isempty(flag)
        outcome = "error";
      end
    end
    if isempty(outcome)
      expected_text = [expected_text layout.trace(params, numel(samples{1}), numel(samples{2}))];
      if layout.accepts(params)
        outcome = "result";
        expected_text = [expected_text layout.success];
        reference = layout.reference(params, samples{1}, samples{2}, flag);
      else
        outcome = "refusal";
        expected_text = [expected_text layout.refusal];
      end
    end
    raises = strcmp(outcome, "error");
  end

  clear ans;
  try
    text = evalc(sprintf("%s(args{:});", layout.name));
    raised = false;
  catch err
    raised = true;
  end
  context = sprintf("%s: %s%s", label, layout.name, describe_arguments(args));
  if raises
    assert(raised, "%s raised no error", context);
    return;
  end
  if raised
    error("%s raised: %s", context, err.message);
  end
  if strcmp(outcome, "usage")
    assert(strncmp(text, [layout.entry layout.usage_start], ...
                   numel(layout.entry) + numel(layout.usage_start)), ...
           "%s printed:\n%s", context, text);
  else
    assert(strcmp(text, expected_text), "%s printed:\n[%s]\nexpected:\n[%s]", ...
           context, text, expected_text);
  end
  stored = exist("ans", "var") == 1;
  assert(stored == strcmp(outcome, "result"), "%s: stored a result: %d", context, stored);
  if stored
    R = ans;
    assert(matches_reference(R, reference), "%s:\nresult    %s\nreference %s", ...
           context, mat2str(R, 9), mat2str(reference(:, :, 1), 9));
  end
end

% The result against its reference, exactly, column by column; where the
% reference has further pages (reference_velloric) a column may match any.
function same = matches_reference(R, reference)
  same = isequal(size(R), [rows(reference), columns(reference)]);
  for c = 1:columns(R)
    if ! same
      return;
    end
    same = false;
    for p = 1:size(reference, 3)
      same = same || isequaln(R(:, c), reference(:, c, p));
    end
  end
end

% ---- leak probes --------------------------------------------------------------

% Each probe repeats one call whose sample buffers are large (2^17 samples,
% 512 KiB each in single precision) on a path that makes them: a success, a
% refusal after both buffers, a refused second signal after the first
% buffer, and a host error at the flag after both buffers. A leaked buffer
% per call would grow resident memory by 512 KiB or more per call, 75 MiB
% or more over a probe; the bound allows 8 MiB.
function report = leak_probes()
  n = 2^17;
  x = mod((1:n) * 7919, 101) - 50;
  y = mod((1:n) * 104729, 97) - 48;
  probes = {
    "Velloric success",               @() Velloric(64, 2, 4096, x, y, 0),  false;
    "Velloric refusal",               @() Velloric(2, 0, 10, x, y, 0),     false;
    "Velloric refused SamplesB",      @() Velloric(2, 1, 10, x, {y}, 0),   false;
    "Velloric host error at the flag", @() Velloric(2, 1, 10, x, y, []),   true;
    "Ostrand success",                @() Ostrand(2, 4096, x, y, 3),       false;
    "Ostrand refusal",                @() Ostrand(5, 3, x, y, 0),          false;
    "Ostrand refused SamplesB",       @() Ostrand(2, 10, x, sparse(y), 0), false;
    "Ostrand host error at the flag", @() Ostrand(2, 10, x, y, {}),        true;
  };
  repeats = 150;
  report = {};
  for p = 1:rows(probes)
    [name, call, raises] = probes{p, :};
    for k = 1:repeats + 10
      if k == 11
        before = resident_bytes();
      end
      try
        evalc("call();");
        raised = false;
      catch
        raised = true;
      end
      assert(raised == raises, "%s: raised %d", name, raised);
    end
    grown = resident_bytes() - before;
    assert(grown < 8 * 2^20, "%s: resident memory grew by %.1f MiB over %d calls", ...
           name, grown / 2^20, repeats);
    report{end + 1} = sprintf("leak probe %-32s %d calls, RSS %+.2f MiB", [name ":"], repeats, ...
                              grown / 2^20);
  end
end

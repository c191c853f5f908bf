function R = reference_ostrand(W, T, a, b, mode)
% The classic cross-correlogram straight from its definitions: per lag, the
% single-precision products of the sample pairs of each trial that lie that
% far apart, summed in single precision in trial order and, within a trial,
% in increasing t; then normalized by the pair counts in single precision.
% W, T and mode are the integers the plug-in reads (an accepted request), a
% and b the single-precision samples it converts. Returns what Ostrand
% returns.
  bins = 2 * W + 1;
  NA = numel(a);
  NB = numel(b);
  if NA == 0 || NB == 0
    R = NaN(1, bins);
    return;
  end
  trials = double(min(ceil(single(NA) / single(T)), ceil(single(NB) / single(T))));
  sums = zeros(1, bins, "single");
  pairs = zeros(1, bins);
  for k = 1:bins
    lag = k - 1 - W;   % pairs sample t of A with sample t + lag of B
    products = single([]);
    for i = 0:trials - 1
      start = i * T;
      endA = min(NA, (i + 1) * T) - 1;
      endB = min(NB, (i + 1) * T) - 1;
      t = max(start, start - lag):min(endA, endB - lag);
      products = [products, a(t + 1) .* b(t + lag + 1)];
    end
    sums(k) = sum(products);   % Octave adds in index order, from 0
    pairs(k) = numel(products);
  end
  n0 = single(pairs(W + 1));
  n = single(pairs);
  counted = pairs != 0;
  switch mode
    case 1
      sums = sums / n0;
    case 2
      sums(counted) = (sums(counted) ./ n(counted)) * n0;
    case 3
      sums(counted) = sums(counted) ./ n(counted);
  end
  R = double(sums);
  R(sums == single(-100000000)) = NaN;   % the plug-in's no-value marker
end

function R = reference_velloric(S, W, T, a, b, flag)
% The scaled correlogram straight from its definitions, in the precisions
% they name: single-precision samples, products rounded to single, each
% segment's five sums in double, coefficients, their sums and averages in
% single. S, W, T and flag are the integers the plug-in reads (an accepted
% request), a and b the single-precision samples it converts. Returns what
% Velloric returns: averages, sums (NaN without a coefficient) and counts.
  no_value = single(-100000000);
  bins = 2 * W + 1;
  total = zeros(1, bins, "single");
  counts = zeros(1, bins);
  NA = numel(a);
  NB = numel(b);
  R = [NaN(2, bins); counts];
  if NA == 0 || NB == 0
    return;
  end
  trials = double(min(ceil(single(NA) / single(T)), ceil(single(NB) / single(T))));
  for i = 0:trials - 1
    % Inclusive 0-based bounds of trial i in each signal.
    startA = i * T;
    startB = i * T;
    endA = min(NA, (i + 1) * T) - 1;
    endB = min(NB, (i + 1) * T) - 1;
    if startA > endA || startB > endB
      continue;
    end
    for j = 0:bins - 1
      e = W - j;
      firstA = min(max(startA, startB + e), endA);
      lastA = max(min(endB + e, endA), startA);
      firstB = min(max(startB, startB - e), endB);
      lastB = max(min(endB - e, endB), startB);
      if firstA > lastA || firstB > lastB
        continue;
      end
      segments = double(min(floor(single(lastA - firstA + 1) / single(S)), ...
                            floor(single(lastB - firstB + 1) / single(S))));
      for k = 0:segments - 1
        u = coefficient(a(firstA + k * S + (1:S)), b(firstB + k * S + (1:S)));
        if u == no_value || isnan(u) || u < -1 || u > 1
          continue;
        end
        if flag == 1
          v = double(u) / 1.12;
          total(j + 1) = total(j + 1) + single(0.5 * log((v + 1) / (1 - v)));
        else
          total(j + 1) = total(j + 1) + u;
        end
        counts(j + 1) += 1;
      end
    end
  end
  R(3, :) = counts;
  for j = find(counts > 0)
    n = single(counts(j));
    if flag == 1
      R(1, j) = double(single(double(tanh(total(j) / n)) * 1.12));
      R(2, j) = double(single(double(tanh(total(j))) * 1.12));
    else
      R(1, j) = double(total(j) / n);
      R(2, j) = double(total(j));
    end
  end
end

% Pearson coefficient of two single-precision runs of equal length. Octave's
% sum adds in index order, as the definition does.
function r = coefficient(x, y)
  n = numel(x);
  sumA = sum(double(x));
  sumB = sum(double(y));
  sumAA = sum(double(x .* x));
  sumBB = sum(double(y .* y));
  sumAB = sum(double(x .* y));
  d = (n * sumBB - sumB * sumB) * (n * sumAA - sumA * sumA);
  if d <= 0   % a NaN d passes and makes a NaN coefficient
    r = single(-100000000);
  else
    r = single((n * sumAB - sumA * sumB) / sqrt(d));
  end
end

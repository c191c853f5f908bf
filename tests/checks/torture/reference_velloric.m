function R = reference_velloric(S, W, T, a, b, flag)
% The scaled correlogram straight from its definitions, in the precisions
% they name: single-precision samples, products rounded to single, each
% segment's five sums in double, coefficients, their sums and averages in
% single. S, W, T and flag are the integers the plug-in reads (an accepted
% request), a and b the single-precision samples it converts. Returns what
% Velloric returns: averages, sums (NaN without a coefficient) and counts.
%
% Fisher mode needs a logarithm faithful to the last bit, and Octave's is
% not the plug-in's own. Both err by less than one unit in the last place,
% so they can differ in that bit, and a z value lying that close to a
% rounding boundary of single precision can round either way. Such values
% are rare (about one in 2^27); a column holding one is given once for each
% way its z values can round, as further pages R(:, :, 2), R(:, :, 3), ...
% (the other columns repeat page 1), and the plug-in may match any page.
  no_value = single(-100000000);
  bins = 2 * W + 1;
  total = zeros(1, bins, "single");
  counts = zeros(1, bins);
  zs = cell(1, bins);            % Fisher mode: each bin's z values in order
  either = cell(1, bins);        % rows [position, lower, upper] of the open ones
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
          L = log((v + 1) / (1 - v));
          z = single(0.5 * L);
          total(j + 1) = total(j + 1) + z;
          zs{j + 1}(end + 1) = z;
          % Any faithful logarithm lies within two units of L's last place.
          lower = single(0.5 * (L - 2 * eps(L)));
          upper = single(0.5 * (L + 2 * eps(L)));
          if lower != upper
            either{j + 1}(end + 1, :) = [numel(zs{j + 1}), lower, upper];
          end
        else
          total(j + 1) = total(j + 1) + u;
        end
        counts(j + 1) += 1;
      end
    end
  end
  R(3, :) = counts;
  others = cell(1, bins);
  for j = find(counts > 0)
    n = single(counts(j));
    if flag == 1
      R(1:2, j) = back_transformed(total(j), n);
      for t = open_totals(zs{j}, either{j})
        column = back_transformed(t, n);
        if ! isequaln(column, R(1:2, j)) && ...
           (isempty(others{j}) || ! any(all(others{j} == column, 1)))
          others{j}(:, end + 1) = column;
        end
      end
    else
      R(1, j) = double(total(j) / n);
      R(2, j) = double(total(j));
    end
  end
  pages = max([0, cellfun(@columns, others)]);
  R = repmat(R, [1, 1, 1 + pages]);
  for j = find(! cellfun(@isempty, others))
    for p = 1:columns(others{j})
      R(1:2, j, 1 + p) = others{j}(:, p);
    end
  end
end

% Rows 1 and 2 of a Fisher-mode column from its sum of z values.
function column = back_transformed(total, n)
  column = [double(single(double(tanh(total / n)) * 1.12));
            double(single(double(tanh(total)) * 1.12))];
end

% Every sum of a bin's z values, in order in single precision, with each
% open value taken either way.
function totals = open_totals(zs, either)
  totals = single([]);
  if isempty(either)
    return;
  end
  if rows(either) > 12
    error("reference_velloric: %d open z values in one bin", rows(either));
  end
  for choice = 0:2^rows(either) - 1
    values = zs;
    for k = 1:rows(either)
      values(either(k, 1)) = single(either(k, 2 + bitget(choice, k)));
    end
    t = single(0);
    for z = values
      t = t + z;
    end
    totals(end + 1) = t;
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

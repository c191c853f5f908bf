function significance_demo(pngPath)
%SIGNIFICANCE_DEMO  Is the peak real? A coupled and an independent pair judged by trial shuffling.
%
%   significance_demo()          writes significance_demo.png in the current folder
%   significance_demo(pngPath)   writes the figure to pngPath
%
%   Two pairs of signals sampled at 1 kHz, 40 trials of 1 s each. In the
%   coupled pair both signals hold the same 30-50 Hz band-limited noise, the
%   second signal 4 ms behind the first; the independent pair holds two
%   unrelated noises of the same band. Every signal has slow waves and noise
%   of its own. The shared part has a different phase in every trial, so
%   re-pairing the trials destroys the coupling: the shift predictor is flat
%   and the coupled pair's peak leaves its global band, while the
%   independent pair stays inside its band. The demo prints each pair's
%   p-value and the lag of its largest deviation and plots the observed
%   scaled correlogram, the shift predictor and the 95 % bands against lag
%   in ms. Needs VelloricSignificance on the path.

  if nargin < 1
    pngPath = fullfile(pwd(), "significance_demo.png");
  end

  fs = 1000;            % one sample is one millisecond
  trialLength = 1000;   % 1 s trials
  trials = 40;
  window = 20;          % lags -20 ... +20 ms
  segmentSize = 25;
  plantedLag = 4;       % samples the coupled pair's second signal follows
  surrogates = 1000;

  [coupled, independent] = simulated_pairs(fs, trialLength * trials, plantedLag);
  judge = @(p) VelloricSignificance(segmentSize, window, trialLength, p(1,:), p(2,:), 0, ...
                                    "Surrogates", surrogates, "Seed", 1);
  stats = {judge(coupled), judge(independent)};
  names = {"coupled pair", "independent pair"};

  printf("\nSignificance: scaled correlogram against %d trial-shuffled surrogates\n", surrogates);
  printf("Planted lag of the coupled pair: %+d ms, its phase changing from trial to trial\n", ...
         plantedLag * 1000 / fs);
  for k = 1:2
    printf("%-33s p = %.4f, largest deviation at lag %+g ms\n", ...
           ["Significance, " names{k} ":"], stats{k}.PValue, stats{k}.PeakLag * 1000 / fs);
  end

  plot_significance(pngPath, stats, names, 1000 / fs, segmentSize * 1000 / fs, trials, surrogates);
  printf("Significance figure written to %s\n", pngPath);
end

function [coupled, independent] = simulated_pairs(fs, n, lag)
  % Fixed seeds: the same signals, p-values and figure on every run.
  randn("state", 4711);
  rand("state", 4711);
  shared = band_noise(fs, n + lag, 30, 50);
  coupled = [shared(lag+1:end) + own_part(fs, n); shared(1:n) + own_part(fs, n)];
  independent = [band_noise(fs, n, 30, 50) + own_part(fs, n); ...
                 band_noise(fs, n, 30, 50) + own_part(fs, n)];
end

% Gaussian noise kept to the band low ... high Hz, of unit variance.
function x = band_noise(fs, n, low, high)
  spectrum = fft(randn(1, n));
  f = (0:n-1) * fs / n;
  f = min(f, fs - f);           % the negative frequencies mirror the positive
  spectrum(f < low | f > high) = 0;
  x = real(ifft(spectrum));
  x = x / std(x);
end

% Slow waves and broadband noise of one signal alone.
function x = own_part(fs, n)
  t = (0:n-1) / fs;
  slow = 2 * sin(2*pi*(0.2 + 0.6*rand()) * t + 2*pi*rand());
  x = slow + band_noise(fs, n, 1, 8) + 1.5 * randn(1, n);
end

function plot_significance(pngPath, stats, names, msPerLag, segmentMs, trials, surrogates)
  warning("off", "Octave:gnuplot-graphics");
  graphics_toolkit("gnuplot");
  fig = figure("visible", "off", "paperunits", "inches", "paperposition", [0 0 11 4.6]);

  % Both panels on one scale, so that the independent pair's band and the
  % coupled pair's peak compare at a glance. Line widths print at about
  % half a pixel each.
  low = min(cellfun(@(s) min([s.Correlogram s.GlobalLower s.Predictor]), stats));
  high = max(cellfun(@(s) max([s.Correlogram s.GlobalUpper s.Predictor]), stats));
  yl = [low high] + [-0.05 0.05] * (high - low);

  for k = 1:2
    s = stats{k};
    lagsMs = s.Lags * msPerLag;
    subplot("position", [0.07 + (k-1) * 0.48, 0.13, 0.42, 0.72]);
    h = fill([lagsMs fliplr(lagsMs)], [s.GlobalLower fliplr(s.GlobalUpper)], ...
             [0.80 0.88 0.97], "edgecolor", "none");
    hold on;
    h(2) = plot(lagsMs, s.Lower, "--", "color", [0.25 0.45 0.75]);
    plot(lagsMs, s.Upper, "--", "color", [0.25 0.45 0.75]);
    h(3) = plot(lagsMs, s.Predictor, "-", "color", [0.90 0.45 0.10], "linewidth", 2.5);
    h(4) = plot(lagsMs, s.Correlogram, "k-", "linewidth", 3);
    hold off;
    xlim([lagsMs(1) lagsMs(end)]);
    ylim(yl);
    grid on;
    set(gca(), "gridcolor", [0.8 0.8 0.8], "gridalpha", 1);
    xlabel("lag (ms); > 0: the first signal leads");
    if k == 1
      ylabel("correlation coefficient");
    else
      % The independent pair leaves the top of the shared scale empty.
      legend(h, "global 95 % band", "pointwise 95 % band", "shift predictor", "observed", ...
             "location", "north", "orientation", "horizontal");
    end
    title(sprintf("%s: p = %.3f, largest deviation at %+g ms", ...
                  names{k}, s.PValue, s.PeakLag * msPerLag));
  end
  axes("position", [0 0.93 1 0.06], "visible", "off");
  text(0.5, 0.5, sprintf(["Scaled correlograms (%g ms segments, %d trials of 1 s) with shift " ...
                          "predictor and bands from %d surrogates"], segmentMs, trials, surrogates), ...
       "horizontalalignment", "center");

  outDir = fileparts(pngPath);
  if ! isempty(outDir) && ! isfolder(outDir)
    mkdir(outDir);
  end
  print(fig, pngPath, "-dpng", "-r100");
  close(fig);
end

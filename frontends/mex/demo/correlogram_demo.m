function correlogram_demo(pngPath)
%CORRELOGRAM_DEMO  Classic and scaled correlograms of a simulated two-channel recording.
%
%   correlogram_demo()          writes correlogram_demo.png in the current folder
%   correlogram_demo(pngPath)   writes the figure to pngPath, and the
%                               significance figure beside it (the name
%                               with _significance before the extension)
%
%   Two channels sampled at 1 kHz share a fast 40 Hz oscillation, the second
%   channel 4 ms behind the first; each channel rides on its own offset, slow
%   wave and drift and has its own noise. The recording is cut into trials of
%   1 s.
%   The demo computes the classic cross-correlogram (Ostrand, normalized and
%   unbiased) and the scaled correlogram (Velloric, plain and Fisher), prints
%   the lag and value of each peak and plots all three against lag in ms.
%
%   The rhythm has 40 whole cycles in every trial, so it is locked to the
%   trial onsets and re-pairing the trials keeps it: a shift predictor would
%   predict it away. The significance part (significance_demo) is therefore
%   built on a coupling whose phase changes from trial to trial, beside an
%   independent pair, and prints their p-values and peak lags.
%   Needs Velloric, Ostrand and VelloricSignificance on the path.

  if nargin < 1
    pngPath = fullfile(pwd(), "correlogram_demo.png");
  end

  fs = 1000;            % samples per second: one sample is one millisecond
  trialLength = 1000;   % samples per trial (1 s)
  trials = 60;
  window = 50;          % lags -50 ... +50 ms
  segmentSize = 25;     % 25 ms segments keep 40 Hz and drop the slow drifts
  plantedLag = 4;       % the second channel follows the first by 4 ms

  [a, b] = simulated_recording(fs, trialLength, trials, plantedLag);
  lagsMs = (-window:window) * 1000 / fs;

  classic = Ostrand(window, trialLength, a, b, 3);
  plain = Velloric(segmentSize, window, trialLength, a, b, 0);
  fisher = Velloric(segmentSize, window, trialLength, a, b, 1);

  printf("\nPlanted lag: %+d ms (the first channel leads)\n", plantedLag * 1000 / fs);
  print_peak("Ostrand, normalized unbiased", classic, lagsMs);
  print_peak("Velloric, plain average", plain(1,:), lagsMs);
  print_peak("Velloric, Fisher z average", fisher(1,:), lagsMs);

  plot_correlograms(pngPath, lagsMs, classic, plain(1,:), fisher(1,:), ...
                    plantedLag * 1000 / fs, segmentSize * 1000 / fs);
  printf("Figure written to %s\n", pngPath);

  [folder, name, ext] = fileparts(pngPath);
  significance_demo(fullfile(folder, [name "_significance" ext]));
end

function [a, b] = simulated_recording(fs, trialLength, trials, lag)
  % Fixed seeds: the same recording, peaks and figure on every run.
  randn("state", 20240);
  rand("state", 20240);
  n = trials * trialLength;
  t = (0:n-1) / fs;
  inTrial = mod(0:n-1, trialLength) / fs;   % time since the trial began

  % A 40 Hz oscillation whose phase wanders, so that it stays coherent over
  % a few cycles only and the correlogram has one main peak.
  phase = 2*pi*40*(0:n+lag-1)/fs + cumsum(0.18 * randn(1, n+lag));
  fastA = sin(phase(lag+1:end));   % fastA(s) = fastB(s + lag)
  fastB = sin(phase(1:n));

  % Slow components, different in the two channels: an offset, a slow wave
  % that follows each trial's start (later in the second channel) and a
  % free-running drift.
  slowA = 2.0 + 4 * bump(inTrial, 0.30, 0.12) + 2 * sin(2*pi*0.3*t + 1.0);
  slowB = 1.5 + 4 * bump(inTrial, 0.45, 0.15) + 2 * sin(2*pi*0.7*t + 2.0);

  a = fastA + slowA + 0.8 * randn(1, n);
  b = fastB + slowB + 0.8 * randn(1, n);
end

function y = bump(x, centre, width)
  y = exp(-((x - centre) / width) .^ 2);
end

function print_peak(name, values, lagsMs)
  [peak, c] = max(values);   % max skips NaN
  printf("%-30s peak %8.4f at lag %+4g ms\n", [name ":"], peak, lagsMs(c));
end

function plot_correlograms(pngPath, lagsMs, classic, plain, fisher, plantedMs, segmentMs)
  % Headless: gnuplot draws straight into the file, no window opens.
  warning("off", "Octave:gnuplot-graphics");
  graphics_toolkit("gnuplot");
  fig = figure("visible", "off", "paperunits", "inches", "paperposition", [0 0 9 8]);

  subplot("position", [0.09 0.58 0.86 0.36]);
  plot(lagsMs, classic, "-", "linewidth", 2);
  finish_panel(lagsMs, plantedMs, "mean product per pair", ...
               "Classic cross-correlogram (Ostrand, normalized unbiased)", {"Ostrand"});

  subplot("position", [0.09 0.08 0.86 0.36]);
  plot(lagsMs, plain, "-", "linewidth", 2, lagsMs, fisher, "o", "markersize", 4);
  finish_panel(lagsMs, plantedMs, "correlation coefficient", ...
               sprintf("Scaled correlogram (Velloric, %g ms segments)", segmentMs), ...
               {"plain average", "Fisher z average"});

  outDir = fileparts(pngPath);
  if ! isempty(outDir) && ! isfolder(outDir)
    mkdir(outDir);
  end
  print(fig, pngPath, "-dpng", "-r100");
  close(fig);
end

% Marks the planted lag on the current panel, and labels it.
function finish_panel(lagsMs, plantedMs, yLabel, titleText, curveNames)
  hold on;
  yl = with_headroom(ylim());
  plot([plantedMs plantedMs], yl, "k--");
  ylim(yl);
  xlim([lagsMs(1) lagsMs(end)]);
  hold off;
  xlabel("lag (ms)");
  ylabel(yLabel);
  title(titleText);
  legend(curveNames{:}, sprintf("planted lag %+g ms", plantedMs), ...
         "location", "north", "orientation", "horizontal");
  grid on;
end

function yl = with_headroom(yl)
  % Room above the curves for a one-line legend.
  yl(2) += 0.25 * (yl(2) - yl(1));
end

function demo_test(pngPath)
% The demo must run, find the planted lag of +4 ms in both scaled correlograms,
% single out the coupled pair of its significance part at its planted lag and
% leave the independent pair inside its band, and write both figures.

  [folder, base, ext] = fileparts(pngPath);
  figures = {pngPath, fullfile(folder, [base "_significance" ext])};
  for k = 1:numel(figures)
    if exist(figures{k}, "file")
      delete(figures{k});
    end
  end
  out = evalc("correlogram_demo(pngPath)");
  printf("%s", out);

  for name = {"Velloric, plain average:", "Velloric, Fisher z average:"}
    line = printed_line(out, name{1});
    assert(! isempty(regexp(line, "at lag +\\+4 ms$", "once")), "planted lag missed: %s", line);
  end

  [p, lag] = significance_line(out, "Significance, coupled pair:");
  assert(p < 0.01 && lag == 4, "the coupled pair was not singled out at +4 ms: p = %g, lag %+g", p, lag);
  [p, lag] = significance_line(out, "Significance, independent pair:");
  assert(p > 0.05, "the independent pair left its band: p = %g at lag %+g", p, lag);

  assert(! isempty(strfind(out, ["Figure written to " figures{1}])), "the demo did not say where the figure is");
  assert(! isempty(strfind(out, ["Significance figure written to " figures{2}])), ...
         "the demo did not say where the significance figure is");
  for k = 1:numel(figures)
    expect_png(figures{k});
  end
end

function line = printed_line(out, name)
  line = regexp(out, [regexptranslate("escape", name) "[^\n]*"], "match", "once");
  assert(! isempty(line), "the demo printed no line for %s", name);
end

function [p, lag] = significance_line(out, name)
  line = printed_line(out, name);
  t = regexp(line, "p = ([0-9.]+), largest deviation at lag ([-+][0-9]+) ms$", "tokens", "once");
  assert(numel(t) == 2, "unreadable significance line: %s", line);
  p = str2double(t{1});
  lag = str2double(t{2});
end

function expect_png(path)
  info = dir(path);
  assert(numel(info) == 1 && info.bytes > 10000, "no figure at %s", path);
  fid = fopen(path, "r");
  magic = fread(fid, 8, "uint8=>uint8")';
  fclose(fid);
  assert(isequal(magic, uint8([137 80 78 71 13 10 26 10])), "%s is not a PNG file", path);
end

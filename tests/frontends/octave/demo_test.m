function demo_test(pngPath)
% The demo must run, find the planted lag of +4 ms in both scaled correlograms
% and write its figure.

  if exist(pngPath, "file")
    delete(pngPath);
  end
  out = evalc("correlogram_demo(pngPath)");
  printf("%s", out);

  for name = {"Velloric, plain average:", "Velloric, Fisher z average:"}
    line = regexp(out, [regexptranslate("escape", name{1}) "[^\n]*"], "match", "once");
    assert(! isempty(line), "the demo printed no line for %s", name{1});
    assert(! isempty(regexp(line, "at lag +\\+4 ms$", "once")), "planted lag missed: %s", line);
  end
  assert(! isempty(strfind(out, ["Figure written to " pngPath])), "the demo did not say where the figure is");
  info = dir(pngPath);
  assert(numel(info) == 1 && info.bytes > 10000, "no figure at %s", pngPath);
  fid = fopen(pngPath, "r");
  magic = fread(fid, 8, "uint8=>uint8")';
  fclose(fid);
  assert(isequal(magic, uint8([137 80 78 71 13 10 26 10])), "%s is not a PNG file", pngPath);
end

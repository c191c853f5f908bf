function package_test(archive)
% Installs the package archive with `pkg install` into a throwaway prefix,
% loads it and calls both functions. The package lists and prefix are pointed
% at a temporary folder first, so the user's own packages are never touched.

  assert(exist(archive, "file") == 2, "no package archive at %s", archive);
  scratch = tempname();
  mkdir(scratch);
  unwind_protect
    pkg("prefix", fullfile(scratch, "packages"), fullfile(scratch, "arch"));
    pkg("local_list", fullfile(scratch, "local_list"));
    pkg("global_list", fullfile(scratch, "global_list"));

    pkg("install", "-local", "-nodeps", archive);
    pkg("load", "correlograms");

    where = which("Velloric");
    assert(strncmp(where, scratch, numel(scratch)), "Velloric loaded from %s, not from the package", where);
    where = which("Ostrand");
    assert(strncmp(where, scratch, numel(scratch)), "Ostrand loaded from %s, not from the package", where);

    % Known results: a ramp correlates perfectly with itself at every lag it
    % has segments for; classic raw sums of 1..5 against itself.
    R = Velloric(2, 1, 6, 1:6, 1:6, 0);
    assert(isequal(R, [1 1 1; 2 3 2; 2 3 2]), "Velloric from the package gave %s", mat2str(R));
    R = Ostrand(2, 5, 1:5, 1:5, 0);
    assert(isequal(R, [26 40 55 40 26]), "Ostrand from the package gave %s", mat2str(R));

    [C, S, N] = VelloricPairs(2, 1, 6, [1:6; 1:6], [], 0);
    assert(isequal([C; S; N], [1 1 1; 2 3 2; 2 3 2]), "VelloricPairs from the package gave %s", mat2str([C; S; N]));
    K = OstrandPairs(2, 5, [1:5; 1:5], [2 1], 0);
    assert(isequal(K, [26 40 55 40 26]), "OstrandPairs from the package gave %s", mat2str(K));
    s = OstrandSignificance(2, 5, repmat(1:5, 1, 3), repmat(1:5, 1, 3), 0, "Surrogates", 0);
    assert(isequal(s.Correlogram, 3 * [26 40 55 40 26]), "OstrandSignificance from the package gave %s",
           mat2str(s.Correlogram));
    s = VelloricSignificance(2, 1, 6, 1:18, 1:18, 0, "Surrogates", 0);
    assert(isequal(s.Correlogram, [1 1 1]), "VelloricSignificance from the package gave %s",
           mat2str(s.Correlogram));

    text = evalc("help Velloric");
    assert(! isempty(strfind(text, "lags = -W:W")), "help Velloric not found in the package");
    text = evalc("help Ostrand");
    assert(! isempty(strfind(text, "lags = -W:W")), "help Ostrand not found in the package");

    pkg("unload", "correlograms");
    pkg("uninstall", "-local", "correlograms");
    assert(isempty(pkg("list")), "package still listed after uninstall");
  unwind_protect_cleanup
    confirm_recursive_rmdir(false, "local");
    rmdir(scratch, "s");
  end_unwind_protect
  printf("pkg install, load and calls of Velloric and Ostrand work\n");
end

function refused = refused_sample_classes(ramp)
% Sample arguments of every refused class, each built from `ramp`, with the
% words the refusal message uses for it.
  refused = {
    ramp + 2i,                   "a complex array";
    single(ramp) * 1i,           "a complex array";
    sparse(ramp),                "a sparse array";
    sparse(ramp > 2),            "a sparse array";
    char(ramp + 96),             "a char array";
    num2cell(ramp),              "a cell array";
    struct("a", {1, 2}),         "a struct array";
    @sin,                        "a function handle";
    containers.Map(),            "an object or array of another class";
  };
end

function expect_identical(actual, expected, what)
% Fails unless both are double arrays of one size with elements identical to
% the bit (so -0 differs from 0, and NaN must match NaN of the same bits).
  same = isa(actual, "double") && isa(expected, "double") && isequal(size(actual), size(expected)) ...
         && isequal(typecast(actual(:), "uint64"), typecast(expected(:), "uint64"));
  assert(same, "%s:\n%s\nexpected, to the bit:\n%s", what, mat2str(actual, 17), mat2str(expected, 17));
end

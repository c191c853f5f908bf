function expect_text(actual, expected)
% Fails with both texts shown when a printed text is not exactly the expected.
  assert(strcmp(actual, expected), "printed:\n[%s]\nexpected:\n[%s]", actual, expected);
end

function expect_refusals(refusals)
% Each row of the cell table {name, call, identifier, words} is a call that
% must raise the identifier with a message holding the words.
  for k = 1:rows(refusals)
    [name, call, id, words] = refusals{k, :};
    raised = false;
    try
      call();
    catch err
      raised = true;
      assert(strcmp(err.identifier, id), "%s: identifier %s, not %s (%s)", name, err.identifier, id, err.message);
      assert(! isempty(strfind(err.message, words)), "%s: message lacks '%s': %s", name, words, err.message);
    end
    assert(raised, "%s: no error", name);
  end
end

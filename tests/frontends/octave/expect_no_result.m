function expect_no_result(call)
% Asking for the result of a call that stores none is an error in Octave.
  try
    evalc(["R = " call ";"]);
    stored = true;
  catch err
    stored = false;
    assert(! isempty(strfind(err.message, "undefined")), "%s: %s", call, err.message);
  end
  assert(! stored, "%s stored a result", call);
end

function refused = refused_sample_shapes(ramp)
% Sample arguments holding more than one signal, each built from the row
% `ramp` (of n elements), with the words the refusal message uses for them.
  n = numel(ramp);
  refused = {
    [ramp; ramp],                     sprintf("a 2 x %d matrix", n);
    [ramp; ramp]',                    sprintf("a %d x 2 matrix", n);
    single([ramp; -ramp]),            sprintf("a 2 x %d matrix", n);
    int16([ramp; ramp; ramp]),        sprintf("a 3 x %d matrix", n);
    reshape(ramp, 1, 1, n),           sprintf("a 1 x 1 x %d array", n);
    cat(3, ramp, ramp),               sprintf("a 1 x %d x 2 array", n);
    cat(3, [ramp; ramp], [ramp; ramp]), sprintf("a 2 x %d x 2 array", n);
  };
end

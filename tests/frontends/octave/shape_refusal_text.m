function text = shape_refusal_text(function_name, name, position, shape)
% The message a plug-in prints when a sample argument is neither a row nor a
% column vector nor empty; `shape` as in "a 2 x 5 matrix".
  text = sprintf(["%s: %s (argument %d) is %s. Samples must be a row or column vector " ...
                  "(1 x N or N x 1) holding one signal. No result is returned.\n"], ...
                 function_name, name, position, shape);
end

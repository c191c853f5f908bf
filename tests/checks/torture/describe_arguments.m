% The arguments of a call in one short line for failure messages: small
% numeric and logical arrays in full, anything else by class and size.
function text = describe_arguments(args)
  text = "(";
  for k = 1:numel(args)
    x = args{k};
    if (isnumeric(x) || islogical(x)) && numel(x) <= 8 && ndims(x) == 2
      shown = mat2str(x, 6);
    else
      shown = sprintf("<%s %s>", class(x), mat2str(size(x)));
    end
    text = [text shown];
    if k < numel(args)
      text = [text ", "];
    end
  end
  text = [text ")"];
end

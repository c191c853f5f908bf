"""The installed package as a whole: its version, and the type information
it ships for the compiled module."""

import ast
import re
from pathlib import Path

import correlograms
from conftest import REPOSITORY
from correlograms import _engines


def test_the_version_is_the_repositorys():
    version = (REPOSITORY / "VERSION").read_text().splitlines()[0].strip()
    assert correlograms.__version__ == version


def test_the_type_information_is_installed_with_the_package():
    folder = Path(correlograms.__file__).parent
    assert (folder / "py.typed").is_file()
    assert Path(_engines.__file__).with_name("_engines.pyi").is_file()


def _runtime_parameters(function):
    """The parameter names pybind11 writes at the head of a function's doc."""
    head = function.__doc__.splitlines()[0]
    inside = re.fullmatch(rf"{function.__name__}\((.*)\) -> .*", head).group(1)
    return re.findall(r"(\w+):", inside)


def test_the_stub_lists_what_the_module_exports_with_its_parameters():
    stub = Path(_engines.__file__).with_name("_engines.pyi")
    defined = {node.name: node for node in ast.parse(stub.read_text()).body
               if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    exported = {name for name in dir(_engines) if not name.startswith("_")}
    assert set(defined) == exported
    for name, node in defined.items():
        runtime = getattr(_engines, name)
        if isinstance(node, ast.ClassDef):
            assert [base.id for base in node.bases] == \
                [base.__name__ for base in runtime.__bases__], name
            continue
        names = _runtime_parameters(runtime)
        arguments = node.args
        assert not (arguments.vararg or arguments.kwonlyargs or arguments.kwarg), name
        if all(re.fullmatch(r"arg\d+", n) for n in names) and names:
            # Bound without parameter names: positional only.
            assert len(arguments.posonlyargs) == len(names) and not arguments.args, name
        else:
            assert [a.arg for a in arguments.args] == names, name
            assert not arguments.posonlyargs, name

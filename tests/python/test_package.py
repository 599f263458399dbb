"""The installed package: where it comes from, its version, the library
inside it, and its type stubs."""

import ast
import ctypes
import importlib.metadata
import inspect
import re
import subprocess
from pathlib import Path

import pytest

import movitra
from conftest import ROOT, TARGET

PACKAGE = Path(movitra.__file__).resolve().parent
EXTENSION = Path(movitra._movitra.__file__).resolve()


def test_it_is_the_wheel_installed_into_the_target():
    if not TARGET:
        pytest.skip("MOVITRA_PYTHON_TARGET is not set: testing whichever movitra imports")
    target = Path(TARGET).resolve()
    assert PACKAGE.parent == target
    assert EXTENSION.parent == PACKAGE
    assert importlib.metadata.distribution("movitra").locate_file("movitra") == target / "movitra"


def test_the_licence_travels_with_the_package():
    licence = importlib.metadata.distribution("movitra").read_text("LICENSE")
    assert licence == (ROOT / "LICENSE").read_text(encoding="utf-8")


def test_the_version_is_the_projects():
    cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    project = re.search(r"project\(\s*Movitra\s+VERSION\s+([0-9.]+)", cmake).group(1)
    assert movitra.__version__ == importlib.metadata.version("movitra") == project


def test_the_version_is_the_command_lines(movitrax):
    said = subprocess.run([str(movitrax), "--version"], capture_output=True, text=True, check=True).stdout
    assert said.split() == ["movitrax", movitra.__version__]


def test_the_library_is_linked_into_the_extension():
    needed = subprocess.run(["ldd", str(EXTENSION)], capture_output=True, text=True, check=True).stdout
    assert "movitra" not in needed, needed
    # Its functions stay inside: another libmovitra in the process is left alone.
    extension = ctypes.CDLL(str(EXTENSION))
    assert hasattr(extension, "PyInit__movitra")
    for name in ("movitra_convert", "movitra_convert_opts", "movitra_convert_file_opts", "movitra_version"):
        assert not hasattr(extension, name), f"{name} is exported"


def stub_functions():
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text(encoding="utf-8"))
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}, {
        node.name for node in tree.body if isinstance(node, ast.ClassDef)}, {
        target.id for node in tree.body if isinstance(node, ast.AnnAssign) for target in [node.target]}


def stub_parameters(function: ast.FunctionDef):
    arguments = function.args
    plain = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a in arguments.args]
    keyword = [(a.arg, inspect.Parameter.KEYWORD_ONLY) for a in arguments.kwonlyargs]
    defaults = [False] * (len(arguments.args) - len(arguments.defaults)) + [True] * len(arguments.defaults)
    defaults += [default is not None for default in arguments.kw_defaults]
    return [(name, kind, has_default) for (name, kind), has_default in zip(plain + keyword, defaults)]


@pytest.mark.parametrize("name", ["convert", "convert_file"])
def test_the_stubs_give_each_functions_signature(name):
    functions, _, _ = stub_functions()
    runtime = inspect.signature(getattr(movitra, name))
    assert stub_parameters(functions[name]) == [
        (p.name, p.kind, p.default is not inspect.Parameter.empty) for p in runtime.parameters.values()]


def test_the_stubs_and_the_docs_cover_the_public_names():
    functions, classes, values = stub_functions()
    assert set(movitra.__all__) == set(functions) | classes | values
    assert (PACKAGE / "py.typed").is_file()
    for name in movitra.__all__:
        value = getattr(movitra, name)
        if callable(value):
            assert inspect.getdoc(value), f"{name} has no docstring"


def test_the_error_codes_are_the_librarys():
    header = (ROOT / "include" / "movitra" / "movitra.h").read_text(encoding="utf-8")
    codes = {name: int(value) for name, value in re.findall(r"MOVITRA_(E[A-Z]+) = (-?\d+)", header)}
    assert codes and {name: getattr(movitra, name) for name in codes} == codes
    assert set(codes) == {name for name in movitra.__all__ if name.startswith("E") and name != "Error"}

"""The package's documentation: every public name has a NumPy-style
docstring with a runnable example, and those examples pass as doctests;
signatures show real parameters; the stub of the compiled part names what
it holds, with its parameters; __version__ is the project's."""

import ast
import doctest
import inspect
import pathlib
import re

import pytest

import sphercoef
from sphercoef import _conversions, _core, _layout, _transforms

TOP = pathlib.Path(__file__).resolve().parents[2]
PUBLIC = [name for name in sphercoef.__all__ if name != "__version__"]
CLASSES = ["Transform", "Grid"]
ROUTINES = [getattr(sphercoef, name) for name in PUBLIC if name not in CLASSES] + [
    sphercoef.Transform.forward, sphercoef.Transform.inverse]


@pytest.mark.parametrize("routine", ROUTINES, ids=lambda r: r.__qualname__)
def test_every_routine_documents_its_parameters_results_errors_and_an_example(routine):
    doc = inspect.getdoc(routine)
    for section in ["Parameters", "Returns", "Raises", "Examples"]:
        assert re.search(rf"^{section}\n-+$", doc, re.MULTILINE), (routine, section)
    assert ">>> " in doc
    parameters = inspect.signature(routine).parameters
    for name in parameters:
        if name != "self":
            assert re.search(rf"^(\w+, )*{name}\b.* : ", doc, re.MULTILINE), (routine, name)


def test_the_class_and_the_package_are_documented():
    doc = inspect.getdoc(sphercoef.Transform)
    for section in ["Parameters", "Attributes", "Raises", "Examples"]:
        assert re.search(rf"^{section}\n-+$", doc, re.MULTILINE), section
    assert list(inspect.signature(sphercoef.Transform).parameters) == [
        "bw", "cutoff", "threads", "legendre", "memory_budget"]
    for name in ["bw", "cutoff", "threads", "legendre", "bytes"]:
        assert getattr(sphercoef.Transform, name).__doc__
    assert ">>> " in sphercoef.__doc__


GRID_MAKERS = [getattr(sphercoef.Grid, name) for name in [
    "equiangular", "equiangular_poles", "equiangular_poles_2n", "fejer1", "fejer2",
    "clenshaw_curtis", "gauss_legendre", "from_rings"]]


def test_the_grid_and_its_makers_are_documented():
    doc = inspect.getdoc(sphercoef.Grid)
    for section in ["Raises", "Examples"]:
        assert re.search(rf"^{section}\n-+$", doc, re.MULTILINE), section
    for maker in GRID_MAKERS:
        doc = inspect.getdoc(maker)
        for section in ["Parameters", "Returns", "Raises", "Examples"]:
            assert re.search(rf"^{section}\n-+$", doc, re.MULTILINE), (maker, section)
        for parameter in compiled_parameters(maker):
            if parameter != "*":
                assert re.search(rf"^(\w+, )*{parameter[0]}\b.* : ", doc, re.MULTILINE), (
                    maker, parameter)
    for name in ["name", "rings", "theta", "cos_theta", "sin_theta", "weights", "nphi", "phi0",
                 "analysis_lmax", "analysis_mmax"]:
        assert getattr(sphercoef.Grid, name).__doc__


@pytest.mark.parametrize("module", [sphercoef, _conversions, _layout, _transforms],
                         ids=lambda m: m.__name__)
def test_the_examples_pass_as_doctests(module):
    result = doctest.testmod(module, raise_on_error=False, report=True)
    assert result.failed == 0 and result.attempted > 0


def test_signatures_show_the_keyword_arguments_and_their_defaults():
    assert str(inspect.signature(sphercoef.forward)) == (
        "(samples: 'ArrayLike', *, real: 'bool | None' = None, cutoff: 'int | None' = None, "
        "threads: 'int' = 1) -> 'NDArray[np.complex128]'")
    for routine in ROUTINES:
        assert "handle" not in str(inspect.signature(routine))


def stub_parameters(function):
    """The parameters of a function of the stub: (name,) or (name, default),
    "*" where the keywords begin; self left out."""
    arguments = function.args
    defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + arguments.defaults
    given = [(a.arg, d) for a, d in zip(arguments.args, defaults) if a.arg != "self"]
    if arguments.kwonlyargs:
        given.append("*")
    given += list(zip((a.arg for a in arguments.kwonlyargs), arguments.kw_defaults))
    return [p if p == "*" else p[:1] + ((ast.literal_eval(p[1]),) if p[1] else ())
            for p in given]


def compiled_parameters(routine):
    """The parameters of a routine of the compiled part, from the signature
    that pybind11 writes first in its docstring, in the form of
    stub_parameters."""
    inside = re.match(r"\w+\((.*)\) ->", routine.__doc__.splitlines()[0]).group(1)
    shown = []
    for parameter in filter(None, inside.split(", ")):
        name, _, default = parameter.partition(" = ")
        name = name.split(":")[0]
        if name != "self":
            shown.append("*" if name == "*" else
                         (name,) + ((ast.literal_eval(default),) if default else ()))
    return shown


def test_the_stub_names_what_the_compiled_part_holds():
    stub = ast.parse((TOP / "python" / "sphercoef" / "_core.pyi").read_text())
    routines = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    assert {name for name in dir(_core) if not name.startswith("__")} == {*routines, *classes}
    calls = [(getattr(_core, name), node) for name, node in routines.items()]
    for name, cls in classes.items():
        compiled = getattr(_core, name)
        members = {node.name: node for node in cls.body if isinstance(node, ast.FunctionDef)}
        assert {name for name in dir(compiled) if not name.startswith("__")} == (
            set(members) - {"__init__"})
        calls += [(getattr(compiled, member), node) for member, node in members.items()
                  if member != "__init__" and not isinstance(getattr(compiled, member), property)]
    for routine, node in calls:
        assert compiled_parameters(routine) == stub_parameters(node), node.name


def test_the_version_is_the_projects():
    project = re.search(r"project\(sphercoef VERSION ([0-9.]+)",
                        (TOP / "CMakeLists.txt").read_text()).group(1)
    assert sphercoef.__version__ == project

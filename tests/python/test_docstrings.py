"""The package's documentation: every public name has a NumPy-style
docstring with a runnable example, and those examples pass as doctests;
signatures show real parameters; __version__ is the project's."""

import doctest
import inspect
import pathlib
import re

import pytest

import sphercoef
from sphercoef import _conversions, _layout, _transforms

TOP = pathlib.Path(__file__).resolve().parents[2]
PUBLIC = [name for name in sphercoef.__all__ if name != "__version__"]
ROUTINES = [getattr(sphercoef, name) for name in PUBLIC if name != "Transform"] + [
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


def test_the_version_is_the_projects():
    project = re.search(r"project\(sphercoef VERSION ([0-9.]+)",
                        (TOP / "CMakeLists.txt").read_text()).group(1)
    assert sphercoef.__version__ == project

# Sphinx set-up of the user guide and the Python reference.  The target
# `docs` runs Sphinx with the built module on PYTHONPATH and the project's
# version (-D version=... -D release=...); the C and C++ reference that
# Doxygen writes lands in cpp/ of the same site.
project = "sphercoef"
author = "the sphercoef developers"
copyright = "the sphercoef developers"

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon"]
root_doc = "index"
exclude_patterns = ["tests"]
# The docstrings follow NumPy's standard: Parameters, Returns, Raises, Examples.
napoleon_google_docstring = False
napoleon_numpy_docstring = True
autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "undoc-members": True}

html_theme = "alabaster"
html_theme_options = {"description": "Spherical-harmonic transforms on the equiangular grid",
                      "fixed_sidebar": True}
html_sidebars = {"**": ["about.html", "navigation.html", "searchbox.html"]}
html_show_sourcelink = False


def escape_bars(app, what, name, obj, options, lines):
    """The docstrings are written for help() too, where |m| is an absolute
    value: keep reStructuredText from reading it as a substitution."""
    lines[:] = [line.replace("|", r"\|") for line in lines]


def setup(app):
    app.connect("autodoc-process-docstring", escape_bars)

# Sphinx set-up of the user guide and the Python reference.  The target
# `docs` runs Sphinx with the built module on PYTHONPATH and the project's
# version (-D version=... -D release=...); the C and C++ reference that
# Doxygen writes lands in cpp/ of the same site.
project = "sphercoef"
author = "the sphercoef developers"
copyright = "the sphercoef developers"

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon"]
root_doc = "index"
exclude_patterns = ["tests", "_templates"]
# The docstrings follow NumPy's standard: Parameters, Returns, Raises, Examples.
napoleon_google_docstring = False
napoleon_numpy_docstring = True
autodoc_member_order = "bysource"
autodoc_default_options = {"members": True, "undoc-members": True}

html_theme = "alabaster"
html_theme_options = {"description": "Spherical-harmonic transforms on the equiangular grid",
                      "fixed_sidebar": True, "page_width": "1100px"}
templates_path = ["_templates"]
html_sidebars = {"**": ["about.html", "navigation.html", "reference.html", "searchbox.html"]}
html_show_sourcelink = False


def escape_bars(app, what, name, obj, options, lines):
    """The docstrings are written for help() too, where |m| is an absolute
    value: keep reStructuredText from reading it as a substitution."""
    lines[:] = [line.replace("|", r"\|") for line in lines]


# A property's docstring is a plain sentence; napoleon would read a colon in
# its first line ("The thread count (0: all cores).") as "type: description".
# The property's lines as they were before napoleon, by name.
property_lines = {}


def keep_property_lines(app, what, name, obj, options, lines):
    if what == "property":
        property_lines[name] = list(lines)


def restore_property_lines(app, what, name, obj, options, lines):
    if what == "property":
        lines[:] = property_lines.pop(name)


def setup(app):
    # napoleon's own handler runs at the default priority, 500.
    app.connect("autodoc-process-docstring", keep_property_lines, priority=400)
    app.connect("autodoc-process-docstring", restore_property_lines, priority=600)
    app.connect("autodoc-process-docstring", escape_bars, priority=700)

"""Writes the C handles' options, transforms and queries, and the Fortran
module's, from one table of each.

A form of a transform is a direction (forward: samples to coefficients;
inverse: back), the samples' kind (complex, or real fields) and the layout of
complex values (interleaved: one array of sphercoef_complex; split: the real
and imaginary parts in two arrays of doubles).  From FORMS come, for the plans
(sphercoef_plan.h) and the distributed plans (sphercoef_mpi_plan.h), each C
function's declaration with its documentation and its definition (one call of
its handle's `transform` on the form's arrays as capi/forms.hpp describes
them), and the Fortran module's bindings of the interleaved forms with their
specifics for one field and for many.  From QUERIES come the queries of a plan
(bandwidth, cutoff, threads, Legendre step, bytes) in the same places.  From
OPTIONS come the fields of sphercoef_options and their defaults
(SPHERCOEF_OPTIONS_DEFAULT), the Fortran type of the same layout, and the
conversion into the C++ TransformOptions (capi/c_options.cpp).  A new form,
query or option is one line of its table.

What it writes stands in the files between two comment lines, "<Part>: from
capi/forms.py (edit its tables and run it)." and "End of <part>."; the rest
of each file is written by hand.

    python3 capi/forms.py            rewrites those parts of the files
    python3 capi/forms.py --check    ends with status 1, showing the
                                     difference, if a file is not as this
                                     script writes it
"""

import difflib
import pathlib
import re
import sys
import textwrap
from dataclasses import dataclass

TOP = pathlib.Path(__file__).resolve().parent.parent

# The widths of the code and of the documentation comments.
CODE_WIDTH = 100
DOC_WIDTH = 78


@dataclass(frozen=True)
class Form:
    direction: str  # forward or inverse
    samples: str  # complex or real
    layout: str  # interleaved or split

    @property
    def suffix(self):
        real = "_real" if self.samples == "real" else ""
        split = "_split" if self.layout == "split" else ""
        return f"{self.direction}{real}{split}"


FORMS = [
    Form("forward", "complex", "interleaved"),
    Form("forward", "complex", "split"),
    Form("forward", "real", "interleaved"),
    Form("forward", "real", "split"),
    Form("inverse", "complex", "interleaved"),
    Form("inverse", "complex", "split"),
    Form("inverse", "real", "interleaved"),
    Form("inverse", "real", "split"),
]


@dataclass(frozen=True)
class Query:
    name: str
    type: str  # the C type of the answer
    none: str  # the answer for a NULL plan
    answer: str  # the answer, in terms of the handle's `plan`
    doc: str  # formatted with the handle's phrases


QUERIES = [
    Query("bandwidth", "int", "0", "plan->forward.bandwidth()",
          "The bandwidth bw of the plan; 0 for a NULL plan."),
    Query("cutoff", "int", "0", "plan->forward.cutoff()",
          "The cutoff the plan runs (bw for the option -1); 0 for a NULL plan."),
    Query("threads", "int", "0", "plan->forward.threads()",
          "The number of threads {holder} computes on (one per core for the option 0); 0 for a "
          "NULL plan."),
    Query("legendre", "sphercoef_legendre", "SPHERCOEF_LEGENDRE_AUTOMATIC",
          "c_legendre(plan->forward.legendre())",
          "The Legendre step {runner}, SPHERCOEF_LEGENDRE_TABLES, SPHERCOEF_LEGENDRE_ON_THE_FLY "
          "or SPHERCOEF_LEGENDRE_SAMPLED (for SPHERCOEF_LEGENDRE_AUTOMATIC, {chosen}); "
          "SPHERCOEF_LEGENDRE_AUTOMATIC for a NULL plan."),
    Query("bytes", "size_t", "0", "plan->bytes()",
          "The bytes {holder} holds: those of its forward and its inverse transform "
          "({what}) and the staging arrays of the interleaved coefficients; 0 for a NULL plan."),
]


@dataclass(frozen=True)
class Option:
    name: str
    type: str  # the C type of the field
    default: str  # a C expression, and a Fortran one
    doc: str
    cpp: str = ""  # the C++ member from the C options `o`; o.<name> when empty

    @property
    def cpp_value(self):
        return self.cpp or f"o.{self.name}"


OPTIONS = [
    Option("cutoff", "int", "-1",
           "Orders with |m| below the cutoff by the seminaive algorithm, the others by the naive "
           "one; 0 <= cutoff <= bw, or -1 for bw (the fastest)."),
    Option("threads", "int", "1",
           "Threads the transforms compute on (the caller's among them), 0 to 1024; 0 means one "
           "per core."),
    Option("legendre", "sphercoef_legendre", "SPHERCOEF_LEGENDRE_AUTOMATIC", "The Legendre step.",
           cpp="cpp_legendre(where, o)"),
    Option("memory_budget", "size_t", "0",
           "The bytes the tables may take; 0 means a quarter of the physical memory.  "
           "SPHERCOEF_LEGENDRE_AUTOMATIC takes the sampled tables only when they fit; "
           "SPHERCOEF_LEGENDRE_TABLES and SPHERCOEF_LEGENDRE_SAMPLED refuse a plan whose tables "
           "do not."),
]


@dataclass(frozen=True)
class Handle:
    prefix: str  # of the C functions
    plan: str  # the C type of the plan
    header: str
    transforms: str  # the file of the definitions of the transforms
    queries: str  # the file of the definitions of the queries
    samples: str  # the values of one sample array of all fields
    coefs: str  # the values of one coefficient array of all fields
    counts: str  # whose those counts are, when the reader must be told
    nouns: dict  # what those values are called: samples, real samples, coefficients
    forward: str  # what a forward transform computes, from {kind} samples
    inverse: str  # what an inverse one computes: {kind} samples of {coefficients}{of_real}
    phrases: dict  # for the queries' documentation


PLAN = Handle(
    prefix="sphercoef_",
    plan="sphercoef_plan",
    header="include/sphercoef/sphercoef_plan.h",
    transforms="capi/transforms.cpp",
    queries="capi/plan.cpp",
    samples="fields * (2bw)^2",
    coefs="fields * bw^2",
    counts="",
    nouns={"samples": "samples", "real": "real samples", "coefs": "coefficients"},
    forward="Coefficients of {kind} samples",
    inverse="{Kind} samples of {coefficients}",
    phrases={
        "holder": "the plan",
        "runner": "the plan runs",
        "chosen": "the one it chose",
        "what": "a table set that the two share counted once for each, as the C++ bytes() of "
                "each does",
    },
)

MPI_PLAN = Handle(
    prefix="sphercoef_mpi_",
    plan="sphercoef_mpi_plan",
    header="include/sphercoef/sphercoef_mpi_plan.h",
    transforms="capi/mpi/mpi_transforms.cpp",
    queries="capi/mpi/mpi_plan.cpp",
    samples="fields * samples",
    coefs="fields * coefficients",
    counts=" (this rank's counts)",
    nouns={"samples": "values", "real": "values", "coefs": "values"},
    forward="Collective: the coefficients of this rank's orders from the {kind} samples of its "
            "rings",
    inverse="Collective: the {kind} samples of this rank's rings from the coefficients of its "
            "orders{of_real}",
    phrases={
        "holder": "this rank's part of the plan",
        "runner": "every rank runs",
        "chosen": "the one the ranks chose together",
        "what": "tables of its orders, exchange buffers, workspaces",
    },
)

HANDLES = [PLAN, MPI_PLAN]

# The Fortran generic of each direction and what it says.
FORTRAN_GENERICS = {
    "forward": "Coefficients of samples: complex or real grid(2*bw, 2*bw) into coefs(bw*bw), or "
               "grid(2*bw, 2*bw, fields) into coefs(bw*bw, fields).",
    "inverse": "Samples of coefficients: coefs(bw*bw) into a complex or real grid(2*bw, 2*bw), "
               "or coefs(bw*bw, fields) into grid(2*bw, 2*bw, fields).  Into real samples, the "
               "negative orders and the imaginary parts of order 0 are not read (a real field's "
               "follow from the others).",
}
FORTRAN = "capi/fortran/sphercoef.f90"


# --- The arrays of a form -------------------------------------------------

@dataclass(frozen=True)
class Array:
    names: tuple  # one array, or the real and imaginary parts
    c_type: str  # of a value
    kind: str  # the function of capi/forms.hpp that takes them
    written: bool


def sample_arrays(form):
    written = form.direction == "inverse"
    if form.samples == "real":
        return Array(("grid",), "double", "samples", written)
    if form.layout == "split":
        return Array(("gridRe", "gridIm"), "double", "sample_parts", written)
    return Array(("grid",), "sphercoef_complex", "samples", written)


def coefficient_arrays(form):
    written = form.direction == "forward"
    if form.layout == "split":
        return Array(("coefRe", "coefIm"), "double", "coefficient_parts", written)
    return Array(("coefs",), "sphercoef_complex", "coefficients", written)


def arrays_in_order(form):
    """The sample and coefficient arrays, the read ones first."""
    s, c = sample_arrays(form), coefficient_arrays(form)
    return [s, c] if form.direction == "forward" else [c, s]


def parameters(form):
    out = []
    for array in arrays_in_order(form):
        const = "" if array.written else "const "
        out += [f"{const}{array.c_type} *{name}" for name in array.names]
    return out


# --- Text -----------------------------------------------------------------

def wrapped_call(head, items, tail, indent=""):
    """head, the items joined by ", ", then tail; broken after a comma where a
    line would pass CODE_WIDTH, the items lined up after head."""
    column = len(indent + head)
    pieces = [item + "," for item in items[:-1]] + [items[-1] + tail]
    lines = [indent + head + pieces[0]]
    for piece in pieces[1:]:
        if len(lines[-1]) + 1 + len(piece) > CODE_WIDTH:
            lines.append(" " * column + piece)
        else:
            lines[-1] += " " + piece
    return "\n".join(lines)


# Phrases that a line of documentation does not break.
UNBROKEN = ["c(l, -m) = (-1)^m conj(c(l, m))", "order 0"]


def lines_of(text, width, unbroken=()):
    """text wrapped into lines of at most width, no phrase of UNBROKEN or
    `unbroken` split, nor a short parenthesis such as grid(2*bw, 2*bw) or
    `code`."""
    short = re.findall(r"\w*\([^()]{1,24}\)|`[^`]*`", text)
    for phrase in [*UNBROKEN, *unbroken, *short]:
        text = text.replace(phrase, phrase.replace(" ", "\xa0"))
    return [line.replace("\xa0", " ")
            for line in textwrap.wrap(text, width, break_on_hyphens=False)]


def c_doc(text, unbroken=(), indent=""):
    body = lines_of(text, DOC_WIDTH - len(indent) - 4, unbroken)
    body[0] = indent + "/** " + body[0]
    return f"\n{indent} * ".join(body) + " */"


def fortran_doc(text, indent="    "):
    return "\n".join(indent + "!> " + line for line in lines_of(text, DOC_WIDTH - len(indent) - 3))


def fortran_list(head, names, indent):
    """head followed by the names, continued with & past CODE_WIDTH."""
    lines, line = [], indent + head + names[0]
    for name in names[1:]:
        if len(line) + len(name) + 4 > CODE_WIDTH:
            lines.append(line + ", &")
            line = indent + "    " + name
        else:
            line += ", " + name
    lines.append(line)
    return "\n".join(lines)


# --- The C handles ----------------------------------------------------------

def c_name(handle, form):
    return handle.prefix + form.suffix


def transform_doc(handle, form):
    n = handle.nouns
    real = form.samples == "real"

    def sentence(array):
        verb = ("receives", "receive") if array.written else ("holds", "hold")
        if array.kind.endswith("_parts"):
            count = handle.coefs if array.kind.startswith("coef") else handle.samples
            return f"{array.names[0]} and {array.names[1]} {verb[1]} {count} values each"
        if array.kind == "coefficients":
            return f"coefs {verb[0]} {handle.coefs} {n['coefs']}"
        return f"grid {verb[0]} {handle.samples} {n['real' if real else 'samples']}"

    split = " in split form" if form.layout == "split" else ""
    samples, coefs = sentence(sample_arrays(form)), sentence(coefficient_arrays(form))
    kind = "real" if real else "complex"
    if form.direction == "forward":
        summary = handle.forward.format(kind=kind)
        extra = ", the negative orders from c(l, -m) = (-1)^m conj(c(l, m))" if real else ""
        text = f"{summary}{split}: {samples}, {coefs}{extra}"
    else:
        coefficients = "the coefficients of real fields" if real else "coefficients"
        summary = handle.inverse.format(kind=kind, Kind=kind.capitalize(),
                                        coefficients=coefficients,
                                        of_real=", of real fields" if real else "")
        extra = (", of which the negative orders and the imaginary parts of order 0 are not "
                 "read (a real field's follow from the others)") if real else ""
        text = f"{summary}{split}: {coefs}{extra}; {samples}"
    return c_doc(text + handle.counts + ".", [handle.samples, handle.coefs])


def transform_signature(handle, form, end):
    head = f"sphercoef_status {c_name(handle, form)}("
    return wrapped_call(head, [f"{handle.plan} *plan", "int fields"] + parameters(form), end)


def transform_declarations(handle):
    return "\n\n".join(transform_doc(handle, form) + "\n" + transform_signature(handle, form, ");")
                       for form in FORMS)


def transform_definitions(handle):
    out = []
    for form in FORMS:
        arrays = [f"{a.kind}({', '.join(a.names)})"
                  for a in (sample_arrays(form), coefficient_arrays(form))]
        call = wrapped_call("return transform(", [f'"{c_name(handle, form)}"', "plan", "fields"]
                            + arrays, ");", indent="    ")
        out.append(transform_signature(handle, form, ")") + "\n{\n" + call + "\n}")
    return "\n\n".join(out)


def query_name(handle, query):
    return f"{handle.prefix}plan_{query.name}"


def query_declarations(handle):
    return "\n\n".join(c_doc(query.doc.format(**handle.phrases)) + "\n"
                       + f"{query.type} {query_name(handle, query)}(const {handle.plan} *plan);"
                       for query in QUERIES)


def query_definitions(handle):
    return "\n\n".join(f"{query.type} {query_name(handle, query)}(const {handle.plan} *plan)\n"
                       f"{{\n    return plan ? {query.answer} : {query.none};\n}}"
                       for query in QUERIES)


# --- The Fortran module ---------------------------------------------------

FORTRAN_TYPES = {
    "sphercoef_complex": ("complex(c_double_complex)", "c_double_complex"),
    "double": ("real(c_double)", "c_double"),
    "int": ("integer(c_int)", "c_int"),
    "sphercoef_legendre": ("integer(c_int)", "c_int"),
    "size_t": ("integer(c_size_t)", "c_size_t"),
}

# What a Fortran function of each C type returns.
FORTRAN_RESULTS = {"int": "integer", "sphercoef_legendre": "integer", "size_t": "integer(c_size_t)"}

# The Fortran module binds the forms whose complex values are interleaved, as
# Fortran's are.
FORTRAN_FORMS = [form for form in FORMS if form.layout == "interleaved"]

# A specific's ranks: one field, or many (the fields last).
RANKS = {"one": (2, 1), "many": (3, 2)}


def fortran_array(array, shape):
    """The declaration of the Fortran dummy array of `array` (its first name)
    of the given shape, "(*)" or "(:, :)"."""
    intent = "inout" if array.written else "in"
    return f"{FORTRAN_TYPES[array.c_type][0]}, intent({intent}) :: {array.names[0]}{shape}"


def fortran_shape(rank):
    return "(" + ", ".join([":"] * rank) + ")"


def fortran_bindings():
    blocks = []
    for query in QUERIES:
        result, kind = FORTRAN_TYPES[query.type]
        name = f"c_plan_{query.name}"
        blocks.append(f"""\
        function {name}(plan) bind(c, name='{query_name(PLAN, query)}')
            import :: {', '.join(sorted({kind, 'c_ptr'}))}
            type(c_ptr), value :: plan
            {result} :: {name}
        end function {name}""")
    for form in FORTRAN_FORMS:
        name = f"c_{form.suffix}"
        arrays = arrays_in_order(form)
        names = [a.names[0] for a in arrays]
        kinds = sorted({FORTRAN_TYPES[a.c_type][1] for a in arrays} | {"c_int", "c_ptr"})
        declarations = "\n".join(f"            {fortran_array(a, '(*)')}" for a in arrays)
        head = f"        function {name}(plan, fields, {', '.join(names)}) "
        blocks.append(f"""\
{head}bind(c, name='{c_name(PLAN, form)}')
            import :: {', '.join(kinds)}
            type(c_ptr), value :: plan
            integer(c_int), value :: fields
{declarations}
            integer(c_int) :: {name}
        end function {name}""")
    return "    interface\n" + "\n\n".join(blocks) + "\n    end interface"


def fortran_specific_name(form, rank):
    return f"{form.suffix}_{rank}"


def fortran_interfaces():
    queries = [query_name(PLAN, q) for q in QUERIES]
    generics = []
    for direction, doc in FORTRAN_GENERICS.items():
        name = f"sphercoef_{direction}"
        specifics = [fortran_specific_name(form, rank) for form in FORTRAN_FORMS
                     if form.direction == direction for rank in RANKS]
        generics.append(fortran_doc(doc) + f"\n    interface {name}\n"
                        + fortran_list("module procedure ", specifics, "        ")
                        + f"\n    end interface {name}")
    return "\n".join([
        fortran_list("public :: ", [f"sphercoef_{d}" for d in FORTRAN_GENERICS], "    "),
        fortran_list("public :: ", queries, "    "),
        "",
        "\n\n".join(generics),
        "",
        fortran_bindings(),
    ])


def fortran_query_functions():
    out = []
    for query in QUERIES:
        name = query_name(PLAN, query)
        doc = query.doc.format(**PLAN.phrases).replace("a NULL plan", "an unmade plan")
        out.append(f"""\
{fortran_doc(doc)}
    {FORTRAN_RESULTS[query.type]} function {name}(plan)
        type(sphercoef_plan), intent(in) :: plan

        {name} = c_plan_{query.name}(plan%handle)
    end function {name}""")
    return "\n\n".join(out)


def fortran_specifics():
    out = []
    for form in FORTRAN_FORMS:
        arrays = arrays_in_order(form)
        for rank, (grid_rank, coef_rank) in RANKS.items():
            name = fortran_specific_name(form, rank)
            names = ", ".join(a.names[0] for a in arrays)
            declarations = "\n".join(
                "        " + fortran_array(a, fortran_shape(grid_rank if a.kind == "samples"
                                                            else coef_rank))
                for a in arrays)
            out.append(f"""\
    subroutine {name}(plan, {names}, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
{declarations}
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_{form.suffix}(plan%handle, fields, {names})
        call finish('sphercoef_{form.direction}', status, message, stat, errmsg)
    end subroutine {name}""")
    return "\n\n".join(out)


# --- The options -----------------------------------------------------------

def option_fields():
    return "\n".join(c_doc(f"{o.doc}  Default {o.default}.", [f"Default {o.default}"], "    ")
                     + "\n"
                     + f"    {o.type} {o.name};" for o in OPTIONS)


def option_defaults():
    return (c_doc("The default options, as an initializer: "
                  "`sphercoef_options options = SPHERCOEF_OPTIONS_DEFAULT;`.") + "\n"
            + "#define SPHERCOEF_OPTIONS_DEFAULT {" + ", ".join(o.default for o in OPTIONS) + "}")


def option_conversions():
    return "\n".join(f"        .{o.name} = {o.cpp_value}," for o in OPTIONS)


def fortran_options():
    fields = "\n".join(f"        {FORTRAN_TYPES[o.type][0]} :: {o.name} = {o.default}"
                       for o in OPTIONS)
    doc = fortran_doc("The options of a plan, those of sphercoef_options in C (sphercoef_plan.h "
                      "says what each does), each with its default.")
    return f"{doc}\n    type, bind(c) :: sphercoef_options\n{fields}\n" \
           "    end type sphercoef_options"


# --- The parts of the files -------------------------------------------------

@dataclass(frozen=True)
class Part:
    path: str
    title: str
    text: object  # () -> the lines between the markers
    comment: str = "c"  # c or fortran
    indent: str = ""


PARTS = [
    Part(PLAN.header, "The fields", option_fields, indent="    "),
    Part(PLAN.header, "The default options", option_defaults),
    Part("capi/c_options.cpp", "The options", option_conversions, indent="        "),
    Part(FORTRAN, "The options", fortran_options, "fortran", "    "),
    Part(PLAN.header, "The queries and the transforms",
         lambda: query_declarations(PLAN) + "\n\n" + transform_declarations(PLAN)),
    Part(MPI_PLAN.header, "The queries of the plan", lambda: query_declarations(MPI_PLAN)),
    Part(MPI_PLAN.header, "The transforms", lambda: transform_declarations(MPI_PLAN)),
    Part(PLAN.queries, "The queries", lambda: query_definitions(PLAN)),
    Part(PLAN.transforms, "The transforms", lambda: transform_definitions(PLAN)),
    Part(MPI_PLAN.queries, "The queries of the plan", lambda: query_definitions(MPI_PLAN)),
    Part(MPI_PLAN.transforms, "The transforms", lambda: transform_definitions(MPI_PLAN)),
    Part(FORTRAN, "The queries and the transforms", fortran_interfaces, "fortran", "    "),
    Part(FORTRAN, "Their procedures",
         lambda: fortran_query_functions() + "\n\n" + fortran_specifics(), "fortran", "    "),
]


def markers(part):
    begin = f"{part.title}: from capi/forms.py (edit its tables and run it)."
    end = f"End of {part.title[0].lower() + part.title[1:]}."
    if part.comment == "fortran":
        return part.indent + "! " + begin, part.indent + "! " + end
    return part.indent + "/* " + begin + " */", part.indent + "/* " + end + " */"


def rewritten(path, text):
    """The text of the file `path` with every part of it written anew."""
    for part in PARTS:
        if part.path != path:
            continue
        begin, end = markers(part)
        lines = text.split("\n")
        if begin not in lines or end not in lines:
            raise ValueError(f"{path}: the lines\n{begin}\n{end}\nare missing")
        first, last = lines.index(begin), lines.index(end)
        lines[first + 1:last] = part.text().split("\n")
        text = "\n".join(lines)
    return text


def main(args, top=TOP, out=sys.stdout):
    """Writes the parts of the files below `top`, or with --check only
    compares them; the exit status."""
    check = args == ["--check"]
    if args and not check:
        out.write(__doc__)
        return 2
    differ = False
    for path in sorted({part.path for part in PARTS}):
        file = top / path
        old = file.read_text()
        try:
            new = rewritten(path, old)
        except ValueError as e:
            out.write(f"{e}\n")
            return 1
        if new == old:
            continue
        if check:
            differ = True
            out.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                path, f"{path} as capi/forms.py writes it"))
        else:
            file.write_text(new)
            out.write(f"wrote {path}\n")
    if differ:
        out.write("\nThe files differ from what capi/forms.py writes: run python3 capi/forms.py\n")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""Checks that no file of the library includes from a layer above its own.

The layers, from the bottom: the kit (src/, its kernels in src/kernels/);
the command (src/command/ and its main unit) over the kit; the plumbing
(cpp/support/, and its public headers owners.hpp and grid.hpp); the engine (cpp/engine/);
the C++ interface (cpp/ and its public headers); the distributed transforms
(cpp/mpi/); the C handles and Fortran (capi/, its MPI plans in capi/mpi/);
the Python package (python/, sphercoef.mpi in python/mpi/).  Each may
include its own layer and those it stands on, as LAYERS lists them; of the
engine, the layers above it include only its interface (ENGINE_INTERFACE:
the stages, and for the C++ objects the whole transforms).  An include is
resolved as the compiler does: beside the including file first,
then in the project's include folders.

    python3 check_layers.py SOURCE_DIR

prints every include that breaks a rule and ends with status 1 if one does.
"""

import pathlib
import re
import sys

# What each layer may include besides itself.
LAYERS = {
    "kit": [],
    "command": ["kit"],
    "support": ["kit"],
    "engine": ["support", "kit"],
    "cpp": ["engine", "support", "kit"],
    "mpi": ["cpp", "engine", "support", "kit"],
    "capi": ["cpp", "support"],
    "capi_mpi": ["capi", "mpi", "cpp", "support"],
    "python": ["cpp", "support"],
    "python_mpi": ["python", "mpi", "cpp", "support"],
}

# The engine's headers that each layer above it may include: the stage-level
# interface, and the transforms built on it for the C++ objects.
ENGINE_INTERFACE = {
    "cpp": ["engine/stages.hpp", "engine/engine.hpp"],
    "mpi": ["engine/stages.hpp"],
}

# The public headers of include/sphercoef/ by layer; the kit's are staged
# beside them from src/.
PUBLIC_HEADERS = {
    "owners.hpp": "support",
    "grid.hpp": "support",
    "sphercoef_mpi.hpp": "mpi",
    "sphercoef_plan.h": "capi",
    "sphercoef_mpi_plan.h": "capi_mpi",
}

# The folders that the project's targets search for "..." and <sphercoef/...>.
INCLUDE_FOLDERS = ["src", "cpp", "capi", "python", "include"]

# The folders whose files belong to a layer.
LIBRARY_FOLDERS = ["src", "cpp", "capi", "python", "include"]

SOURCES = ("*.c", "*.cpp", "*.h", "*.hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def layer_of(path, top):
    """The layer a file of the tree belongs to, None outside the library."""
    parts = path.relative_to(top).parts
    if parts[0] == "include":
        return PUBLIC_HEADERS.get(path.name, "cpp")
    if parts[0] == "src":
        command = parts[1] == "command" or path.stem == "sphercoef_my_format"
        return "command" if command else "kit"
    if parts[0] == "cpp" and len(parts) > 2 and parts[1] in ("support", "engine", "mpi"):
        return parts[1]
    if parts[0] in ("cpp", "capi", "python"):
        base = parts[0]
        return f"{base}_mpi" if len(parts) > 2 and parts[1] == "mpi" else base
    return None


def resolve(name, bracket, including, top):
    """The file of the tree an include names, None for a system header."""
    candidates = [] if bracket == "<" else [including.parent / name]
    if name.startswith("sphercoef/"):
        staged = name[len("sphercoef/"):]
        candidates += [top / "include" / name, top / "src" / staged]
    candidates += [top / folder / name for folder in INCLUDE_FOLDERS]
    return next((c.resolve() for c in candidates if c.is_file()), None)


def broken_includes(top):
    """Every (file, included file, its layer, the included layer) that breaks
    a rule."""
    # Only the library's folders are walked: the tree may hold build folders
    # whose files come and go while other tests run.
    paths = (p for folder in LIBRARY_FOLDERS for pattern in SOURCES
             for p in (top / folder).rglob(pattern))
    for path in sorted(paths):
        layer = layer_of(path, top)
        if layer is None:
            continue
        for bracket, name in INCLUDE.findall(path.read_text()):
            target = resolve(name, bracket, path, top)
            if target is None:
                continue
            target_layer = layer_of(target, top)
            if target_layer not in (layer, *LAYERS[layer]) or (
                target_layer == "engine"
                and layer != "engine"
                and target.is_relative_to(top / "cpp" / "engine")
                and target.relative_to(top / "cpp").as_posix() not in ENGINE_INTERFACE[layer]
            ):
                yield path.relative_to(top), name, layer, target_layer


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    broken = list(broken_includes(top))
    for path, name, layer, target_layer in broken:
        print(f"{path}: includes {name} ({target_layer}) from the {layer} layer")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())

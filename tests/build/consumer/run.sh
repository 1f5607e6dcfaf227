#!/usr/bin/env bash
# The consumer tests: an installed sphercoef is usable from C and Fortran
# through pkg-config, from C over MPI through mpicc and pkg-config, and from
# C or C++ through find_package, with nothing of the source or build tree on
# the way.
#
#   run.sh install BUILD_DIR PREFIX
#       installs the build tree into a fresh PREFIX
#   run.sh c PREFIX LIBDIR WORK CC SOURCE [FLAGS]
#       builds SOURCE with tests/consumer/c/Makefile and runs it
#   run.sh fortran PREFIX LIBDIR WORK FC SOURCE [FLAGS]
#       the same for a Fortran SOURCE with tests/consumer/fortran/Makefile
#   run.sh mpi PREFIX LIBDIR WORK MPICC SOURCE LAUNCHER...
#       builds SOURCE with MPI's C compiler wrapper MPICC and the module
#       sphercoef_mpi (tests/consumer/c/Makefile), and runs it as
#       LAUNCHER... program (mpiexec -n 2, say)
#   run.sh cmake PREFIX LIBDIR WORK CMAKE GENERATOR LANGUAGE COMPILER SOURCE [FLAGS]
#       builds SOURCE with tests/consumer/cmake/CMakeLists.txt, a project of
#       the one LANGUAGE (C or CXX) compiled by COMPILER, and runs it
# FLAGS (one word list, e.g. sanitizer flags) go to compiling and linking.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=$1
shift

# pkg_config_build PREFIX LIBDIR WORK MAKEFILE MODULE [make variables...]:
# builds WORK/program with MAKEFILE against the installed tree alone (the
# package's own pkg-config directory, no system one).
pkg_config_build() {
    local prefix=$1 libdir=$2 work=$3 makefile=$4 module=$5
    shift 5
    rm -rf "$work" && mkdir -p "$work"
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
    echo "pkg-config --cflags --libs $module: $(pkg-config --cflags --libs "$module")"
    make --no-print-directory -C "$work" -f "$makefile" MODULE="$module" "$@"
}

case $mode in
install)
    build=$1 prefix=$2
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    ;;
c | fortran)
    prefix=$1 libdir=$2 work=$3 compiler=$4 source=$5 flags=${6:-}
    pkg_config_build "$prefix" "$libdir" "$work" "$here/$mode/Makefile" sphercoef SOURCE="$source" \
        CC="$compiler" FC="$compiler" CFLAGS="$flags" FFLAGS="$flags" LDFLAGS="$flags"
    LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/program"
    ;;
mpi)
    prefix=$1 libdir=$2 work=$3 compiler=$4 source=$5
    shift 5
    pkg_config_build "$prefix" "$libdir" "$work" "$here/c/Makefile" sphercoef_mpi SOURCE="$source" \
        CC="$compiler"
    LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@" "$work/program"
    ;;
cmake)
    prefix=$1 libdir=$2 work=$3 cmake=$4 generator=$5 language=$6 compiler=$7 source=$8 flags=${9:-}
    rm -rf "$work" && mkdir -p "$work"
    if ! "$cmake" -S "$here/cmake" -B "$work" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
        -DLANGUAGE="$language" -DCMAKE_"$language"_COMPILER="$compiler" \
        -DCMAKE_PREFIX_PATH="$prefix" -DSOURCE="$source" \
        -DCMAKE_"$language"_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
        >"$work/configure.log" 2>&1; then
        cat "$work/configure.log" >&2
        exit 1
    fi
    found=$(sed -n 's/^sphercoef_DIR:PATH=//p' "$work/CMakeCache.txt")
    case $found in
    "$prefix"/*) ;;
    *) echo "find_package found sphercoef at '$found', not under $prefix" >&2; exit 1 ;;
    esac
    "$cmake" --build "$work" >/dev/null
    "$work/program"
    ;;
*)
    echo "run.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac

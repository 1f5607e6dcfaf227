#!/usr/bin/env bash
# The consumer tests: an installed sphercoef is usable from C and Fortran
# through pkg-config and from C++ through find_package, with nothing of the
# source or build tree on the way.
#
#   run.sh install BUILD_DIR PREFIX
#       installs the build tree into a fresh PREFIX
#   run.sh c PREFIX LIBDIR WORK CC SOURCE [FLAGS]
#       builds SOURCE with tests/consumer/c/Makefile and runs it
#   run.sh fortran PREFIX LIBDIR WORK FC SOURCE [FLAGS]
#       the same for a Fortran SOURCE with tests/consumer/fortran/Makefile
#   run.sh cpp PREFIX LIBDIR WORK CMAKE GENERATOR CXX SOURCE [FLAGS]
#       builds SOURCE with tests/consumer/cpp/CMakeLists.txt and runs it
# FLAGS (one word list, e.g. sanitizer flags) go to compiling and linking.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mode=$1
shift

case $mode in
install)
    build=$1 prefix=$2
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    ;;
c | fortran)
    prefix=$1 libdir=$2 work=$3 compiler=$4 source=$5 flags=${6:-}
    rm -rf "$work" && mkdir -p "$work"
    # Only the installed tree: the package's own directory, no system one.
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
    echo "pkg-config --cflags --libs sphercoef: $(pkg-config --cflags --libs sphercoef)"
    make --no-print-directory -C "$work" -f "$here/$mode/Makefile" SOURCE="$source" \
        CC="$compiler" FC="$compiler" CFLAGS="$flags" FFLAGS="$flags" LDFLAGS="$flags"
    LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/program"
    ;;
cpp)
    prefix=$1 libdir=$2 work=$3 cmake=$4 generator=$5 cxx=$6 source=$7 flags=${8:-}
    rm -rf "$work" && mkdir -p "$work"
    if ! "$cmake" -S "$here/cpp" -B "$work" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DSOURCE="$source" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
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

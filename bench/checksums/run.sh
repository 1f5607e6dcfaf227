#!/usr/bin/env bash
# Digests of today's results, one line per case, on standard output:
#     bash bench/checksums/run.sh BUILD_DIR > digests.txt
# BUILD_DIR: a configured and built tree (scripts/test.sh's build/).  Covers
# the kit, the C++ objects, the C plans, the command, the Python package and,
# where they are built, the distributed transforms; compare two runs with diff.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$here" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" -j "${JOBS:-4}" >/dev/null
"$work/build/checksums"
mpirun_flags=(--oversubscribe)
[ "$(id -u)" = 0 ] && mpirun_flags+=(--allow-run-as-root)
if [ -x "$work/build/checksums_mpi" ]; then
  for ranks in 1 3; do
    mpirun "${mpirun_flags[@]}" -np $ranks "$work/build/checksums_mpi" | sed "s/^/ranks $ranks /"
  done
fi
# The Fortran module, built as a consumer of the installed tree.
fortran_libs=$(PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name sphercoef.pc | head -1)") \
  pkg-config --libs sphercoef)
module_dir=$(dirname "$(find "$work/prefix" -name sphercoef.mod | head -1)")
if [ -d "$module_dir" ] && command -v gfortran >/dev/null; then
  gfortran -I"$module_dir" -o "$work/checksums_fortran" "$here/checksums.f90" \
    -L"$(dirname "$(find "$work/prefix" -name 'libsphercoef_fortran*' | head -1)")" \
    -lsphercoef_fortran $fortran_libs
  "$work/checksums_fortran" "$work/fortran.bin"
  echo "fortran $(sha256sum <"$work/fortran.bin" | cut -c1-16)"
fi
# The command, on make_samples' files.
command=$(find "$build" -type f -name sphercoef -perm -u+x | head -1)
make_samples=$(find "$build" -type f -name make_samples -perm -u+x | head -1)
for bw in 1 2 5 8 16 33 64 512; do
  "$make_samples" "$bw" random 7 >"$work/s.txt"
  for format in 0 1; do
    "$command" "$work/s.txt" "$work/c.txt" "$bw" "$format" >/dev/null
    echo "command bw $bw format $format $(sha256sum <"$work/c.txt" | cut -c1-16)"
  done
done
python=$(grep -m1 "^Python3_EXECUTABLE:" "$build/CMakeCache.txt" | cut -d= -f2)
python=${python:-/usr/bin/python3}
python_dir=$(find "$build" -path "*/sphercoef/__init__.py" -printf "%d %h\n" | sort -n | head -1 | cut -d" " -f2)
PYTHONPATH=$(dirname "$python_dir") "$python" "$here/checksums.py"
if PYTHONPATH=$(dirname "$python_dir") "$python" -c 'import sphercoef.mpi' 2>/dev/null; then
  PYTHONPATH=$(dirname "$python_dir") mpirun "${mpirun_flags[@]}" -np 3 "$python" "$here/checksums.py" --mpi
fi

#!/usr/bin/env bash
# The quick-start scripts where they cannot build: a read-only checkout, a
# build folder or BUILD_DIR that cannot be written, packages missing for a
# user who is not root, with and without sudo.  Each ends with status 1 and
# nothing on standard output (no build starts) and says on standard error
# what to run.  Run by root, the scripts run as user 65534 (nobody), whom
# permissions bind.
#
#     run.sh SOURCE_DIR
set -uo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
bash_path=$(command -v bash)

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    "$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

# A copy of the scripts at $work/NAME/scripts, the whole copy world-readable.
copy_scripts() {
  mkdir -p "$work/$1"
  cp -r "$source_dir/scripts" "$work/$1/"
  chmod -R a+rX "$work/$1"
}

failures=0
# expect NAME STATUS EXPECTED_STDERR DIR COMMAND...: COMMAND, run in DIR as
# the user above, ends with STATUS, writes nothing on standard output and
# exactly EXPECTED_STDERR (with a final newline) on standard error.
expect() {
  local name=$1 status=$2 expected=$3 dir=$4
  shift 4
  local out err got
  out=$(cd "$dir" && as_user env -u TMPDIR "$@" 2>"$work/stderr")
  got=$?
  err=$(cat "$work/stderr")
  if [ "$got" -ne "$status" ] || [ -n "$out" ] || [ "$err" != "$expected" ]; then
    echo "FAIL: $name"
    echo "  status $got, expected $status"
    echo "  standard output: $out"
    echo "  standard error:  $err"
    echo "  expected:        $expected"
    failures=$((failures + 1))
  fi
}

copy_scripts readonly
chmod -R a-w "$work/readonly"
ro=$work/readonly
expect "test.sh in a read-only checkout" 1 \
  "This checkout is read-only: run BUILD_DIR=/tmp/sphercoef-build bash scripts/test.sh" \
  "$ro" env -u BUILD_DIR "$bash_path" scripts/test.sh
expect "run-example.sh in a read-only checkout" 1 \
  "This checkout is read-only: run BUILD_DIR=/tmp/sphercoef-build-example bash scripts/run-example.sh" \
  "$ro" env -u BUILD_DIR "$bash_path" scripts/run-example.sh
expect "a BUILD_DIR that cannot be written" 1 \
  "Cannot write to BUILD_DIR=$ro/here: set BUILD_DIR to a folder you can write." \
  "$ro" env BUILD_DIR="$ro/here" "$bash_path" scripts/test.sh

# A writable checkout whose build folder is not.
copy_scripts writable
chmod 777 "$work/writable"
mkdir -m 555 "$work/writable/build"
expect "a build folder that cannot be written" 1 \
  "Cannot write to $work/writable/build: run BUILD_DIR=/tmp/sphercoef-build bash scripts/test.sh" \
  "$work/writable" env -u BUILD_DIR "$bash_path" scripts/test.sh

# deps.sh with a PATH of only the tools it calls, with and without sudo.
absent=sphercoef-absent-package
for with_sudo in no yes; do
  bin=$work/bin-$with_sudo
  mkdir -p "$bin"
  for tool in dpkg-query grep id; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  install_line="su -c 'apt-get install $absent'"
  if [ "$with_sudo" = yes ]; then
    printf '#!/bin/sh\nexit 1\n' > "$bin/sudo"
    chmod 755 "$bin/sudo"
    install_line="sudo apt-get install $absent"
  fi
  chmod -R a+rX "$bin"
  [ "$with_sudo" = yes ] && how="Install them with:  $install_line" || how="Install them as root:  $install_line"
  expect "deps.sh, a package missing, sudo: $with_sudo" 1 \
    "These Debian packages are missing: $absent
$how" "$ro" env PATH="$bin" "$bash_path" scripts/deps.sh bash "$absent"
  expect "deps.sh, nothing missing, sudo: $with_sudo" 0 "" \
    "$ro" env PATH="$bin" "$bash_path" scripts/deps.sh bash
done

[ "$failures" -eq 0 ] && echo "quick-start scripts: all cases as expected"
exit $((failures > 0))

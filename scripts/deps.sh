#!/usr/bin/env bash
# Makes sure the Debian packages named as arguments are installed: installs
# the missing ones with apt-get when run as root, otherwise names them, says
# how to install them and fails.
set -euo pipefail

missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  if command -v sudo >/dev/null 2>&1; then
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
  else
    echo "Install them as root:  su -c 'apt-get install ${missing[*]}'" >&2
  fi
  exit 1
fi

#!/usr/bin/env bash
# Installs the Debian packages listed in deps/debian-packages.txt that are missing.
# As root it uses apt-get; otherwise it prints the command that installs them for this user
# (through sudo where there is one, else as root with su) and fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/deps/debian-packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
    exit 0
fi
install="apt-get install ${missing[*]}"
if command -v sudo >/dev/null; then
    echo "Sonavo needs these packages. Install them with:" >&2
    echo "  sudo $install" >&2
else
    echo "Sonavo needs these packages. Install them as root, for example with:" >&2
    echo "  su -c '$install'" >&2
fi
exit 1

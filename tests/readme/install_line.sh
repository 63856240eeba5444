#!/usr/bin/env bash
# Runs scripts/install-deps.sh with every listed package missing, as root and as a user with
# and without sudo, on a PATH of stand-ins (id, dpkg-query, apt-get, sudo) and the few real
# tools the script uses, and checks that it runs or prints the install line that works for
# that user. Nothing is installed: apt-get here only records how it was called.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tools="$work/tools"
mkdir "$tools"
for tool in sed grep dirname; do
    ln -s "$(command -v "$tool")" "$tools/$tool"
done
printf '#!%s\n[ "$1" = -u ] && echo "$FAKE_UID"\n' "$BASH" >"$tools/id"
printf '#!%s\nexit 1\n' "$BASH" >"$tools/dpkg-query"
printf '#!%s\necho "apt-get $*" >>"$APT_LOG"\n' "$BASH" >"$tools/apt-get"
chmod +x "$tools"/*
sudo_tools="$work/sudo-tools"
mkdir "$sudo_tools"
printf '#!%s\nexit 1\n' "$BASH" >"$sudo_tools/sudo"
chmod +x "$sudo_tools/sudo"

packages=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$source_dir/deps/debian-packages.txt" |
    grep -v '^$' | tr '\n' ' ')
packages=${packages% }

failed=0
# uid | PATH | exit status | a line stderr must hold | the apt-get calls made, each ending in ";"
while IFS='|' read -r uid path status says runs; do
    : >"$work/apt.log"
    set +e
    FAKE_UID=$uid APT_LOG="$work/apt.log" PATH=$path \
        "$BASH" "$source_dir/scripts/install-deps.sh" 2>"$work/stderr"
    got=$?
    set -e
    case_name="uid $uid, PATH $path"
    if [ "$got" != "$status" ]; then
        echo "$case_name: status $got, not $status" >&2
        failed=1
    fi
    if [ -n "$says" ] && ! grep -qxF -- "$says" "$work/stderr"; then
        echo "$case_name: no line '$says' in:" >&2
        cat "$work/stderr" >&2
        failed=1
    fi
    ran=$(tr '\n' ';' <"$work/apt.log")
    if [ "$ran" != "$runs" ]; then
        echo "$case_name: apt-get was run as '$ran', not '$runs'" >&2
        failed=1
    fi
done <<CASES
0|$tools|0||apt-get update -qq;apt-get install -y -qq --no-install-recommends $packages;
1000|$tools:$sudo_tools|1|  sudo apt-get install $packages|
1000|$tools|1|  su -c 'apt-get install $packages'|
CASES
exit $failed

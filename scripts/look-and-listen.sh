#!/bin/bash
# Records how a tree's program looks and sounds, or compares two such records.
#
#   scripts/look-and-listen.sh [--preload LIB] OUT_DIR [TREE]
#       Builds TREE's Release program (TREE defaults to this repository) if needed, runs the
#       scripted sessions in it (the demo folder, "/M", "/W /SORT", "/CD" on a generated
#       disc) and writes into OUT_DIR: the screenshots (*.png), each session's recording
#       (*.raw: 44100 Hz 16-bit stereo, no header) and its steps with their byte offsets
#       (*.steps), and the inputs' checksums (inputs.txt), replacing such files from an
#       earlier record there. --preload adds a library to preload beside the driver (one
#       that names an older window's controls).
#   scripts/look-and-listen.sh --compare BEFORE AFTER
#       Compares two records: pictures pixel for pixel, recordings byte for byte. Exit status
#       0 when they are the same.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool_build=$repo/build/lookandlisten

build_tool() {
    cmake -S "$repo/tools/lookandlisten" -B "$tool_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        >/dev/null
    cmake --build "$tool_build" -j6 >/dev/null
}

usage() {
    sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

preload=
case "${1:-}" in
--compare)
    [ $# -eq 3 ] || usage
    build_tool
    exec "$tool_build/sonavo-lookandlisten" compare "$2" "$3"
    ;;
--preload)
    [ $# -ge 3 ] || usage
    preload=$(realpath "$2")
    shift 2
    ;;
-h | --help | "")
    usage
    ;;
esac
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
out=$1
tree=$(cd "${2:-$repo}" && pwd)

build_tool
release=$tree/build/release
if [ ! -f "$release/CMakeCache.txt" ]; then
    cmake -S "$tree" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAVO_TESTS=OFF \
        >/dev/null
fi
cmake --build "$release" -j6 --target sonavo sonavo_demo >/dev/null
program=$release/src/app/sonavo

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png "$out"/*.raw "$out"/*.steps "$out"/*.failed "$out"/inputs.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/look-and-listen.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The demo folder copied file by file in name order, so its listing order is the copy's and
# not whatever history the build folder has.
(cd "$release/demo" && find . -type d | LC_ALL=C sort) | while read -r d; do
    mkdir -p "$work/demo/$d"
done
(cd "$release/demo" && find . -type f | LC_ALL=C sort) | while read -r f; do
    cp "$release/demo/$f" "$work/demo/$f"
done
mkdir -p "$work/disc" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
"$tool_build/sonavo-lookandlisten" make-disc "$work/disc"
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
cat >"$work/Sonavo.ini" <<EOF
[Sonavo settings]
WindowX=100
WindowY=100
Reduced=0
SoundFont=$soundfont
EOF

# The files whose reader threads (CD, "/M" stream) the sessions wait for.
{
    echo "$work/disc/disc.bin"
    find "$work/demo" -type f | LC_ALL=C sort
} >"$work/read-list"

{
    echo "settings $(sha256sum <"$work/Sonavo.ini" | cut -d' ' -f1)"
    echo "soundfont $(sha256sum <"$soundfont" | cut -d' ' -f1)"
    (cd "$work/demo" && find . -type f | LC_ALL=C sort | while read -r f; do
        echo "demo $(sha256sum <"$f" | cut -d' ' -f1) $f"
    done)
    for f in disc.bin disc.cue; do
        echo "disc $(sha256sum <"$work/disc/$f" | cut -d' ' -f1) $f"
    done
} >"$out/inputs.txt"

# One start of the program per session, each from the same settings file, headless and with
# no session bus, so nothing of the machine's desktop reaches the window.
run_session() {
    local session=$1
    shift
    rm -rf "$work/config"
    mkdir -p "$work/config"
    cp "$work/Sonavo.ini" "$work/config/Sonavo.ini"
    local status=0
    env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
        XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
        QT_QPA_PLATFORM=offscreen QT_STYLE_OVERRIDE=Fusion QT_SCALE_FACTOR=1 \
        QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=96 \
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0 \
        LOOKANDLISTEN_SESSION="$session" LOOKANDLISTEN_OUT="$out" \
        LOOKANDLISTEN_READ_LIST="$work/read-list" \
        LD_PRELOAD="$tool_build/libsonavo_lookandlisten.so${preload:+ $preload}" \
        "$program" "$@" >"$work/$session.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || [ -e "$out/$session.failed" ]; then
        echo "look-and-listen: session $session failed (status $status):" >&2
        cat "$out/$session.failed" "$work/$session.log" >&2 2>/dev/null || true
        return 1
    fi
}

failed=0
run_session files "$work/demo" || failed=1
run_session layer /M "$work/demo" || failed=1
run_session wallpaper /W /SORT "$work/demo" || failed=1
run_session cd /CD "$work/disc/disc.cue" || failed=1
[ "$failed" -eq 0 ] || exit 1
echo "recorded $tree into $out"

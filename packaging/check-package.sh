#!/usr/bin/env bash
# Builds Sonavo as it is shipped (Release, no tests), installs it into a staging folder,
# validates what a desktop reads from it, then builds the Debian package and checks its
# control data and contents, and runs lintian on it, which must report no error and no warning
# beyond the overrides (each with its reason) in packaging/debian/lintian-overrides.in.
# Usage: [JOBS=N] packaging/check-package.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/package}
stage="$build/stage"
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS is a number of parallel jobs, not '$jobs'" >&2
    exit 1
fi

fail() {
    echo "check-package: $*" >&2
    exit 1
}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAVO_TESTS=OFF \
    -DSONAVO_SANITIZE=OFF -DSONAVO_TSAN=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

share="$stage/usr/share"
desktop="$share/applications/sonavo.desktop"
metainfo="$share/metainfo/org.sonavo.Sonavo.metainfo.xml"
manpage="$share/man/man1/sonavo.1.gz"
sizes=(16 32 48 64 128 256)
doc="$share/doc/sonavo"
installed=(usr/bin/sonavo "${desktop#"$stage/"}" "${metainfo#"$stage/"}" "${manpage#"$stage/"}"
    usr/share/icons/hicolor/scalable/apps/sonavo.svg usr/share/doc/sonavo/copyright
    usr/share/doc/sonavo/changelog.Debian.gz usr/share/lintian/overrides/sonavo)
for s in "${sizes[@]}"; do
    installed+=("usr/share/icons/hicolor/${s}x${s}/apps/sonavo.png")
done
for f in "${installed[@]}"; do
    [ -f "$stage/$f" ] || fail "not installed: /$f"
done

# Each hicolor PNG has the size of the folder it is in (width and height from its IHDR).
for s in "${sizes[@]}"; do
    read -r w h < <(od -An -tu1 -j16 -N8 "$share/icons/hicolor/${s}x${s}/apps/sonavo.png" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "${s}x${s} icon is ${w}x${h}"
done

desktop-file-validate "$desktop"
appstreamcli validate --no-net --explain "$metainfo"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings:"$'\n'"$warnings"

# What the three files name must exist and agree with each other and with the program.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "sonavo %f" ] || fail "desktop entry runs '$exec_line'"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = sonavo ] || fail "desktop entry names another icon"
# Sonavo opens sound files; claiming a folder type would make it the desktop's folder opener.
mime_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | grep -v '^$')
[ -n "$mime_types" ] || fail "desktop entry claims no MIME type"
if grep -v '^audio/' <<<"$mime_types"; then fail "desktop entry claims types other than audio"; fi
grep -q '<launchable type="desktop-id">sonavo.desktop</launchable>' "$metainfo" ||
    fail "metainfo does not launch sonavo.desktop"
version=$("$stage/usr/bin/sonavo" --version | sed -n 's/^Sonavo //p')
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "newest metainfo release is $newest, the program says $version"
zcat "$manpage" | grep -q "Sonavo $version" || fail "manual page is not of version $version"

# The copyright file in Debian's machine-readable form: a Format line, and every licence that a
# Files paragraph names has its own paragraph.
awk '
    NR == 1 && $0 != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" {
        print "first line is not the format line"; bad = 1
    }
    /^$/ { if (files && !copyright) { print "Files paragraph without Copyright"; bad = 1 }
           files = copyright = 0; next }
    /^Files:/ { files = 1 }
    /^Copyright:/ { copyright = 1 }
    /^License:/ { name = $2; if (files) used[name] = 1; else if (name != "") texts[name] = 1 }
    END {
        if (files && !copyright) { print "Files paragraph without Copyright"; bad = 1 }
        for (name in used) if (!(name in texts)) { print "no License paragraph for " name; bad = 1 }
        exit bad
    }' "$doc/copyright" >&2 || fail "$doc/copyright is not in the machine-readable format"

rm -f "$build"/sonavo_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/sonavo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one sonavo_*.deb in $build"
deb=${debs[0]}
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sonavo ] || fail "package name is $(field Package)"
[[ "$(field Version)" == "$version"-* ]] || fail "package version $(field Version) is not $version"
depends=$(field Depends)
[[ ",$depends," == *", timgm6mb-soundfont | sf2-soundfont-gm,"* || "$depends" == "timgm6mb-soundfont | sf2-soundfont-gm,"* ]] ||
    fail "no General MIDI SoundFont in Depends: $depends"
# Every library the program links comes from a package the package depends on, and nothing
# of a build (headers, sanitizer run-times, test frameworks) is asked for.
names=$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*//' -e 's/[[:space:]]//g' | grep -v '^$')
resolved=$(ldd "$stage/usr/bin/sonavo")
for lib in $(readelf -d "$stage/usr/bin/sonavo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(awk -v lib="$lib" '$1 == lib && $2 == "=>" { print $3 }' <<<"$resolved")
    owner=
    # With merged /usr a file is registered under /lib or /usr/lib, as its package ships it.
    for candidate in "$path" "/usr$path" "${path#/usr}"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && break
    done
    [ -n "$owner" ] || fail "no installed package holds $lib ($path)"
    grep -qx "$owner" <<<"$names" || fail "$lib comes from $owner, which Depends lacks: $depends"
done
if grep -E -- '-dev$|^libasan|^libubsan|^libtsan|^libgtest|^libbenchmark' <<<"$names"; then
    fail "build-only packages in Depends: $depends"
fi

changelog_version=$(zcat "$doc/changelog.Debian.gz" | sed -n '1s/^sonavo (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(field Version)" ] ||
    fail "newest changelog entry is '$changelog_version', the package is $(field Version)"

# Placeholder addresses are what a distributor would ship unknowingly.
if dpkg-deb -f "$deb" | grep -i 'example\.\(org\|com\|net\)' ||
    find "$stage" -type f -exec zgrep -il 'example\.\(org\|com\|net\)' {} +; then
    fail "the package names a placeholder address"
fi

listing=$(dpkg-deb -c "$deb")
echo "$listing"
for f in "${installed[@]}"; do
    grep -q " \./$f\$" <<<"$listing" || fail "the package lacks /$f"
done
echo "check-package: $(basename "$deb") is complete; Depends: $depends"

# Every tag lintian has is shown, down to the pedantic ones; errors and warnings fail the check.
# (With --show-overrides lintian would count the overridden ones as failures too.)
command -v lintian >/dev/null || fail "lintian is not installed (deps/debian-packages.txt lists it)"
lintian --fail-on error,warning --display-info --pedantic "$deb" ||
    fail "lintian reports errors or warnings (above) in $(basename "$deb")"
echo "check-package: lintian accepts $(basename "$deb")"

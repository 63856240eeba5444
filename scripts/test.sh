#!/usr/bin/env bash
# Builds Sonavo with its tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test headless, then runs the fuzz targets for a bounded time.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/install-deps.sh"
jobs=$(nproc)
build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONAVO_TESTS=ON -DSONAVO_SANITIZE=ON -DSONAVO_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE=/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$here/tests/lsan.supp"
fuzz="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONAVO_FUZZ_ONLY=ON >/dev/null
cmake --build "$fuzz" -j "$jobs"
# The threads that share data (the audio callback, the SoundFont loader) under ThreadSanitizer.
tsan="$here/build/tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONAVO_TESTS=ON -DSONAVO_TSAN=ON -DSONAVO_WERROR=ON >/dev/null
cmake --build "$tsan" -j "$jobs"
TSAN_OPTIONS="suppressions=$here/tests/tsan.supp halt_on_error=1" \
    ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 -L '^(platform_audio|cdaudio|mci|midi|wave)$'
ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" --timeout 300
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
# The installed files and the Debian package, from a Release build as shipped.
JOBS=$jobs bash "$here/packaging/check-package.sh" "$here/build/package"

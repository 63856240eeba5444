#!/usr/bin/env bash
# Builds the player under ThreadSanitizer (in build/tsan, as the test command does) and runs
# its window with the tests' suppressions. The window's libraries (Qt and its X11 plugin,
# libxcb, D-Bus, GLib) are not instrumented and synchronise in ways ThreadSanitizer cannot
# see, so what their own code does to memory is not checked; every access of ours still is.
# Arguments go to the player; TSAN_OPTIONS given by the caller are added. JOBS=N (or
# CMAKE_BUILD_PARALLEL_LEVEL=N) limits the build to N parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tsan="$here/build/tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONAVO_TESTS=ON -DSONAVO_TSAN=ON -DSONAVO_WERROR=ON >/dev/null
cmake --build "$tsan" -t sonavo ${JOBS:+-j "$JOBS"}
export TSAN_OPTIONS="suppressions=$here/tests/tsan.supp ignore_noninstrumented_modules=1 ${TSAN_OPTIONS:-}"
exec "$tsan/src/app/sonavo" "$@"

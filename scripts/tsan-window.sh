#!/usr/bin/env bash
# Builds the player under ThreadSanitizer (in build/tsan, as the test command does) and runs
# its window with the tests' suppressions plus the window's own (tests/tsan-app.supp).
# Arguments go to the player; TSAN_OPTIONS given by the caller are kept.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tsan="$here/build/tsan"
cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONAVO_TESTS=ON -DSONAVO_TSAN=ON -DSONAVO_WERROR=ON >/dev/null
cmake --build "$tsan" -t sonavo
cat "$here/tests/tsan.supp" "$here/tests/tsan-app.supp" >"$tsan/window.supp"
export TSAN_OPTIONS="suppressions=$tsan/window.supp ${TSAN_OPTIONS:-}"
exec "$tsan/src/app/sonavo" "$@"

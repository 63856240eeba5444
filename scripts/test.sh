#!/usr/bin/env bash
# Runs every test suite: all tests headless under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets for a bounded time, the tests whose threads share data under
# ThreadSanitizer, and the check of the installed files and the Debian package. A suite that
# fails (to build or to pass) does not stop the others; the end lists each suite with its
# result and failed tests, and the exit status is 1 if any failed. JOBS=N runs N jobs at a time.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/install-deps.sh" || exit 1
# JOBS limits the parallel build and test jobs (all processors by default).
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS is a number of parallel jobs, not '$jobs'" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE=/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$here/tests/lsan.supp"
build="$here/build/test"
fuzz="$here/build/fuzz"
tsan="$here/build/tsan"

main_suite() {
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSONAVO_TESTS=ON -DSONAVO_SANITIZE=ON -DSONAVO_WERROR=ON >/dev/null &&
        cmake --build "$build" -j "$jobs" &&
        ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
}

fuzz_suite() {
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSONAVO_FUZZ_ONLY=ON >/dev/null &&
        cmake --build "$fuzz" -j "$jobs" &&
        ctest --test-dir "$fuzz" --output-on-failure -j "$jobs" --timeout 300
}

# The threads that share data (the audio callback, the SoundFont loader) under ThreadSanitizer.
tsan_suite() {
    cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSONAVO_TESTS=ON -DSONAVO_TSAN=ON -DSONAVO_WERROR=ON >/dev/null &&
        cmake --build "$tsan" -j "$jobs" &&
        TSAN_OPTIONS="suppressions=$here/tests/tsan.supp halt_on_error=1" \
            ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 300 -L '^(platform_audio|platform_midi|cdaudio|mci|midi|wave|playback)$'
}

# The installed files and the Debian package, from a Release build as shipped.
package_suite() {
    JOBS=$jobs bash "$here/packaging/check-package.sh" "$here/build/package"
}

summary=()
status=0
run_suite() {
    local name=$1 suite=$2 dir=$3 start=$SECONDS
    echo "==> $name"
    # A stale list from an earlier run must not be reported for this one.
    rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
    if "$suite"; then
        summary+=("passed  $name ($((SECONDS - start)) s)")
        return
    fi
    status=1
    summary+=("FAILED  $name ($((SECONDS - start)) s)")
    local failed="$dir/Testing/Temporary/LastTestsFailed.log"
    if [ -s "$failed" ]; then
        while IFS= read -r test; do summary+=("          ${test#*:}"); done <"$failed"
    else
        summary+=("          (see its output above: it failed before or outside its tests)")
    fi
}

run_suite "all tests, ASan + UBSan (build/test)" main_suite "$build"
run_suite "fuzz targets (build/fuzz)" fuzz_suite "$fuzz"
run_suite "threaded tests, TSan (build/tsan)" tsan_suite "$tsan"
run_suite "installed files and Debian package (build/package)" package_suite "$here/build/package"

echo
echo "Suites:"
printf '  %s\n' "${summary[@]}"
exit $status

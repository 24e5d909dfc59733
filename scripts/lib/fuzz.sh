# Fuzzing of the state reader. Source after common.sh (needs KORVANE_ROOT, clang and
# libclang-rt-14-dev from its package list).

KORVANE_FUZZ_BUILD="${KORVANE_FUZZ_BUILD:-$KORVANE_ROOT/build/fuzz}"
KORVANE_FUZZ_SECONDS="${KORVANE_FUZZ_SECONDS:-60}"

# Builds the state fuzzer in its own sanitizer tree and runs it for a bounded time.
# Fails when it finds a crash, a sanitizer report, a broken round trip, a leak, an
# input slower than the timeout or one that blows the memory limit; the input that
# did it is left in $KORVANE_FUZZ_BUILD/artifacts/.
run_state_fuzzer() {
    local build="$KORVANE_FUZZ_BUILD"
    local seeds="$KORVANE_ROOT/fuzz/corpus/state"
    # The fuzzer adds what it learns to its corpus directory; that must not be the
    # committed seeds. Kept between runs so that later runs start from more coverage.
    local corpus="$build/corpus/state"
    local artifacts="$build/artifacts"
    local log="$build/state-fuzzer.log"

    cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKORVANE_BUILD_FUZZERS=ON \
        -DKORVANE_BUILD_PLUGIN=OFF -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
    cmake --build "$build" --parallel "$(nproc)" --target korvane_state_fuzzer

    mkdir -p "$corpus" "$artifacts"
    cp "$seeds"/* "$corpus"/

    echo "Fuzzing the state reader for ${KORVANE_FUZZ_SECONDS} s (log: $log)"
    local status=0
    "$build/fuzz/korvane_state_fuzzer" \
        -max_total_time="$KORVANE_FUZZ_SECONDS" \
        -rss_limit_mb=2048 \
        -max_len=1100000 \
        -timeout=30 \
        -dict="$KORVANE_ROOT/fuzz/state.dict" \
        -print_final_stats=1 \
        -artifact_prefix="$artifacts/" \
        "$corpus" >"$log" 2>&1 || status=$?

    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log" >&2
        echo "The state fuzzer failed (exit $status); the input is in $artifacts/" >&2
        return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
}

# Fuzzing of the state reader, the value-text readers, the manual parser and the
# renderer's file reading. Source
# after common.sh (needs KORVANE_ROOT, clang and libclang-rt-14-dev from its package list).

KORVANE_FUZZ_BUILD="${KORVANE_FUZZ_BUILD:-$KORVANE_ROOT/build/fuzz}"
KORVANE_FUZZ_SECONDS="${KORVANE_FUZZ_SECONDS:-60}"
# The text readers are small; half a minute each reaches their coverage plateau.
KORVANE_FUZZ_TEXT_SECONDS="${KORVANE_FUZZ_TEXT_SECONDS:-30}"

# Configures the fuzzer tree and builds the named targets.
build_fuzzers() {
    cmake -S "$KORVANE_ROOT" -B "$KORVANE_FUZZ_BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKORVANE_BUILD_FUZZERS=ON \
        -DKORVANE_BUILD_PLUGIN=OFF -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
    cmake --build "$KORVANE_FUZZ_BUILD" --parallel "$(nproc)" --target "$@"
}

# run_fuzzer NAME SECONDS [libFuzzer options...]: runs korvane_NAME_fuzzer from the
# seeds in fuzz/corpus/NAME for a bounded time. Fails when it finds a crash, a
# sanitizer report, a broken contract, a leak, an input slower than the timeout or one
# that blows the memory limit; the input that did it is left in
# $KORVANE_FUZZ_BUILD/artifacts/NAME/.
run_fuzzer() {
    local name="$1" seconds="$2"
    shift 2
    local build="$KORVANE_FUZZ_BUILD"
    local seeds="$KORVANE_ROOT/fuzz/corpus/$name"
    # The fuzzer adds what it learns to its corpus directory; that must not be the
    # committed seeds. Kept between runs so that later runs start from more coverage.
    local corpus="$build/corpus/$name"
    local artifacts="$build/artifacts/$name"
    local log="$build/$name-fuzzer.log"

    mkdir -p "$corpus" "$artifacts"
    cp "$seeds"/* "$corpus"/

    echo "Fuzzing $name for ${seconds} s (log: $log)"
    local status=0
    "$build/fuzz/korvane_${name}_fuzzer" \
        -max_total_time="$seconds" \
        -rss_limit_mb=2048 \
        -timeout=30 \
        -print_final_stats=1 \
        -artifact_prefix="$artifacts/" \
        "$@" \
        "$corpus" >"$log" 2>&1 || status=$?

    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log" >&2
        echo "The $name fuzzer failed (exit $status); the input is in $artifacts/" >&2
        return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
}

run_state_fuzzer() {
    build_fuzzers korvane_state_fuzzer
    run_fuzzer state "$KORVANE_FUZZ_SECONDS" -max_len=1100000 -dict="$KORVANE_ROOT/fuzz/state.dict"
}

# Every fuzzer in turn: the state reader for a minute, the two text readers and the
# renderer's file reading for half a minute each.
run_fuzzers() {
    build_fuzzers korvane_state_fuzzer korvane_value_text_fuzzer korvane_manual_fuzzer korvane_render_file_fuzzer
    run_fuzzer state "$KORVANE_FUZZ_SECONDS" -max_len=1100000 -dict="$KORVANE_ROOT/fuzz/state.dict"
    run_fuzzer value_text "$KORVANE_FUZZ_TEXT_SECONDS" -max_len=256
    run_fuzzer manual "$KORVANE_FUZZ_TEXT_SECONDS" -max_len=65536
    run_fuzzer render_file "$KORVANE_FUZZ_TEXT_SECONDS" -max_len=65536 -dict="$KORVANE_ROOT/fuzz/render_file.dict"
}

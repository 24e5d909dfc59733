# The libFuzzer targets, built and run by scripts/test (briefly) and scripts/fuzz (at
# length). Source after common.sh (needs KORVANE_ROOT, clang and libclang-rt-14-dev from
# its package list).

KORVANE_FUZZ_BUILD="${KORVANE_FUZZ_BUILD:-$KORVANE_ROOT/build/fuzz}"

# Every fuzzer, one a line: NAME SECONDS [libFuzzer options...]. NAME gives the target
# korvane_NAME_fuzzer and its committed seeds in fuzz/corpus/NAME; SECONDS is its run in
# scripts/test; option paths are relative to the repository. The text readers are small:
# half a minute each reaches their coverage plateau.
KORVANE_FUZZERS=(
    "state 60 -max_len=1100000 -dict=fuzz/state.dict"
    "value_text 30 -max_len=256"
    "manual 30 -max_len=65536"
    "render_file 30 -max_len=65536 -dict=fuzz/render_file.dict"
)

# The names of every fuzzer in the list.
fuzzer_names() {
    local entry
    for entry in "${KORVANE_FUZZERS[@]}"; do
        echo "${entry%% *}"
    done
}

# Configures the fuzzer tree and builds every fuzzer in the list.
build_fuzzers() {
    local targets=() name
    for name in $(fuzzer_names); do
        targets+=("korvane_${name}_fuzzer")
    done
    cmake -S "$KORVANE_ROOT" -B "$KORVANE_FUZZ_BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKORVANE_BUILD_FUZZERS=ON \
        -DKORVANE_BUILD_PLUGIN=OFF -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
    cmake --build "$KORVANE_FUZZ_BUILD" --parallel "$(nproc)" --target "${targets[@]}"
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
    (cd "$KORVANE_ROOT" && "$build/fuzz/korvane_${name}_fuzzer" \
        -max_total_time="$seconds" \
        -rss_limit_mb=2048 \
        -timeout=30 \
        -print_final_stats=1 \
        -artifact_prefix="$artifacts/" \
        "$@" \
        "$corpus") >"$log" 2>&1 || status=$?

    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log" >&2
        echo "The $name fuzzer failed (exit $status); the input is in $artifacts/" >&2
        return 1
    fi
    # Fuzzers may run side by side: each line says whose it is.
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" | sed "s/^/$name: /" || true
}

# keep_new_coverage NAME [libFuzzer options...]: adds to the committed seeds in
# fuzz/corpus/NAME those inputs of the run's corpus that reach code the seeds do not.
keep_new_coverage() {
    local name="$1"
    shift
    local seeds="$KORVANE_ROOT/fuzz/corpus/$name"
    local log="$KORVANE_FUZZ_BUILD/$name-merge.log"
    local before
    before="$(find "$seeds" -type f | wc -l)"
    (cd "$KORVANE_ROOT" && "$KORVANE_FUZZ_BUILD/fuzz/korvane_${name}_fuzzer" -merge=1 "$@" \
        "$seeds" "$KORVANE_FUZZ_BUILD/corpus/$name") >"$log" 2>&1 || {
        tail -n 40 "$log" >&2
        echo "Merging the $name corpus failed (log: $log)" >&2
        return 1
    }
    echo "$name: $(($(find "$seeds" -type f | wc -l) - before)) inputs with new coverage added to fuzz/corpus/$name"
}

# Every fuzzer for its time in the list, as many at once as there are cores: each keeps
# one core busy for a fixed time, so side by side each gets the same run in less wall
# time. Any failure fails the run once the fuzzers already started have finished.
run_fuzzers() {
    build_fuzzers
    local entry running=0 slots status=0
    slots="$(nproc)"
    for entry in "${KORVANE_FUZZERS[@]}"; do
        if [ "$running" -ge "$slots" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
        [ "$status" -eq 0 ] || break
        # shellcheck disable=SC2086 # the entry is words by design
        run_fuzzer $entry &
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done
    return "$status"
}

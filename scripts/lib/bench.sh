# Every benchmark binary of the test build run once, each benchmark for a moment: they
# must build and run, or the engine's measurements rot unseen. The figures of so short a
# run mean nothing and are only logged. Source after common.sh.

# Google Benchmark 1.7 reads the minimum time as plain seconds. A benchmark that fixes
# its own iterations still runs them.
KORVANE_BENCH_SMOKE_MIN_TIME=0.001

run_benchmarks_once() {
    local bench name log status
    for bench in "$KORVANE_BUILD"/bench/korvane_*bench; do
        name="$(basename "$bench")"
        log="$KORVANE_BUILD/bench/$name-once.log"
        echo "Running every benchmark of $name once (log: $log)"
        status=0
        # The drawer's benchmark makes JUCE components, which want a display.
        with_display "$bench" --benchmark_min_time="$KORVANE_BENCH_SMOKE_MIN_TIME" >"$log" 2>&1 || status=$?
        if [ "$status" -ne 0 ]; then
            tail -n 40 "$log" >&2
            echo "$name failed (exit $status)" >&2
            return 1
        fi
    done
}

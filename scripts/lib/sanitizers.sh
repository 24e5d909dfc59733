# Sanitizer runs: the JUCE-free core tests under ThreadSanitizer; the core tests, the
# processor and panel tests in a real window, and the built VST3 and LV2 under JUCE's
# hosting under AddressSanitizer with UndefinedBehaviorSanitizer. Source after common.sh
# (needs KORVANE_ROOT, with_display, and clang with libclang-rt-14-dev from its package list).

KORVANE_TSAN_BUILD="${KORVANE_TSAN_BUILD:-$KORVANE_ROOT/build/tsan}"
KORVANE_ASAN_BUILD="${KORVANE_ASAN_BUILD:-$KORVANE_ROOT/build/asan}"
KORVANE_SUPPRESSIONS="$KORVANE_ROOT/scripts/lib/suppressions"

# The long single-threaded audio runs (factory preset levels, equivalence with the
# reference engine, the lanes phase by phase in every setting, minutes of silence and of
# slow releases after a wake) are slow under a sanitizer and have nothing for it to find
# that their shorter neighbours (the short idling and wake tests, the lanes' hand-overs)
# miss.
KORVANE_SANITIZER_TEST_FILTER='-*FactoryPresetLevel*:*ReferenceEquivalence*:*SteadyPhases.MatchPhaseByPhaseInEverySetting*:Idling.SilenceIsBitForBit*:Wake.CompressorsSettle*:Wake.SaturatorAndSpatializer*'

# configure_sanitized_tree BUILD FLAGS LINK_FLAGS PLUGIN: a clang tree of its own with
# the sanitizer flags on every object and LINK_FLAGS on every link; PLUGIN is ON to
# build the JUCE side. Line tables are enough for the reports' stacks and keep JUCE's
# objects small.
#
# The audio-path allocation test replaces the global operator new and delete, and so
# does the sanitizer's runtime. The linker keeps the first definition, the test's: its
# counting still works, and the sanitizer still sees every block through malloc.
configure_sanitized_tree() {
    local build="$1" flags="$2" link_flags="$3" plugin="$4"
    cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$link_flags -Wl,--allow-multiple-definition" \
        -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$link_flags" \
        -DKORVANE_BUILD_PLUGIN="$plugin" -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=OFF \
        -DKORVANE_BUILD_FUZZERS=OFF -DKORVANE_LTO=OFF
}

# run_sanitized NAME LOG SHARDS COMMAND...: runs a GoogleTest binary as SHARDS processes
# at once, each with its share of the tests and its own log LOG.N; any report or failed
# test fails the run and shows the end of that log. The window tests spend most of
# their time waiting for frames, so more shards than cores still shortens the run.
run_sanitized() {
    local name="$1" log="$2" shards="$3"
    shift 3
    echo "$name in $shards processes (logs: $log.*)"
    local pids=() i status=0
    for ((i = 0; i < shards; ++i)); do
        GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" "$@" >"$log.$i" 2>&1 &
        pids+=("$!")
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            tail -n 80 "$log.$i" >&2
            echo "$name failed in process $i" >&2
            status=1
        fi
    done
    [ "$status" -eq 0 ] && grep -h -c '^\[       OK \]' "$log".* | awk -v n="$name" '{ ok += $1 } END { print n ": " ok " tests passed" }'
}

# The harmonics worker, the scope rings and everything else in the core, for races.
run_core_sanitizer_tests() {
    configure_sanitized_tree "$KORVANE_TSAN_BUILD" "-fsanitize=thread" "-fsanitize=thread" OFF
    cmake --build "$KORVANE_TSAN_BUILD" --parallel "$(nproc)" --target korvane_core_tests
    run_sanitized "Core tests under ThreadSanitizer" "$KORVANE_TSAN_BUILD/core-tests.log" 1 \
        env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
        "$KORVANE_TSAN_BUILD/tests/korvane_core_tests" --gtest_filter="$KORVANE_SANITIZER_TEST_FILTER"
}

# Undefined behaviour is recoverable at compile time only so that the suppressions can
# name findings inside JUCE and the system's libraries; at run time the first report
# that is not suppressed halts, and leaks are reported at exit, so any finding fails.
KORVANE_ASAN_ENV=(
    ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
    LSAN_OPTIONS="suppressions=$KORVANE_SUPPRESSIONS/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
    UBSAN_OPTIONS="suppressions=$KORVANE_SUPPRESSIONS/ubsan.supp print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
)

# The core tests, then the processor and every panel test in real windows (the editor,
# its drawer and the manual opened and closed, the controls driven by mouse and keys),
# then the built VST3 and LV2 loaded through JUCE's hosting, the torture run included.
# The binary that counts allocations replaces malloc and cannot run here; the
# renderer's own tests read and write files through code the core run already covers.
run_address_sanitizer_tests() {
    local build="$KORVANE_ASAN_BUILD"
    local flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
    # The plug-ins are linked with no undefined symbol allowed, and one runtime must serve
    # the host and the plug-in it loads: every binary links the shared runtime, found
    # where clang keeps it.
    local runtime
    runtime="$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")"
    configure_sanitized_tree "$build" "$flags" "$flags -shared-libasan -Wl,-rpath,$runtime" ON
    cmake --build "$build" --parallel "$(nproc)" \
        --target korvane_core_tests korvane_plugin_tests korvane_host_tests

    run_sanitized "Core tests under AddressSanitizer and UndefinedBehaviorSanitizer" "$build/core-tests.log" "$(nproc)" \
        env "${KORVANE_ASAN_ENV[@]}" \
        "$build/tests/korvane_core_tests" --gtest_filter="$KORVANE_SANITIZER_TEST_FILTER"
    with_display run_sanitized "Processor and panel tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
        "$build/plugin-tests.log" 4 env "${KORVANE_ASAN_ENV[@]}" \
        "$build/tests/plugin/korvane_plugin_tests"
    # HOME: LV2 hosting also scans ~/.lv2, and an installed copy must not stand in.
    with_display run_sanitized "Hosted VST3 and LV2 under AddressSanitizer and UndefinedBehaviorSanitizer" \
        "$build/host-tests.log" 2 env "${KORVANE_ASAN_ENV[@]}" HOME="$build/tests/plugin/home" \
        "$build/tests/plugin/korvane_host_tests_artefacts/RelWithDebInfo/korvane_host_tests"
}

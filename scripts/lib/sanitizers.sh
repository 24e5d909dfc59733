# Sanitizer runs of the JUCE-free core tests: ThreadSanitizer, and AddressSanitizer with
# UndefinedBehaviorSanitizer. Source after common.sh (needs KORVANE_ROOT, and clang with
# libclang-rt-14-dev from its package list).

KORVANE_TSAN_BUILD="${KORVANE_TSAN_BUILD:-$KORVANE_ROOT/build/tsan}"
KORVANE_ASAN_BUILD="${KORVANE_ASAN_BUILD:-$KORVANE_ROOT/build/asan}"

# The long single-threaded audio runs (factory preset levels, equivalence with the
# reference engine, minutes of silence and of slow releases after a wake) are slow under a
# sanitizer and have nothing for it to find that the short idling and wake tests miss.
KORVANE_SANITIZER_TEST_FILTER='-*FactoryPresetLevel*:*ReferenceEquivalence*:Idling.SilenceIsBitForBit*:Wake.CompressorsSettle*:Wake.SaturatorAndSpatializer*'

# Builds korvane_core_tests with clang and the given sanitizer flags in a tree of its
# own and runs them; any report fails the run.
#   $1 the sanitizers' name for messages   $2 the build folder   $3 the sanitizer flags
# The remaining arguments are NAME=VALUE settings for the sanitizer runtime.
#
# The audio-path allocation test replaces the global operator new and delete, and so
# does the sanitizer's runtime. The linker keeps the first definition, the test's: its
# counting still works, and the sanitizer still sees every block through malloc.
run_core_tests_under() {
    local name="$1" build="$2" flags="$3"
    shift 3
    local log="$build/core-tests.log"

    cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags -Wl,--allow-multiple-definition" \
        -DKORVANE_BUILD_PLUGIN=OFF -DKORVANE_BUILD_BENCH=OFF
    cmake --build "$build" --parallel "$(nproc)" --target korvane_core_tests

    echo "Core tests under $name (log: $log)"
    local status=0
    env "$@" "$build/tests/korvane_core_tests" --gtest_filter="$KORVANE_SANITIZER_TEST_FILTER" >"$log" 2>&1 || status=$?

    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log" >&2
        echo "The core tests failed under $name (exit $status)" >&2
        return 1
    fi
    tail -n 3 "$log"
}

# The harmonics worker, the scope rings and everything else in the core, for races.
run_core_sanitizer_tests() {
    run_core_tests_under ThreadSanitizer "$KORVANE_TSAN_BUILD" "-fsanitize=thread" \
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
}

# Undefined behaviour aborts instead of printing and carrying on, and leaks are
# reported at exit, so any finding fails the run.
run_core_address_sanitizer_tests() {
    run_core_tests_under "AddressSanitizer and UndefinedBehaviorSanitizer" "$KORVANE_ASAN_BUILD" \
        "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}" \
        UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
}

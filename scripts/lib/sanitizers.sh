# Sanitizer runs of the JUCE-free core tests: ThreadSanitizer, and AddressSanitizer with
# UndefinedBehaviorSanitizer. Source after common.sh (needs KORVANE_ROOT, and clang with
# libclang-rt-14-dev from its package list).

KORVANE_TSAN_BUILD="${KORVANE_TSAN_BUILD:-$KORVANE_ROOT/build/tsan}"

# Builds korvane_core_tests with -fsanitize=thread in a tree of its own and runs them;
# any report fails the run. The harmonics worker, the scope rings and everything else
# in the core run here, except two kinds of long single-threaded audio runs that are
# slow under the sanitizer and have nothing for it to find: the factory preset levels
# and the equivalence checks against the reference engine.
#
# The audio-path allocation test replaces the global operator new and delete, and so
# does the sanitizer's runtime. The linker keeps the first definition, the test's: its
# counting still works, and the sanitizer still sees every block through malloc.
run_core_sanitizer_tests() {
    local build="$KORVANE_TSAN_BUILD"
    local log="$build/core-tests.log"

    cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="-fsanitize=thread" \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread -Wl,--allow-multiple-definition" \
        -DKORVANE_BUILD_PLUGIN=OFF -DKORVANE_BUILD_BENCH=OFF
    cmake --build "$build" --parallel "$(nproc)" --target korvane_core_tests

    echo "Core tests under ThreadSanitizer (log: $log)"
    local status=0
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
        "$build/tests/korvane_core_tests" --gtest_filter='-*FactoryPresetLevel*:*ReferenceEquivalence*' >"$log" 2>&1 || status=$?

    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log" >&2
        echo "The core tests failed under ThreadSanitizer (exit $status)" >&2
        return 1
    fi
    tail -n 3 "$log"
}

KORVANE_ASAN_BUILD="${KORVANE_ASAN_BUILD:-$KORVANE_ROOT/build/asan}"

# The same core tests built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# tree of their own. Undefined behaviour aborts instead of printing and carrying on, and
# leaks are reported at exit, so any finding fails the run. The same long audio runs
# are left out as under ThreadSanitizer, for the same reason.
run_core_address_sanitizer_tests() {
    local build="$KORVANE_ASAN_BUILD"
    local log="$build/core-tests.log"
    local flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

    cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -Wl,--allow-multiple-definition" \
        -DKORVANE_BUILD_PLUGIN=OFF -DKORVANE_BUILD_BENCH=OFF
    cmake --build "$build" --parallel "$(nproc)" --target korvane_core_tests

    echo "Core tests under AddressSanitizer and UndefinedBehaviorSanitizer (log: $log)"
    local status=0
    ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}" \
        "$build/tests/korvane_core_tests" --gtest_filter='-*FactoryPresetLevel*:*ReferenceEquivalence*' >"$log" 2>&1 || status=$?

    if [ "$status" -ne 0 ]; then
        tail -n 80 "$log" >&2
        echo "The core tests failed under AddressSanitizer or UndefinedBehaviorSanitizer (exit $status)" >&2
        return 1
    fi
    tail -n 3 "$log"
}

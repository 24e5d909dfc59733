# Shared by scripts/run and scripts/test: dependencies and the one build tree.
set -euo pipefail

KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# scripts/test builds and tests here; scripts/run builds the shipped artefacts in a tree
# of its own, so that neither rebuilds the other's.
KORVANE_BUILD="${KORVANE_BUILD:-$KORVANE_ROOT/build/release}"
KORVANE_SHIP_BUILD="${KORVANE_SHIP_BUILD:-$KORVANE_ROOT/build/shipped}"

# Everything the build, the tests and the GUI tests need, as Debian 12 packages.
KORVANE_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source lv2-dev
    libpng-dev libjpeg-dev zlib1g-dev libflac-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libgl-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libcurl4-gnutls-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    # Vector maths for the compressor lanes, dispatched at run time.
    libhwy-dev
    # Loudness (ITU-R BS.1770-4, EBU R128) and true peak in the renderer's report.
    libebur128-dev
    # The GUI tests' displays, window manager, window lookup (xwininfo) and screenshots.
    xvfb xauth openbox x11-utils imagemagick
    # The panel's faces have no Linux install; these stand in (ui/Look.h): a Helvetica
    # design, a Didone serif with an italic, and the sans mono Menlo was drawn from.
    fonts-urw-base35 fonts-oldstandard fonts-dejavu-core
    locales
    # A real DAW for the host tests (tests/hosts): headless Lua scripting and export.
    ardour
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${KORVANE_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Every option is passed on each call: the cache of a tree configured by hand must
# never decide what gets built, or scripts/test could build no test.
#   $1 the build folder   $2 ON to build the tests and benchmarks   $3 ON for link-time optimisation
build_tree() {
    local build="$1" with_tests="$2" lto="$3"
    cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORVANE_BUILD_PLUGIN=ON -DKORVANE_BUILD_FUZZERS=OFF \
        -DKORVANE_BUILD_TESTS="$with_tests" -DKORVANE_BUILD_BENCH="$with_tests" \
        -DKORVANE_LTO="$lto"
    cmake --build "$build" --parallel "$(nproc)"
}

# The plug-ins, the app and the renderer as they ship: optimised at link time, no tests.
build_shipped() {
    build_tree "$KORVANE_SHIP_BUILD" OFF ON
}

# Everything with its tests and benchmarks. Link-time optimisation would make each of
# the links that pull in JUCE minutes long on two cores, for code nobody ships.
build_for_tests() {
    build_tree "$KORVANE_BUILD" ON OFF
}

# Where JUCE puts the bundles and the app of a build.
#   $1 the build folder
artefacts_dir() {
    echo "$1/plugin/korvane_plugin_artefacts/Release"
}

# stage NAME COMMAND [ARGS...]: runs one stage of a script and says how long it took and
# how much processor time it used, so that a CI log shows where its time goes even on a
# busy machine.
stage() {
    local name="$1" start="$SECONDS" cpu_before
    shift
    cpu_before="$(children_cpu_seconds)"
    "$@"
    echo "== $name took $((SECONDS - start)) s ($(($(children_cpu_seconds) - cpu_before)) s of processor time)"
}

# Processor seconds used so far by this shell's finished children and theirs.
children_cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ print int(($16 + $17) / hz) }' "/proc/$$/stat"
}

# with_display COMMAND [ARGS...]: runs the command on a virtual display of its own with
# a window manager, which JUCE 7 needs to show a window, and returns its status. The
# command may be one of these scripts' functions: xvfb-run's shell passes no exported
# function on, so their definitions go along with the command.
with_display() {
    xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" bash -c "$(declare -f)"'
        openbox >/dev/null 2>&1 &
        wm=$!
        status=0
        "$@" || status=$?
        kill "$wm" 2>/dev/null || true
        exit $status
    ' with_display "$@"
}

# Documents must read and write the same whatever the user's locale; the tests check
# that under a comma-decimal one.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
}

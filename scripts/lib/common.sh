# Shared by scripts/run and scripts/test: dependencies and the one build tree.
set -euo pipefail

KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KORVANE_BUILD="${KORVANE_BUILD:-$KORVANE_ROOT/build/release}"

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

# Every option is passed on each call: the cache of a tree configured by the other script
# (or by hand) must never decide what gets built, or scripts/test could build no test.
#   $1 ON to build the tests and benchmarks, OFF for the shipped artefacts alone
build_release() {
    local with_tests="$1"
    cmake -S "$KORVANE_ROOT" -B "$KORVANE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORVANE_BUILD_PLUGIN=ON -DKORVANE_BUILD_FUZZERS=OFF \
        -DKORVANE_BUILD_TESTS="$with_tests" -DKORVANE_BUILD_BENCH="$with_tests"
    cmake --build "$KORVANE_BUILD" --parallel "$(nproc)"
}

# Where JUCE puts the bundles and the app of this build.
artefacts_dir() {
    echo "$KORVANE_BUILD/plugin/korvane_plugin_artefacts/Release"
}

# Documents must read and write the same whatever the user's locale; the tests check
# that under a comma-decimal one.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
}

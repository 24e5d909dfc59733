#!/bin/sh
# The standalone app opens and shows the panel: started with an empty home folder, its
# window is mapped, the screen is captured to a PNG (left for people to look at), the
# window's area must not be blank, and the app must still be running when SIGTERM asks
# it to go, and go by that signal rather than a crash.
# Usage: standalone_shows_panel.sh <app> <screenshot.png>; needs a display of its own
# (the ctest entry runs it under xvfb-run), openbox, x11-utils and ImageMagick.
set -u

app="$1"
shot="$2"

home="$(mktemp -d)"
wm=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- the app's output:"
    cat "$home/log" 2>/dev/null
    exit 1
}

openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!

# Its top-level window carries the product name; wait until it is viewable.
window=""
tries=0
while [ -z "$window" ]; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; pid=""; fail "the app ended (status $?) before showing a window"; }
    tries=$((tries + 1))
    [ "$tries" -gt 150 ] && fail "no window within 15 s"
    sleep 0.1
    candidate="$(xwininfo -root -tree | grep -F "\"Ildra's Korvane\": (" | awk '{ print $1; exit }')"
    if [ -n "$candidate" ] && xwininfo -id "$candidate" | grep -q "Map State: IsViewable"; then
        window="$candidate"
    fi
done

# Let it paint, then capture the whole screen.
sleep 1.5
import -window root "$shot" || fail "could not capture the screen"

geometry="$(xwininfo -id "$window" | awk '
    /Absolute upper-left X:/ { x = $4 }
    /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 }
    /Height:/ { h = $2 }
    END { printf "%dx%d+%d+%d", w, h, x, y }')"
echo "window $window at $geometry"
width="${geometry%%x*}"
[ "$width" -ge 960 ] || fail "the window is only $geometry: the panel opens at 960 × 640 or more"

# A window that shows the panel has plenty of contrast; a blank one (one fill, or a
# title bar over nothing) has next to none.
spread="$(convert "$shot" -crop "$geometry" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)"
echo "grey-level spread in the window: $spread"
awk -v s="$spread" 'BEGIN { exit !(s > 0.08) }' || fail "the window looks blank (spread $spread)"

kill -0 "$pid" 2>/dev/null || { wait "$pid"; status=$?; pid=""; fail "the app ended by itself (status $status)"; }
kill -TERM "$pid"
wait "$pid"
status=$?
pid=""
# 143 = ended by SIGTERM itself; a crash ends by SIGSEGV or SIGABRT (139, 134) instead.
if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
    fail "the app did not end cleanly on SIGTERM (status $status)"
fi
echo "standalone app showed the panel and ended on SIGTERM (status $status)"

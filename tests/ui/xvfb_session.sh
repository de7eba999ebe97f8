# The setting of the desktop program's end-to-end tests, sourced by them with
# $tavril and $roms set (and $extra_tools, the other tools they need): a
# throw-away folder (run/ is the working directory, data/tavril/roms the
# firmware), an Xvfb display of its own, and helpers to start the program,
# type and find windows. Skips when a tool or the firmware is missing.
for tool in Xvfb xdotool ${extra_tools:-}; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
[ -f "$roms/basic11.rom" ] && [ -f "$roms/charset.rom" ] ||
    { echo "SKIPPED: the firmware is not in $roms"; exit 0; }

work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The firmware folder through the user's data folder: the program reads no
# command line.
mkdir -p "$work/run" "$work/data/tavril"
ln -s "$(cd "$roms" && pwd)" "$work/data/tavril/roms"

exec 3<> "$work/display"
# -noreset: the server keeps a keyboard layout set with setxkbmap while no
# client is connected.
Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"

start_tavril() { # in the working directory, with SDL's dummy sound
    (cd "$work/run" && exec env HOME="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy \
        "$tavril") >"$work/log" 2>&1 &
    app_pid=$!
}
press() { # each key pressed and released with a short hold
    for k in "$@"; do
        xdotool keydown "$k"; sleep 0.08; xdotool keyup "$k"; sleep 0.08
    done
}
window_named() { # the id of the first visible window whose name matches
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

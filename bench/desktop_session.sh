# Sourced by the benchmarks that run the desktop program in a window:
# desktop_session WORK sets up WORK/run with a tavril.ini of the default
# settings (so that no first-run box waits) and starts an Xvfb of its own,
# exporting DISPLAY and leaving its process id in xvfb_pid.
desktop_session() {
    local work=$1
    mkdir -p "$work/run"
    printf '\x05\x00\x01\x00\x0f\xa0\x03\x00\xc8\x00\xc8\x04\0\0\0\0\0\0\0\0\x40\x00\xff\0\0\0\0\0\0\0\0\0\0\0\0\0' \
        >"$work/run/tavril.ini"
    exec 3<>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$work/display")"
}

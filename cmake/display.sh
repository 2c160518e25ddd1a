# shellcheck shell=bash
# Sourced by the scripts: an X server of their own, for the programs that
# show windows when there is no display (./check's tests, ./fx panel).
# start_display [FILE [XVFB-OPTION...]] starts one Xvfb on a free display
# number and exports DISPLAY; the number is also written to FILE if given
# (./check leaves it in the build tree, where cmake/wine-run.sh finds it
# when CTest is run by hand). stop_display ends that Xvfb and nothing else:
# the Wine session goes on for whoever else uses it, and ends by itself
# (cmake/wine-session.sh). release_display leaves an Xvfb started with
# -terminate to end by itself once its last client has gone.

start_display() {
    local fd display=""
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp "${@:2}" </dev/null >/dev/null 2>&1 &
    FX_XVFB_PID=$!
    read -r -t 10 display <&"$fd" || true
    exec {fd}>&-
    if [ -z "$display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$display"
    FX_DISPLAY_FILE=${1:-}
    [ -z "$FX_DISPLAY_FILE" ] || echo "$display" >"$FX_DISPLAY_FILE"
}

stop_display() {
    [ -n "${FX_XVFB_PID:-}" ] && kill "$FX_XVFB_PID" 2>/dev/null && wait "$FX_XVFB_PID" 2>/dev/null || true
    [ -n "${FX_DISPLAY_FILE:-}" ] && rm -f "$FX_DISPLAY_FILE"
    FX_XVFB_PID="" FX_DISPLAY_FILE=""
}

# Wine's explorer of a desktop on this display goes a moment after the last
# program on that desktop; ending the X server under it would only make it
# complain. Ten seconds on, the server is ended all the same (it waits
# forever when no client ever came).
release_display() {
    [ -n "${FX_XVFB_PID:-}" ] || return 0
    ( sleep 10; kill "$FX_XVFB_PID" 2>/dev/null ) </dev/null >/dev/null 2>&1 &
    disown
    FX_XVFB_PID=""
    stop_display
}

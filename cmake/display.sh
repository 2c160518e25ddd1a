# Sourced by the scripts: one Xvfb (and one Wine server) for a whole run.
# start_display BUILD_DIR exports DISPLAY and WINEPREFIX; stop_display ends
# both. The display number is also left in BUILD_DIR/xvfb.display, where
# cmake/wine-run.sh finds it when CTest is run by hand.

start_display() {
    local build fd
    build=$(cd "$1" && pwd)
    export WINEPREFIX=$build/wineprefix
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    FX_XVFB_PID=$!
    local display=""
    read -r -t 10 display <&"$fd" || true
    exec {fd}>&-
    if [ -z "$display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$display"
    echo "$display" >"$build/xvfb.display"
    FX_DISPLAY_FILE=$build/xvfb.display
}

stop_display() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
    [ -n "${FX_XVFB_PID:-}" ] && kill "$FX_XVFB_PID" 2>/dev/null && wait "$FX_XVFB_PID" 2>/dev/null || true
    [ -n "${FX_DISPLAY_FILE:-}" ] && rm -f "$FX_DISPLAY_FILE"
    FX_XVFB_PID=""
}

#!/usr/bin/env bash
# Runs the reference host, fxhost.exe, under Wine: ./fx COMMAND [ARGS...]
# (./fx --help lists the commands; ./fx apply corrects the built-in test
# chart). Installs what is missing first (cmake/setup.sh), builds the host
# and the module when they are out of date, and starts an X server of its
# own when there is no display, ending it afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${FX_BUILD_DIR:-$root/build}/win32

"$root/cmake/setup.sh"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { [ -f "$build/build.ninja" ] ||
       cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake"; } >"$log" 2>&1 ||
   ! cmake --build "$build" --target fxhost wineprefix >>"$log" 2>&1; then
    cat "$log" >&2
    echo "fx: the build failed" >&2
    exit 1
fi

exe=$build/bin/fxhost.exe
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ -z "${DISPLAY:-}" ]; then
    if [ "${1:-}" = panel ] && [[ " $* " != *" --screenshot "* && " $* " != *" --screenshot="* ]]; then
        echo "fx: there is no display to show the panel on; give --screenshot FILE.png to draw it into a file" >&2
        exit 2
    fi
    # shellcheck source=cmake/display.sh
    source "$root/cmake/display.sh"
    start_display "$build"
    trap 'stop_display; rm -f "$log"' EXIT
fi

status=0
if [ -t 1 ] && [ -t 2 ]; then
    # On a terminal Wine's helper processes hold no pipe open, and the
    # progress bar and Ctrl+C reach the host directly.
    wine "$exe" "$@" || status=$?
else
    "$root/cmake/wine-run.sh" "$exe" "$@" || status=$?
fi
exit $status

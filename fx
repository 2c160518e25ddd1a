#!/usr/bin/env bash
# Runs the reference host, fxhost.exe, under Wine: ./fx COMMAND [ARGS...]
# (./fx --help lists the commands; ./fx apply corrects the built-in test
# chart). Installs what is missing first (cmake/setup.sh) and builds the host
# and the module when they are out of date.
#
# Only `panel` needs a display; without one it draws into an X server of its
# own (--screenshot). Runs may overlap freely: none ends the Wine session
# another is using. SIGINT, SIGTERM and SIGHUP ask the host to stop, as
# Ctrl+C does (cmake/wine-session.sh); it then leaves no partial output and
# ends with status 3.
set -euo pipefail
# The name messages and the help call the program: as the user typed it
# (./fx, a path), or the bare name when that finds this script on PATH.
program=$0
[ "$(command -v "${0##*/}" 2>/dev/null)" != "$0" ] || program=${0##*/}
# A stop asked for before the host runs ends here: nothing was written.
trap 'echo "$program: stopped by the user before the host started" >&2; exit 3' INT TERM HUP
# Through a symlink on PATH too: the tree is where the script itself lies.
root=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
build=${FX_WIN32_BUILD_DIR:-${FX_BUILD_DIR:-$root/build}/win32}

"$root/cmake/setup.sh"

# -q keeps the lines about the build and the session to failures.
quiet=""
for arg in "$@"; do
    case $arg in --) break ;; -q|--quiet) quiet=1 ;; esac
done
say() { [ -n "$quiet" ] || echo "$program: $*" >&2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's output goes to the log, shown when it fails. A build with work
# to do says so, once, and on a terminal counts its steps on one line; the
# codec libraries' own lines (built once per machine) are passed on.
build_steps() {
    local line announced="" counted=""
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        case $line in
        "Codec libraries:"*) say "${line#Codec libraries: }" ;;
        \[*/*\]*)
            if [ -z "$announced" ]; then
                say "building the host and the module ($build)"
                announced=1
            fi
            if [ -t 2 ] && [ -z "$quiet" ]; then
                printf '\r\033[K%s: %s' "$program" "${line%%]*}]" >&2
                counted=1
            fi ;;
        esac
    done
    [ -z "$counted" ] || printf '\r\033[K' >&2
}
configure() {
    say "configuring the Windows build in $build (the first time on a machine also builds the codec libraries)"
    (cd "$root" && cmake --preset win32 -B "$build") 2>&1
}
# Ninja itself, not `cmake --build`: the same work, 10-20 ms sooner when
# nothing is out of date (it runs CMake again itself when a CMakeLists.txt
# changed).
if ! { [ -f "$build/build.ninja" ] || configure | build_steps; } ||
   ! ninja -C "$build" fxhost own_desktop fx_wineprefix 2>&1 | build_steps; then
    cat "$log" >&2
    echo "$program: the build failed" >&2
    exit 1
fi
rm -f "$log"
trap - EXIT

# shellcheck source=cmake/wine-session.sh
source "$root/cmake/wine-session.sh"
wine_utf8_locale
# One server for the prefix whatever the caller's TMPDIR: Wine's own root.
wine_session "${FX_WINEPREFIX:-$build/fx-wineprefix}" /tmp

# Wine turns bytes that are not UTF-8 into other characters on their way to
# the host, so a name holding them could be neither read nor written as
# given: such an argument is refused before anything runs.
if ! printf '%s\0' "$@" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    for arg in "$@"; do
        printf '%s' "$arg" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 && continue
        printf '%s: %q is not UTF-8, and Wine would give the host other characters for it: ' "$program" "$arg" >&2
        echo "no file of that name can be read or written exactly" >&2
    done
    exit 1
fi

host=("$build/bin/fxhost.exe")
# The help and the messages name the program as it is run here, lines end
# as on Unix, the files the host names are shown by their Unix paths, and
# the names the user gives are Unix names, each passed to its file exactly.
export FXHOST_PROGRAM_NAME=$program FXHOST_UNIX_LINES=1 FXHOST_UNIX_PATHS=1 FXHOST_UNIX_NAMES=1
if [ "${1:-}" = panel ]; then
    if [ -z "${DISPLAY:-}" ]; then
        if [[ " $* " != *" --screenshot "* && " $* " != *" --screenshot="* ]]; then
            echo "$program: there is no display to show the panel on; give --screenshot FILE.png to draw it into a file" >&2
            exit 2
        fi
        # shellcheck source=cmake/display.sh
        source "$root/cmake/display.sh"
        start_display "" -terminate
        trap 'release_display' EXIT
    fi
    # The session's default desktop keeps the display of the run that made
    # it, none if that run had none: the panel gets a desktop of its own,
    # on this run's display.
    host=("$build/bin/own_desktop.exe" "fx-panel-$$" "${host[@]}")
fi

# An apply sets its stop handler before it reads or writes anything.
takes_stops=""
[ "${1:-}" != apply ] || takes_stops=1
# A session that had ended (idle for FX_WINE_IDLE seconds) starts again
# here, which adds half a second or so to this run.
if wine_server_up && [ -t 2 ]; then
    say "starting Wine (a cold start, about half a second; the next runs start warm)"
fi
status=0
WINE_PROGRAM_TAKES_STOPS=$takes_stops wine_program "${host[@]}" "$@" || status=$?
exit $status

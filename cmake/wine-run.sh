#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest and the scripts.
#
# Wine's helper processes inherit stdout/stderr and would keep CTest's pipes
# open, so the program's output goes to files that are printed when it ends.
# The prefix lives in the build tree (FX_WINEPREFIX or ./wineprefix beside
# the program's folder) and is made once by the build (cmake/wine-prefix.sh).
set -u
exe=$1; shift
if [ -z "${WINEPREFIX:-}" ]; then
    bindir=$(cd "$(dirname "$exe")" && pwd)
    export WINEPREFIX=${FX_WINEPREFIX:-$(dirname "$bindir")/wineprefix}
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -z "${DISPLAY:-}" ] && [ -f "$WINEPREFIX/../xvfb.display" ]; then
    export DISPLAY=":$(cat "$WINEPREFIX/../xvfb.display")"
fi

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$exe" "$@" >"$out" 2>"$err" </dev/null
rc=$?
cat "$out"
cat "$err" >&2
exit $rc

#!/usr/bin/env bash
# Runs one Windows program under Wine for CTest and the benchmark.
#
# The program's output goes to files that are printed when it ends: the
# system processes Wine starts with the first program of a session inherit
# its standard error, and would keep CTest's pipes open until the session
# ends (./fx streams instead: cmake/wine-session.sh). The prefix lives in the
# build tree (FX_WINEPREFIX or ./wineprefix beside the program's folder) and
# is made once by the build (cmake/wine-prefix.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
exe=$1; shift
if [ -z "${WINEPREFIX:-}" ]; then
    bindir=$(cd "$(dirname "$exe")" && pwd)
    WINEPREFIX=${FX_WINEPREFIX:-$(dirname "$bindir")/wineprefix}
fi
# shellcheck source=cmake/wine-session.sh
source "$here/wine-session.sh"
# A caller with no locale at all (the C locale) runs the program under
# C.UTF-8, so that file names outside ASCII reach it intact; a locale the
# caller names is kept, as the code-page runs name the one they test.
[ -n "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ] || export LC_ALL=C.UTF-8
wine_session "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ] && [ -f "$WINEPREFIX/../xvfb.display" ]; then
    export DISPLAY=":$(cat "$WINEPREFIX/../xvfb.display")"
fi

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
run() { wine "$exe" "$@" >"$out" 2>"$err" </dev/null; }

wine_server_up

run "$@"
rc=$?
# Wine 8's loader now and then dies of SIGSEGV after the program has ended
# (seen about once in a thousand runs, under load, in programs that open no
# window as well). A fault inside the program itself never ends that way:
# Wine catches it and the program ends with the exception's code. So a
# signal death of the loader is run once more, and said so.
if [ $rc -eq 139 ]; then
    echo "wine-run: the Wine loader died of SIGSEGV; running $(basename "$exe") once more" >&2
    cat "$out"
    run "$@"
    rc=$?
fi
cat "$out"
cat "$err" >&2
exit $rc

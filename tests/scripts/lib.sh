# shellcheck shell=bash
# Sourced by the ./fx tests: ./fx run as its users run it, without a display,
# in a scratch folder removed afterwards.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fx=$root/fx
unset DISPLAY
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fx-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    [ "$failures" = 0 ] && echo "all passed" && exit 0
    echo "$failures failed" >&2
    exit 1
}

# A run of ./fx in the background that takes signals as a foreground one
# does (a background job of a script starts with SIGINT ignored).
fx_background() {
    ( trap - INT; exec "$fx" "$@" ) &
}

# files_in DIR: the names in DIR, one a line, sorted.
files_in() { (cd "$1" && ls -A | LC_ALL=C sort); }

# A large RGB image (6000 x 4000 unless a size is given), slow enough to read
# and write that a signal can come in each part of a run.
make_large_image() { convert -size "${2:-6000x4000}" gradient:'#203040-#e0c0a0' -depth 8 "$1"; }
make_small_image() { convert -size 64x48 gradient:'#102030-#f0e0d0' -depth 8 "$1"; }

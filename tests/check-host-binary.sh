#!/usr/bin/env bash
# fxhost.exe must be a PE32 i386 program, large address aware, that imports
# no DLL of a codec library or of the compiler's runtime: everything but the
# system and the frame library is linked in, so the program runs from its
# folder on any Windows and reads the same bytes there as under Wine.
set -u
objdump=$1 host=$2
header=$("$objdump" -f "$host") || { echo "cannot read $host"; exit 1; }
dump=$("$objdump" -p "$host") || { echo "cannot read $host"; exit 1; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }

grep -q 'file format pei-i386' <<<"$header" || bad "not a PE32 i386 image"
grep -q 'large address aware' <<<"$dump" || bad "not large address aware"

dlls=$(awk '/DLL Name:/{print toupper($3)}' <<<"$dump" | sort -u)
[ -n "$dlls" ] || bad "no import table found"
for dll in $dlls; do
    case $dll in
        *JPEG*|*PNG*|*TIFF*|ZLIB*|LIBZ*) bad "imports the codec library $dll" ;;
        LIB*) bad "imports the runtime library $dll" ;;
    esac
done

[ $fail = 0 ] && echo "host binary: large address aware, no codec or runtime DLL imported"
exit $fail

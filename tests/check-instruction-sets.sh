#!/usr/bin/env bash
# GAMMA.zfx must load and run on any i686 processor: only the row loops
# chosen at run time for SSSE3, AVX2 or AVX-512 (named ...Ssse3, ...Avx2,
# ...Avx512) may use vector or mask registers.
# Anything else that does (a global -msse flag, say) is reported.
set -u
objdump=$1 module=$2
dump=$("$objdump" -d --no-show-raw-insn "$module") || { echo "cannot disassemble $module"; exit 1; }
users=$(awk '/^[0-9a-f]+ <.*>:$/{fn=$2; next} /%([xyz]?mm[0-9]|k[0-7])/{print fn}' <<<"$dump" | sort -u)
[ -n "$users" ] || { echo "FAIL: no vector row loops found"; exit 1; }
grep -q Ssse3 <<<"$users" || { echo "FAIL: no SSSE3 row loops found"; exit 1; }
grep -q Avx2 <<<"$users" || { echo "FAIL: no AVX2 row loops found"; exit 1; }
grep -q Avx512 <<<"$users" || { echo "FAIL: no AVX-512 row loops found"; exit 1; }
fail=0
while read -r fn; do
    case $fn in
        *Ssse3* | *Avx2* | *Avx512*) ;;
        *) echo "FAIL: $fn uses vector registers"; fail=1 ;;
    esac
done <<<"$users"
exit $fail

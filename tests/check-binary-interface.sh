#!/usr/bin/env bash
# GAMMA.zfx must be a PE32 i386 DLL that exports exactly the host interface by
# undecorated name and imports nothing but system DLLs and QTRFRM40.dll (and
# from QTRFRM40.dll only what a host's own frame library provides).
set -u
objdump=$1 module=$2
dump=$("$objdump" -p "$module") || { echo "cannot read $module"; exit 1; }
fail=0
bad() { echo "FAIL: $*"; fail=1; }

grep -q 'file format pei-i386' <<<"$("$objdump" -f "$module")" || bad "not a PE32 i386 image"

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t&&!NF{t=0}' <<<"$dump" | sort)
expected=$(printf "%s\n" FXQuery FXBeginEffect FXApplyEffect FXEndEffect FXBeginParms FXGetParms FXEndParms DlgProc DllRegisterServer | sort)
[ "$exports" = "$expected" ] || bad "exports differ:"$'\n'"$(diff <(echo "$expected") <(echo "$exports"))"

dlls=$(awk '/DLL Name:/{print toupper($3)}' <<<"$dump" | sort -u)
for dll in $dlls; do
    case $dll in
        KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL|MSVCRT.DLL|QTRFRM40.DLL) ;;
        *) bad "imports $dll" ;;
    esac
done

# The module starts no threads: nothing that could start one is linked in
# (the posix thread library comes along with C++ exception support).
all_imports=$(awk '/DLL Name:/{q=1;next} q&&/^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[^ \t]+/{print $3} /^$/{q=0}' <<<"$dump")
for name in CreateThread CreateRemoteThread _beginthread _beginthreadex; do
    grep -qx -- "$name" <<<"$all_imports" && bad "imports $name"
done

# Names imported from the frame library.
frame_imports=$(awk '/DLL Name:/{q=(toupper($3)=="QTRFRM40.DLL");next} q&&/^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[^ \t]+/{print $3} /^$/{q=0}' <<<"$dump" | sort -u)
allowed='_ZN6CFrame9BuildLineEiijPi
_ZN11FRMTYPEINFOC1Ev
_ZN11FRMTYPEINFOC1ERKS_
_ZN11FRMTYPEINFOD1Ev
FrameSetTypeInfo
FixedAscii
HSLtoRGB'
for name in $frame_imports; do
    grep -qx -- "$name" <<<"$allowed" || bad "imports $name from QTRFRM40.dll"
done
grep -qx '_ZN6CFrame9BuildLineEiijPi' <<<"$frame_imports" || bad "does not import CFrame::BuildLine"

[ $fail = 0 ] && echo "binary interface: exports and imports as expected"
exit $fail

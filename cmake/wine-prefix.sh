#!/usr/bin/env bash
# Makes the Wine prefix the tests run in, once: a fresh prefix takes ~10 s and
# would make the first tests time out. Without a window manager, destroying a
# visible top-level window takes 2 s unless Wine's X11 driver is "unmanaged".
set -eu
prefix=$1
[ -f "$prefix/.fx-ready" ] && exit 0
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1 </dev/null
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
wineserver -w
touch "$prefix/.fx-ready"

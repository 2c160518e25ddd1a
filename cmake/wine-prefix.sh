#!/usr/bin/env bash
# Makes the Wine prefix the tests run in, once: a fresh prefix takes ~10 s and
# would make the first tests time out. Without a window manager, destroying a
# visible top-level window takes 2 s unless Wine's X11 driver is "unmanaged".
# Run again whenever this script changes; then only the fonts are linked.
set -eu
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ ! -f "$prefix/.fx-ready" ]; then
    mkdir -p "$prefix"
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
    wineserver -w
fi
# Wine draws window decorations with fonts of its own (a title bar's buttons
# with Marlett, letters without it), which it looks for only in the prefix's
# Fonts folder; Debian's fonts-wine (installed by cmake/setup.sh) puts them in
# Wine's data folder.
fonts=$prefix/drive_c/windows/Fonts
mkdir -p "$fonts"
for font in /usr/share/wine/fonts/*; do
    [ ! -e "$font" ] || ln -sf "$font" "$fonts/"
done
touch "$prefix/.fx-ready"

#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine, and
# fetches the sources of the codec libraries the cross build compiles for
# Windows (Debian's source packages of the versions installed natively) into
# the cache outside the source tree (FX_CACHE_DIR, by default
# ${XDG_CACHE_HOME:-~/.cache}/gammafx; cmake/CodecLibraries.cmake reads it).
# Quiet and idempotent. ./fx calls it on every run, so once everything is
# there it costs a few milliseconds: a stamp named after this script's
# contents, newer than dpkg's database, says the full check passed.
set -euo pipefail

cache=${FX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/gammafx}
sources=$cache/sources
dpkg_status=/var/lib/dpkg/status
sum=$(md5sum <"${BASH_SOURCE[0]}")
stamp=$cache/setup-${sum%% *}.stamp

# Source package, the native -dev package whose version it should match.
codec_sources=(libjpeg-turbo:libjpeg62-turbo-dev libpng1.6:libpng-dev tiff:libtiff-dev
               giflib:libgif-dev libwebp:libwebp-dev xz-utils:liblzma-dev)

sources_present() {
    local entry
    for entry in "${codec_sources[@]}"; do
        [ -f "$sources/${entry%%:*}.version" ] && [ -d "$sources/${entry%%:*}" ] || return 1
    done
}

if [ -f "$stamp" ] && [ "$stamp" -nt "$dpkg_status" ] && sources_present; then
    exit 0
fi

packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth python3
          cmake ninja-build googletest libgtest-dev clang libclang-rt-14-dev llvm
          x11-apps imagemagick tmux fonts-wine
          nasm dpkg-dev libz-mingw-w64-dev
          libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libwebp-dev liblzma-dev zlib1g-dev
          # the codec libraries' own tools, which read the ./fx tests' outputs back
          libtiff-tools pngcheck libjpeg-turbo-progs giflib-tools webp)

mkdir -p "$cache"
# Several clones may set up at once: one at a time, each then finding the
# work done.
exec 9>"$cache/setup.lock"
flock 9

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Quiet unless it fails; then what apt said.
quietly() {
    "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "setup: failed: $*" >&2; exit 1; }
}
# Each step says what it does before it starts and how long it took once
# done, so that a first run on a fresh machine is never a silent minute.
step_started=0
step() {
    echo "setup: $*" >&2
    step_started=$SECONDS
}
step_done() { echo "setup:   done in $((SECONDS - step_started)) s" >&2; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    step "installing with apt (about a minute on a fresh machine): ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    quietly $SUDO apt-get update -qq
    quietly $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
    step_done
fi

# Source entries made from the machine's own binary ones, without the
# security suite (it serves no sources here).
source_entries() {
    local deb822=/etc/apt/sources.list.d/debian.sources
    if [ -f "$deb822" ]; then
        awk -v RS= -v ORS='\n\n' '/(^|\n)Types:[^\n]*deb/ && !/(^|\n)Suites:[^\n]*-security/' "$deb822" |
            sed 's/^Types:.*/Types: deb-src/'
    elif [ -f /etc/apt/sources.list ]; then
        grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -v -- '-security' | sed 's/^deb /deb-src /'
    fi
}

fetch_needed=0
for entry in "${codec_sources[@]}"; do
    src=${entry%%:*} dev=${entry#*:}
    want=$(dpkg-query -W -f='${source:Version}' "$dev")
    [ -f "$sources/$src.version" ] && [ "$(cat "$sources/$src.for" 2>/dev/null)" = "$want" ] || fetch_needed=1
done

if [ $fetch_needed = 1 ]; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        list=/etc/apt/sources.list.d/gammafx-deb-src.sources
    else
        list=/etc/apt/sources.list.d/gammafx-deb-src.list
    fi
    entries=$(source_entries)
    [ -n "$entries" ] || { echo "setup: no Debian package source to make a deb-src entry from" >&2; exit 1; }
    if [ "$(cat "$list" 2>/dev/null)" != "$entries" ] || ! apt-cache showsrc libjpeg-turbo 2>/dev/null | grep -q '^Package:'; then
        step "adding the Debian source packages to apt ($list)"
        printf '%s\n' "$entries" | $SUDO tee "$list" >/dev/null
        quietly $SUDO apt-get update -qq
        step_done
    fi

    mkdir -p "$sources"
    n=0
    for entry in "${codec_sources[@]}"; do
        src=${entry%%:*} dev=${entry#*:}
        n=$((n + 1))
        want=$(dpkg-query -W -f='${source:Version}' "$dev")
        [ -f "$sources/$src.version" ] && [ "$(cat "$sources/$src.for" 2>/dev/null)" = "$want" ] && continue
        step "fetching the source of $src for $dev $want ($n of ${#codec_sources[@]}, a few MB)"
        work=$(mktemp -d "$cache/fetch.XXXXXX")
        # The exact version of the native library where the archive still
        # serves it, else the newest it serves (same upstream release).
        if ! (cd "$work" && apt-get source -qq --only-source "$src=$want") >"$log" 2>&1; then
            rm -rf "${work:?}"/*
            quietly sh -c 'cd "$1" && apt-get source -qq --only-source "$2"' sh "$work" "$src"
        fi
        tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
        version=$(sed -n 's/^Version: //p' "$work"/*.dsc)
        rm -rf "${sources:?}/$src"
        mv "$tree" "$sources/$src"
        printf '%s\n' "$version" >"$sources/$src.version"
        printf '%s\n' "$want" >"$sources/$src.for"
        rm -rf "$work"
        step_done
    done
fi

touch "$stamp"

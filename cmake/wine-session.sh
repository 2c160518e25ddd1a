# shellcheck shell=bash
# Sourced by ./fx, ./check and cmake/wine-run.sh: the Wine session
# (one Wine server per prefix, with the system processes it starts) that the
# Windows programs run in.
#
# No script ever ends a session: two runs in one prefix (two ./fx, an apply
# beside an open panel, a test beside ./fx) share it, and ending it under
# one of them would end the other. The server is started here, with its
# standard streams on /dev/null, and told to stay FX_WINE_IDLE seconds (30
# unless set) after its last program, so the next run starts warm and an
# idle session ends by itself. It is started just before a program: a
# server that never has one never starts counting, and would stay for good.
#
# Wine keeps a prefix's server in a folder under $TMPDIR, so runs from
# shells with other TMPDIRs would each start a server of their own on the
# one prefix, each saving its own registry over the other's. A session can
# name the one folder every Wine process in it gets as TMPDIR; the scripts'
# own files still go to the caller's.

# wine_session PREFIX [SERVER_TMPDIR]: exports what every Wine run needs.
# SERVER_TMPDIR, the caller's TMPDIR unless given, is where Wine keeps the
# prefix's server.
wine_session() {
    export WINEPREFIX=$1
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
    wine_tmpdir=${2:-${TMPDIR:-/tmp}}
}

# wine_server_up: makes sure the session's server is up, just before a
# program of the session starts. True when it started it (a cold session).
wine_server_up() {
    # Refused at once when the prefix's server is already up (or is just
    # ending: Wine then starts a new one with the first program).
    TMPDIR=$wine_tmpdir wineserver -p"${FX_WINE_IDLE:-30}" </dev/null >/dev/null 2>&1
}

# wine_utf8_locale: Wine converts file names between the file system and
# Windows through the locale's character set; under one that is not UTF-8
# (LC_ALL=C, or a locale the system does not have) every non-ASCII name is
# mangled. Such a locale is replaced by its UTF-8 form when the system has
# it (the language stays, and with it the code page), else by C.UTF-8.
wine_utf8_locale() {
    [ "$(locale charmap 2>/dev/null)" = UTF-8 ] && return 0
    local name=${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}
    name=${name%%[.@]*}.UTF-8
    if [ "$(LC_ALL=$name locale charmap 2>/dev/null)" = UTF-8 ]; then
        export LC_ALL=$name
    else
        export LC_ALL=C.UTF-8
    fi
}

# wine_forward_stop: asks wine_program's running program to stop, once, as
# soon as it can take it. Runs in wine_program's scope (its trap and loop).
wine_forward_stop() {
    [ -n "$pid" ] && [ -z "$forward" ] || return 0
    ( trap '' INT TERM HUP
      for _ in {1..100}; do
          [ ! -e "$ready/stop-handler" ] || break
          kill -0 "$pid" 2>/dev/null || exit 0
          sleep 0.02
      done
      : >"$ready/stop-sent"
      kill -INT "$pid" 2>/dev/null ) &
    forward=$!
}

# wine_program EXE [ARGS...]: runs one Windows program in the session and
# returns its exit status. Its output is passed on as it comes.
#
# Stopping: SIGINT, SIGTERM and SIGHUP to the script all reach the program
# as one thing, SIGINT, which Wine turns into CTRL_C_EVENT for the handlers
# the program set with SetConsoleCtrlHandler (on a terminal Wine's console
# sends the same event for Ctrl+C itself). While the program has set no
# handler, Wine's default one ends it at once with status 0, so the signal is
# held back until the program has made the file named in its environment as
# FXHOST_STOP_READY_FILE (fxhost does once its handler is in place, before it
# writes anything). A program that has not made it within 2 s (one that sets
# no handler: the panel, query) is signalled all the same and so ended,
# which is reported as a stop (status 3), not as the success Wine reports.
# The program ignores SIGTERM and SIGHUP (Wine keeps a signal ignored that
# was ignored when it started), so `timeout`, a service manager or a closing
# terminal, which signal every process of the group, cannot end it halfway
# through a file: it is asked to stop and ends in its own time. SIGKILL to
# the script leaves the program to finish on its own.
#
# Output: the system processes Wine starts with the first program of a
# session inherit its standard error (never its standard output) and hold it
# until the session ends. Handed a pipe, they would keep the reader waiting
# for an end long after the program; so when standard error is a pipe, the
# program writes it to a file that `tail` follows into the pipe until the
# program has ended.
wine_program() {
    local err="" relay="" forward="" signals=0 seen ready pid="" status again
    ready=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || return 1
    # Wine's drive Z: is the root of the file system.
    export FXHOST_STOP_READY_FILE="Z:$ready/stop-handler"
    if [ -p /dev/stderr ] || [ -S /dev/stderr ]; then
        err=$ready/stderr
        : >"$err"
    fi
    # Taken before the program starts, so that no stop falls between; a
    # stop that comes once the program runs is passed on from the trap
    # itself, so none can fall between a check and the wait below.
    trap 'signals=$((signals + 1)); wine_forward_stop' INT TERM HUP
    wine_server_up || true
    # A background job starts with SIGINT ignored, which Wine would keep.
    if [ -n "$err" ]; then
        ( trap - INT QUIT; trap '' TERM HUP; TMPDIR=$wine_tmpdir exec wine "$@" 2>>"$err" ) <&0 &
    else
        ( trap - INT QUIT; trap '' TERM HUP; TMPDIR=$wine_tmpdir exec wine "$@" ) <&0 &
    fi
    pid=$!
    if [ -n "$err" ]; then
        ( trap '' INT TERM HUP; exec tail -s 0.02 -c +1 -f --pid="$pid" "$err" >&2 ) &
        relay=$!
    fi
    while :; do
        seen=$signals
        # A stop that came before the program started.
        [ "$seen" = 0 ] || wine_forward_stop
        wait "$pid"
        status=$?
        [ "$signals" != "$seen" ] || break
        # A signal came during the wait, which may have ended the wait
        # rather than the program.
        kill -0 "$pid" 2>/dev/null && continue
        wait "$pid" 2>/dev/null
        again=$?
        [ "$again" = 127 ] || status=$again
        break
    done
    # The program has ended: a stop asked for now comes too late to matter,
    # and its status stands.
    trap '' INT TERM HUP
    [ -z "$relay" ] || wait "$relay"
    [ -z "$forward" ] || wait "$forward"
    # Ended by Wine's default handler: by the one signal this script sent
    # when the program set none in time, or by a Ctrl+C from the terminal,
    # which reaches the program directly, before a program that sets its
    # handler before any work (WINE_PROGRAM_TAKES_STOPS=1) had set it.
    if [ "$status" = 0 ] && [ ! -e "$ready/stop-handler" ] &&
       { [ -e "$ready/stop-sent" ] || { [ "$signals" != 0 ] && [ -n "${WINE_PROGRAM_TAKES_STOPS:-}" ]; }; }; then
        echo "${program:-$(basename "$0")}: stopped by the user" >&2
        status=3
    fi
    rm -rf "$ready"
    unset FXHOST_STOP_READY_FILE
    return "$status"
}

#!/bin/sh
# winetest.sh --
#
#	Runs the Windows suite's steps under Wine, with everything Wine keeps
#	(prefix, HOME, TMPDIR, caches, the wineserver's socket) inside one
#	folder of the build tree, headless and without Wine's debug output.
#
#	    winetest.sh DIR ARCH setup SERVER.exe
#	        a fresh prefix in DIR/prefix (ARCH win32 or win64), with the
#	        test local server registered in it
#	    winetest.sh DIR ARCH run SECONDS PROGRAM ARG...
#	        runs a Windows program, killed after SECONDS
#	    winetest.sh DIR ARCH stop
#	        stops every process of the prefix (wineserver -k)
#
#	Every Wine call has a time limit, so a hanging Wine fails the step
#	instead of blocking the run.

set -eu

if [ $# -lt 3 ]; then
    echo "usage: winetest.sh DIR ARCH setup|run|stop ..." >&2
    exit 2
fi
dir=$1
arch=$2
action=$3
shift 3

mkdir -p "$dir/home" "$dir/tmp" "$dir/cache" "$dir/config" "$dir/data"
dir=$(cd "$dir" && pwd)
WINEPREFIX=$dir/prefix
HOME=$dir/home
TMPDIR=$dir/tmp
XDG_CACHE_HOME=$dir/cache
XDG_CONFIG_HOME=$dir/config
XDG_DATA_HOME=$dir/data
WINEARCH=$arch
WINEDEBUG=-all
# No Mono or Gecko installer prompts; nothing here needs them.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX HOME TMPDIR XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME \
    WINEARCH WINEDEBUG WINEDLLOVERRIDES
# The C locale gives Wine's en-US defaults (number, date and currency
# texts, code page 1252), whatever the caller's locale; ZEMBA_WINE_LOCALE
# names another one (de_DE.UTF-8) as the user locale of a run.
LC_ALL=${ZEMBA_WINE_LOCALE:-C}
export LC_ALL
unset DISPLAY WAYLAND_DISPLAY LANG LANGUAGE

# stop_prefix --
#	Ends every process of this prefix and waits for the wineserver to go.
stop_prefix() {
    if [ -d "$WINEPREFIX" ]; then
	timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
	timeout -k 5 30 wineserver -w >/dev/null 2>&1 || true
    fi
}

case $action in
setup)
    server=$1
    stop_prefix
    rm -rf "$WINEPREFIX"
    timeout -k 10 180 wineboot -i </dev/null >"$dir/setup.out" 2>&1 \
	|| { status=$?; cat "$dir/setup.out"; exit $status; }
    # wineboot returns before the new prefix has settled (a registration
    # made now can be lost): wait until its session has ended.
    timeout -k 10 120 wineserver -w </dev/null >/dev/null 2>&1
    timeout -k 10 60 wine "$server" /RegServer </dev/null >"$dir/setup.out" 2>&1 \
	|| { status=$?; cat "$dir/setup.out"; exit $status; }
    ;;
run)
    # The program's output goes through a file: Wine's own processes, which
    # the first program of a session starts and which outlive it, inherit
    # its standard handles and would keep a pipe to the caller open.
    seconds=$1
    shift
    out=$dir/run-$$.out
    status=0
    timeout -k 10 "$seconds" wine "$@" >"$out" 2>&1 </dev/null || status=$?
    tr -d '\r' <"$out"
    rm -f "$out"
    exit $status
    ;;
stop)
    stop_prefix
    ;;
*)
    echo "winetest.sh: unknown action $action" >&2
    exit 2
    ;;
esac

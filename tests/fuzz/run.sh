#!/bin/sh
# run.sh BUILD_DIR ?fuzz.tcl options ...?
#	Runs the fuzzer against the libraries of a build folder. A folder
#	built with ZEMBA_SANITIZE preloads the sanitizer runtime into tclsh,
#	which is not instrumented itself; Tcl does not free everything at
#	exit, so leaks are found by the fuzzer's own accounting instead.
set -e
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
ZEMBA_LIB=$build/libzemba1.so
ZEMBA_SERVER_LIB=$build/server/libzembaserver.so
export ZEMBA_LIB ZEMBA_SERVER_LIB
if grep -q '^ZEMBA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    LD_PRELOAD=$(${CXX:-g++} -print-file-name=libasan.so)
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LD_PRELOAD ASAN_OPTIONS UBSAN_OPTIONS
fi
exec "${TCLSH:-tclsh8.6}" "$here/fuzz.tcl" "$@"

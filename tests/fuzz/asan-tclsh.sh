#!/usr/bin/env bash
# asan-tclsh.sh --
#	Builds a tclsh with AddressSanitizer and UndefinedBehaviorSanitizer
#	from Debian's tcl8.6 source package (the Tcl the machine runs), once,
#	into the cache folder of .ci/tcl.sh (HOST linux-asan), and prints the
#	path of its tclsh8.6.
#
#	Tcl's own allocators are left out of that build (-DPURIFY for its
#	objects, no per-thread allocator for the rest), so every Tcl_Obj and
#	every list or string that Tcl frees goes back to the sanitizer's
#	malloc at once: a use after free of Tcl's memory is reported where
#	Debian's tclsh, with the sanitizer only preloaded, reuses the block
#	silently.
#
#	    tests/fuzz/asan-tclsh.sh            builds (if needed), prints path
#	    TCLSH=$(tests/fuzz/asan-tclsh.sh) tests/fuzz/run.sh build-asan ...
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/common.sh

# asan_tcl_make PREFIX --
#	Configures, builds and installs the instrumented Tcl into PREFIX.
asan_tcl_make() {
    local prefix=$1 src build step
    src=$(zemba_tcl_source tcl8.6)
    build=$prefix.build
    echo "== building tcl8.6 with the sanitizers into $prefix ==" >&2
    rm -rf "$prefix" "$build"
    mkdir -p "$build"
    local flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -DPURIFY"
    for step in configure make install; do
        local command
        case $step in
        configure) command=(env CFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined"
                       "$src/unix/configure" --prefix="$prefix") ;;
        make) command=(make -j "$(zemba_jobs)") ;;
        install) command=(make install) ;;
        esac
        if ! (cd "$build" && "${command[@]}" >"$step.log" 2>&1); then
            echo "error: the sanitizer tclsh: $step failed; the end of $build/$step.log:" >&2
            tail -n 30 "$build/$step.log" >&2
            return 1
        fi
        if [ $step = configure ]; then
            # Threads stay (as in Debian's Tcl); their block allocator goes.
            sed -i 's/-DUSE_THREAD_ALLOC=1//' "$build/Makefile"
        fi
    done
    basename "$src" >"$prefix/.zemba-built"
    rm -rf "$build"
}

zemba_install dpkg-dev make gcc zlib1g-dev
cache=$(zemba_cache)
mkdir -p "$cache"
(
    flock 9
    if ! zemba_tcl_prefix linux-asan tcl8.6 >/dev/null; then
        asan_tcl_make "$cache/linux-asan/tcl8.6"
    fi
) 9>"$cache/lock"
echo "$(zemba_tcl_prefix linux-asan tcl8.6)/bin/tclsh8.6"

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

zemba_install dpkg-dev make gcc zlib1g-dev >&2
echo "$(zemba_tcl_build linux-asan tcl8.6)/bin/tclsh8.6"

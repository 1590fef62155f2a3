# common.sh -- sourced by ./demo, ./test and the CI scripts (bash).
#
#	zemba_install [--update] PACKAGE ...
#	    installs those of the Debian packages that are not installed yet
#	zemba_linux_packages
#	    the packages the Linux build, its tests and the demo need
#	zemba_build_linux TARGET ...
#	    installs what the Linux build lacks, then configures and builds
#	    build/ (RelWithDebInfo) incrementally; no TARGET builds everything
#	zemba_build_tree DIR TCL TARGET ...
#	    the same for the build folder DIR against the Tcl named by TCL
#	zemba_thread_linux TCL
#	    prints the folder of Tcl's Thread package for a Tcl of the cache
#	    (built there when missing), nothing for the system's
#	zemba_tcl9_linux
#	    prints the folder of the Tcl 9.0 for the Linux build, if any
#	zemba_jobs
#	    the parallel build and test level
#
# Environment: ZEMBA_WERROR=ON|OFF sets the build's warnings-as-errors
# option (once set it stays in build/'s cache, as with cmake -D);
# ZEMBA_TCL9 says what of Tcl 9.0: auto (the default) uses it when it is
# installed or cached, build also builds a missing one into the cache, and
# off leaves it out;
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL limit the parallel
# jobs (default: the machine's processor count).
#
# .ci/tcl.sh, sourced below, builds the Tcls other than the system's own
# into a cache folder (zemba_cache, zemba_tcl_build, zemba_tcl_prefix).

source "$(dirname "${BASH_SOURCE[0]}")/tcl.sh"

zemba_linux_packages=(g++ cmake make tcl8.6 tcl8.6-dev libgtest-dev googletest libbenchmark-dev
    tcl-thread)

# zemba_jobs --
#	Prints the number of parallel jobs for builds.
zemba_jobs() {
    echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

# zemba_install --
#	Installs the named Debian packages that are missing, with apt-get as
#	root or through sudo; with --update (or when something is missing) the
#	package lists are updated first. Prints nothing and changes nothing
#	when all are installed and no update is asked for. Exits with status 1
#	and a message naming the packages when they cannot be installed.
zemba_install() {
    local update=0
    if [ "${1:-}" = --update ]; then
        update=1
        shift
    fi
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ] && [ $update -eq 0 ]; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            zemba_cannot_install "this user is not root and sudo is not installed" "${missing[@]}"
        fi
        sudo=(sudo)
    fi
    if ! command -v apt-get >/dev/null 2>&1; then
        zemba_cannot_install "apt-get is not available (this is not a Debian machine)" "${missing[@]}"
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing missing Debian packages: ${missing[*]} =="
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update \
        || zemba_cannot_install "apt-get update failed" "${missing[@]}"
    if [ ${#missing[@]} -gt 0 ]; then
        "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" \
            || zemba_cannot_install "apt-get install failed" "${missing[@]}"
    fi
}

# zemba_cannot_install --
#	Says why the packages cannot be installed, and which, and exits 1.
zemba_cannot_install() {
    local why=$1
    shift
    {
        echo "error: cannot install the missing Debian packages: $why."
        if [ $# -gt 0 ]; then
            echo "Install them (as root), then run this again:"
            echo "    apt-get install $*"
        fi
    } >&2
    exit 1
}

# zemba_build_linux --
#	Installs what the Linux build lacks, configures build/ as an optimised
#	build with debugging information against the system's Tcl 8.6 and
#	builds the named targets (all without one). Only what changed is
#	rebuilt.
zemba_build_linux() {
    zemba_install "${zemba_linux_packages[@]}"
    zemba_build_tree build "" "$@"
}

# zemba_build_tree DIR TCL TARGET ... --
#	Configures DIR as an optimised build with debugging information
#	against the Tcl whose prefix or tclConfig.sh folder TCL names (the
#	system's Tcl 8.6 when it is empty) and builds the named targets (all
#	without one).
zemba_build_tree() {
    local dir=$1 tcl=$2 thread
    shift 2
    thread=$(zemba_thread_linux "$tcl") || return 1
    local options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBA_TCL="$tcl"
        -DZEMBA_TCL_THREAD_DIR="$thread")
    if [ -n "${ZEMBA_WERROR:-}" ]; then
        options+=(-DZEMBA_WERROR="$ZEMBA_WERROR")
    fi
    cmake -S . -B "$dir" "${options[@]}"
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    cmake --build "$dir" -j "$(zemba_jobs)" "${targets[@]}"
}

# zemba_thread_linux TCL --
#	Prints the folder of Tcl's Thread package for the Linux build against
#	the Tcl that TCL names (as zemba_build_tree takes it), building it into
#	the cache first when it is missing: for a Tcl of the cache, whose
#	tclsh finds no Thread package of its own. For the system's Tcls
#	(Debian's tcl-thread) prints nothing.
zemba_thread_linux() {
    local tcl=${1%/}
    case $tcl in
    "$(zemba_cache)"/linux/tcl*)
        zemba_thread_build linux "${tcl##*/}" ;;
    esac
}

# zemba_tcl9_linux --
#	Prints the folder of the Tcl 9.0 that the Linux build uses beside the
#	system's Tcl 8.6: Debian's own when it is installed (tcl9.0-dev), else
#	the one in the cache. With ZEMBA_TCL9=build, a missing one is built
#	into the cache first (with the packages its build needs); with
#	ZEMBA_TCL9=off, or when there is none, prints nothing and fails.
zemba_tcl9_linux() {
    local dir
    case ${ZEMBA_TCL9:-auto} in
    off) return 1 ;;
    auto|build) ;;
    *) echo "error: ZEMBA_TCL9 is auto, build or off, not '$ZEMBA_TCL9'" >&2; exit 2 ;;
    esac
    for dir in /usr/lib/tcl9.0 /usr/lib/*-linux-gnu/tcl9.0; do
        if [ -f "$dir/tclConfig.sh" ] && [ -f /usr/include/tcl9.0/tcl.h ]; then
            echo "$dir"
            return 0
        fi
    done
    if zemba_tcl_prefix linux tcl9.0; then
        return 0
    fi
    if [ "${ZEMBA_TCL9:-auto}" = build ]; then
        zemba_install dpkg-dev make gcc zlib1g-dev
        zemba_tcl_build linux tcl9.0
        return
    fi
    return 1
}

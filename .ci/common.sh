# common.sh -- sourced by ./demo, ./test and the CI scripts (bash).
#
#	zemba_install [--update] PACKAGE ...
#	    installs those of the Debian packages that are not installed yet
#	zemba_linux_packages
#	    the packages the Linux build, its tests and the demo need
#	zemba_build_linux TARGET ...
#	    installs what the Linux build lacks, then configures and builds
#	    build/ (RelWithDebInfo) incrementally; no TARGET builds everything
#	zemba_jobs
#	    the parallel build and test level
#
# Environment: ZEMBA_WERROR=ON|OFF sets the build's warnings-as-errors
# option (once set it stays in build/'s cache, as with cmake -D);
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL limit the parallel
# jobs (default: the machine's processor count).

zemba_linux_packages=(g++ cmake make tcl8.6 tcl8.6-dev libgtest-dev googletest libbenchmark-dev)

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
#	build with debugging information and builds the named targets (all
#	without one). Only what changed is rebuilt.
zemba_build_linux() {
    zemba_install "${zemba_linux_packages[@]}"
    local options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    if [ -n "${ZEMBA_WERROR:-}" ]; then
        options+=(-DZEMBA_WERROR="$ZEMBA_WERROR")
    fi
    cmake -S . -B build "${options[@]}"
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    cmake --build build -j "$(zemba_jobs)" "${targets[@]}"
}

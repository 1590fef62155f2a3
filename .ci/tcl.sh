# tcl.sh -- sourced by .ci/common.sh (bash): the Tcls that the builds use
# besides the system's own Tcl 8.6, built once from Debian's source packages
# into a cache folder that outlives the clone.
#
#	zemba_cache
#	    prints the cache folder: $ZEMBA_CACHE, or zemba1/ under
#	    $XDG_CACHE_HOME (~/.cache)
#	zemba_tcl_prefix HOST TCL
#	    prints the installation prefix of Tcl TCL (tcl8.6, tcl9.0) for
#	    HOST (linux, or a mingw-w64 triplet) in the cache, and fails when
#	    it has not been built
#	zemba_tcl_build HOST TCL
#	    builds it there unless it is already built, and prints its prefix
#	    (HOST linux-asan: for Linux with the sanitizers, as
#	    tests/fuzz/asan-tclsh.sh builds it)
#	zemba_thread_build HOST TCL
#	    builds Tcl's Thread package (Debian's source package tclthread,
#	    Thread 2.8, for tcl8.6; tclthread3, Thread 3, for tcl9.0) against
#	    that Tcl for HOST unless it is built, and prints the folder to put
#	    on auto_path (TCLLIBPATH) for it
#
# The cache's layout, one folder per host and one per package in it, so
# that further packages built against these Tcls (Thread, say) go beside
# them:
#
#	apt/                private apt configuration: sources, lists, cache
#	src/TCL/            the unpacked source package
#	HOST/TCL/           the installed Tcl for HOST (bin, include, lib),
#	                    complete when it holds .zemba-built
#	HOST/TCL.build/     the build folder while it is being built
#	HOST/TCL-thread/    the Thread package built against HOST/TCL, complete
#	                    when its .zemba-built names the source package
#	                    and HOST/TCL's own stamp (its lib/ holds the
#	                    package's folder)
#	lock                held while anything in the cache is being made
#
# The source packages come from the release the machine runs (tcl8.6) and
# from Debian 13 "trixie" (tcl9.0) through apt's ordinary client with a
# configuration of its own, as deb-src entries with the same addresses as
# the machine's own Debian sources: the machine's apt configuration is
# read, never changed. A Tcl is built once per machine; a prefix without
# its stamp, or a missing one, is built again.

# zemba_cache --
#	Prints the cache folder.
zemba_cache() {
    if [ -n "${ZEMBA_CACHE:-}" ]; then
        echo "$ZEMBA_CACHE"
    elif [ -n "${XDG_CACHE_HOME:-}" ]; then
        echo "$XDG_CACHE_HOME/zemba1"
    elif [ -n "${HOME:-}" ] && [ "$HOME" != / ]; then
        echo "$HOME/.cache/zemba1"
    else
        echo /var/cache/zemba1
    fi
}

# zemba_tcl_suite TCL --
#	Prints the Debian release whose source package TCL is built.
zemba_tcl_suite() {
    case $1 in
    tcl8.6) zemba_debian_codename ;;
    tcl9.0) echo trixie ;;
    # The release's own tclthread (2.8.8) is no longer in the archive;
    # Debian 13's 2.8.11 builds for Tcl 8.6.
    tclthread) echo trixie ;;
    # Thread 3, for Tcl 9.
    tclthread3) echo trixie ;;
    *) echo "zemba_tcl_suite: unknown Tcl $1" >&2; return 1 ;;
    esac
}

# zemba_debian_codename --
#	Prints the code name of the Debian release the machine runs.
zemba_debian_codename() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ -z "$codename" ]; then
        echo "error: /etc/os-release names no Debian release" >&2
        return 1
    fi
    echo "$codename"
}

# zemba_debian_sources CODENAME --
#	Prints "URI SIGNED-BY" (SIGNED-BY may be empty) for each of the
#	machine's package sources of the release CODENAME with its component
#	main, read from its deb822 .sources files and its one-line .list files.
zemba_debian_sources() {
    local files=() f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && files+=("$f")
    done
    if [ ${#files[@]} -gt 0 ]; then
        awk -v suite="$1" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") \
                        && (" " components " ") ~ / main /)
                    for (i = 1; i <= split(uris, u, " "); i++)
                        print u[i], signed
                types = suites = uris = components = signed = ""
            }
            FNR == 1 { flush() }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]*#/ { next }
            { key = tolower($1); $1 = ""; sub(/^ +/, "") }
            key == "types:" { types = $0 }
            key == "uris:" { uris = $0 }
            key == "suites:" { suites = $0 }
            key == "components:" { components = $0 }
            key == "signed-by:" { signed = $0 }
            END { flush() }' "${files[@]}"
    fi
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -e 's/\[[^]]*\]//' "$f" | awk -v suite="$1" \
            '$1 == "deb" && $3 == suite && (" " $0 " ") ~ / main / { print $2 }'
    done
}

# zemba_apt_private --
#	Sets zemba_apt to the options of apt-get that select the private
#	configuration under the cache, writing its sources when they are
#	missing and reading its lists when it has none.
zemba_apt_private() {
    local apt codename
    apt=$(zemba_cache)/apt
    codename=$(zemba_debian_codename) || return 1
    mkdir -p "$apt/sources.list.d" "$apt/preferences.d" "$apt/lists/partial" \
        "$apt/cache/archives/partial"
    zemba_apt=(-o Dir::Etc::SourceList="$apt/sources.list"
        -o Dir::Etc::SourceParts="$apt/sources.list.d"
        -o Dir::Etc::Preferences="$apt/preferences"
        -o Dir::Etc::PreferencesParts="$apt/preferences.d"
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    if [ "$(id -u)" -eq 0 ]; then
        # The files go to a folder of root's, which apt's own user cannot
        # write.
        zemba_apt+=(-o APT::Sandbox::User=root)
    fi
    local sources=$apt/sources.list.d/zemba.sources
    if [ ! -s "$sources" ]; then
        local lines uris signed
        lines=$(zemba_debian_sources "$codename" | sort -u)
        if [ -z "$lines" ]; then
            echo "error: the machine's apt sources have no Debian source of $codename" >&2
            return 1
        fi
        uris=$(echo "$lines" | awk '{ print $1 }' | sort -u | tr '\n' ' ')
        signed=$(echo "$lines" | awk 'NF > 1 { $1 = ""; sub(/^ /, ""); print; exit }')
        : >"$apt/sources.list"
        {
            echo "Types: deb-src"
            echo "URIs: ${uris% }"
            if [ "$codename" = trixie ]; then
                echo "Suites: trixie"
            else
                echo "Suites: $codename trixie"
            fi
            echo "Components: main"
            if [ -n "$signed" ]; then
                echo "Signed-By: $signed"
            fi
        } >"$sources.new"
        mv "$sources.new" "$sources"
        rm -f "$apt"/lists/*_Sources*
    fi
    if ! compgen -G "$apt/lists/*_Sources*" >/dev/null; then
        apt-get "${zemba_apt[@]}" -q update >"$apt/update.log" 2>&1 \
            || { cat "$apt/update.log" >&2; return 1; }
    fi
}

# zemba_tcl_source TCL --
#	Prints the folder of the unpacked source package TCL in the cache,
#	fetching and unpacking it first when it is missing.
zemba_tcl_source() {
    local src suite tree
    src=$(zemba_cache)/src/$1
    tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" 2>/dev/null | head -n 1)
    if [ -n "$tree" ] && [ -f "$src/.zemba-unpacked" ]; then
        echo "$tree"
        return 0
    fi
    suite=$(zemba_tcl_suite "$1") || return 1
    zemba_apt_private || return 1
    rm -rf "$src"
    mkdir -p "$src"
    # A list read long ago may name files the archive no longer has: read
    # it again once before giving up.
    if ! (cd "$src" && apt-get "${zemba_apt[@]}" -q source "$1/$suite" \
            >"$src/source.log" 2>&1); then
        apt-get "${zemba_apt[@]}" -q update >"$src/update.log" 2>&1 || true
        (cd "$src" && apt-get "${zemba_apt[@]}" -q source "$1/$suite" \
            >"$src/source.log" 2>&1) || { cat "$src/source.log" >&2; return 1; }
    fi
    tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
    if [ -z "$tree" ]; then
        echo "error: apt-get source $1/$suite unpacked nothing" >&2
        return 1
    fi
    touch "$src/.zemba-unpacked"
    echo "$tree"
}

# zemba_tcl_prefix HOST TCL --
#	Prints the prefix of the built Tcl; fails when there is none.
zemba_tcl_prefix() {
    local prefix
    prefix=$(zemba_cache)/$1/$2
    [ -f "$prefix/.zemba-built" ] || return 1
    echo "$prefix"
}

# zemba_tcl_build HOST TCL --
#	Builds Tcl TCL for HOST into the cache unless it is there, holding the
#	cache's lock meanwhile, and prints its prefix. The build's output goes
#	to logs in its build folder, which is shown when it fails.
zemba_tcl_build() {
    local host=$1 tcl=$2 cache prefix
    cache=$(zemba_cache)
    mkdir -p "$cache"
    (
        flock 9
        if zemba_tcl_prefix "$host" "$tcl" >/dev/null; then
            exit 0
        fi
        zemba_tcl_make "$host" "$tcl" "$cache/$host/$tcl"
    ) 9>"$cache/lock" || return 1
    zemba_tcl_prefix "$host" "$tcl"
}

# zemba_make_step BUILD WHAT STEP COMMAND ... --
#	Runs COMMAND in the build folder BUILD with its output in STEP.log
#	there; when it fails, says that STEP of WHAT failed, shows the end of
#	the log and fails.
zemba_make_step() {
    local build=$1 what=$2 step=$3
    shift 3
    if ! (cd "$build" && "$@" >"$step.log" 2>&1); then
        echo "error: $what: $step failed; the end of $build/$step.log:" >&2
        tail -n 30 "$build/$step.log" >&2
        return 1
    fi
}

# zemba_tcl_make HOST TCL PREFIX --
#	Configures, builds and installs the source package TCL for HOST into
#	PREFIX, in a build folder beside it that goes once it is installed.
zemba_tcl_make() {
    local host=$1 tcl=$2 prefix=$3 src configure build
    src=$(zemba_tcl_source "$tcl") || return 1
    build=$prefix.build
    echo "== building $tcl for $host into $prefix ==" >&2
    case $host in
    linux)
        configure=("$src/unix/configure" --prefix="$prefix") ;;
    linux-asan)
        # With the sanitizers, and Tcl's own allocators left out (objects
        # by -DPURIFY, the rest by the threads' allocator going after
        # configure), so that what Tcl frees goes back to them at once.
        local flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined"
        configure=(env CFLAGS="$flags -DPURIFY" LDFLAGS="-fsanitize=address,undefined"
            "$src/unix/configure" --prefix="$prefix") ;;
    i686-w64-mingw32)
        configure=("$src/win/configure" --host="$host" --prefix="$prefix") ;;
    x86_64-w64-mingw32)
        configure=("$src/win/configure" --host="$host" --prefix="$prefix"
            --enable-64bit) ;;
    *)
        echo "zemba_tcl_make: unknown host $host" >&2; return 1 ;;
    esac
    rm -rf "$prefix" "$build"
    mkdir -p "$build"
    zemba_make_step "$build" "$tcl for $host" configure "${configure[@]}" || return 1
    if [ "$host" = linux-asan ]; then
        sed -i 's/-DUSE_THREAD_ALLOC=1//' "$build/Makefile"
    fi
    zemba_make_step "$build" "$tcl for $host" make make -j "$(zemba_jobs)" || return 1
    zemba_make_step "$build" "$tcl for $host" install make install || return 1
    basename "$src" >"$prefix/.zemba-built"
    rm -rf "$build"
}

# zemba_thread_source TCL --
#	Prints the Debian source package of Tcl's Thread package for TCL:
#	tclthread (Thread 2.8) for Tcl 8.6, tclthread3 (Thread 3) for Tcl 9.0.
zemba_thread_source() {
    case $1 in
    tcl8.6) echo tclthread ;;
    tcl9.0) echo tclthread3 ;;
    *) echo "zemba_thread_source: no Thread package for $1" >&2; return 1 ;;
    esac
}

# zemba_thread_options TCL --
#	Prints the options of the configure of the Thread package for TCL
#	besides its folders and host. Thread 3 would append its scripts to
#	the library as a zip archive, made by running the Tcl just built,
#	which a cross build cannot run: they are installed as files, as
#	Debian builds it.
zemba_thread_options() {
    case $1 in
    tcl9.0) echo --disable-zipfs ;;
    esac
}

# zemba_thread_key HOST TCL --
#	Prints what a Thread package built against the cached Tcl TCL for
#	HOST is built from: its source package, the Tcl's own stamp and the
#	configure options, so that a Tcl built again, another source package
#	or other options build it again.
zemba_thread_key() {
    local package tclprefix options
    package=$(zemba_thread_source "$2") || return 1
    tclprefix=$(zemba_tcl_prefix "$1" "$2") || {
        echo "error: $2 for $1 is not built" >&2; return 1; }
    options=$(zemba_thread_options "$2")
    echo "$package against $(cat "$tclprefix/.zemba-built")${options:+ $options}"
}

# zemba_thread_build HOST TCL --
#	Builds Tcl's Thread package from Debian's source package for TCL
#	(zemba_thread_source) against the cached Tcl TCL for HOST (a mingw-w64
#	triplet, or linux) into HOST/TCL-thread/ unless it is there, built from
#	the same key (zemba_thread_key), holding the cache's lock meanwhile,
#	and prints the folder that holds the package's own folder.
zemba_thread_build() {
    local host=$1 tcl=$2 cache prefix key
    key=$(zemba_thread_key "$host" "$tcl") || return 1
    cache=$(zemba_cache)
    prefix=$cache/$host/$tcl-thread
    mkdir -p "$cache"
    (
        flock 9
        if [ -f "$prefix/.zemba-built" ] \
                && [ "$(cat "$prefix/.zemba-built")" = "$key" ]; then
            exit 0
        fi
        zemba_thread_make "$host" "$tcl" "$prefix" "$key"
    ) 9>"$cache/lock" || return 1
    echo "$prefix/lib"
}

# zemba_thread_make HOST TCL PREFIX KEY --
#	Configures, builds and installs the Thread package's source package
#	against the cached Tcl TCL for HOST into PREFIX, in a build folder
#	beside it, and stamps it with KEY.
zemba_thread_make() {
    local host=$1 tcl=$2 prefix=$3 key=$4 package src tclprefix build
    local configure
    tclprefix=$(zemba_cache)/$host/$tcl
    package=$(zemba_thread_source "$tcl") || return 1
    src=$(zemba_tcl_source "$package") || return 1
    build=$prefix.build
    echo "== building $package for $tcl on $host into $prefix ==" >&2
    # Its configure installs into the Tcl's prefix unless told otherwise.
    configure=("$src/configure" --prefix="$prefix" --exec-prefix="$prefix"
        --with-tcl="$tclprefix/lib" $(zemba_thread_options "$tcl"))
    case $host in
    linux) ;;
    i686-w64-mingw32) configure+=(--host="$host") ;;
    x86_64-w64-mingw32) configure+=(--host="$host" --enable-64bit) ;;
    *) echo "zemba_thread_make: unknown host $host" >&2; return 1 ;;
    esac
    rm -rf "$build"
    mkdir -p "$build"
    local what="$package for $tcl on $host"
    zemba_make_step "$build" "$what" configure "${configure[@]}" || return 1
    zemba_make_step "$build" "$what" make make -j "$(zemba_jobs)" || return 1
    # Staged, then put in place at once: a suite of another build may be
    # loading the one it replaces.
    zemba_make_step "$build" "$what" install make install DESTDIR="$build/stage" \
        || return 1
    echo "$key" >"$build/stage$prefix/.zemba-built"
    rm -rf "$prefix.old"
    if [ -e "$prefix" ]; then
        mv "$prefix" "$prefix.old"
    fi
    mv "$build/stage$prefix" "$prefix"
    rm -rf "$build" "$prefix.old"
}

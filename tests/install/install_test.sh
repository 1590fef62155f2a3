#!/bin/sh
# install_test.sh BUILD_DIR TCLSH LIBRARY --
#
#	Installs the build into a temporary prefix and requires both packages
#	from a fresh tclsh that knows only that prefix, then drives an object
#	through the installed libraries. Then, with zemba1's library for this
#	Tcl (the file name LIBRARY) taken out of the installed folder, package
#	require must say which file it lacks, for which Tcl, and where.

set -eu
build=$1
tclsh=$2
library=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
index=$(find "$prefix" -name pkgIndex.tcl | head -n 1)
[ -n "$index" ] || { echo "no pkgIndex.tcl installed"; exit 1; }
libdir=$(dirname "$(dirname "$index")")

script=$prefix/check.tcl
cat > "$script" <<'TCL'
set server [package require zembaserver]
set version [package require zemba1]
zsrv::library Install {
    dispatch IGreeter {
	property Greeting -type BSTR -value {BSTR hello}
    }
}
zsrv::class Install.Greeter -library Install -interface IGreeter
set g [socreate Install.Greeter]
$g set Greeting "installed $version"
puts [list $version $server [$g get Greeting] [expr {[info commands $g] eq $g}]]
sodestroyall
TCL

out=$(cd "$prefix" && env TCLLIBPATH="$libdir" "$tclsh" "$script")
version=$(sed -n 's/^project(zemba1 VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
expected="$version $version {installed $version} 1"
if [ "$out" != "$expected" ]; then
    echo "expected: $expected"
    echo "got:      $out"
    exit 1
fi
echo "installed packages load: $out"

# Without this Tcl's library of zemba1, the index says what it lacks.
folder=$(dirname "$index")
rm "$folder/$library"
cat > "$script" <<'TCL'
puts [list [catch {package require zemba1} message] $message]
puts [list [info tclversion] [expr {8 * $tcl_platform(pointerSize)}]]
TCL
out=$(cd "$prefix" && env TCLLIBPATH="$libdir" "$tclsh" "$script")
tcl=$(echo "$out" | sed -n '2s/ .*//p')
bits=$(echo "$out" | sed -n '2s/.* //p')
expected="1 {zemba1 $version has no library for this $bits-bit Tcl $tcl: $library is not in $folder}"
got=$(echo "$out" | sed -n 1p)
if [ "$got" != "$expected" ]; then
    echo "expected: $expected"
    echo "got:      $got"
    exit 1
fi
echo "without $library: $got"

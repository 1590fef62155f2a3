#!/bin/sh
# demo_test.sh SOURCE_DIR BUILD_DIR TCLSH --
#
#	Runs the demo and compares what it prints with the output that
#	README.md shows, so that the README stays true.

set -eu
src=$1
build=$2
tclsh=$3
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT

sed -n '/<!-- demo output begin -->/,/<!-- demo output end -->/p' "$src/README.md" \
    | sed '1,2d;$d' | sed '$d' > "$expected"
"$tclsh" "$src/examples/demo.tcl" "$build" > "$actual" 2>&1
diff -u "$expected" "$actual"

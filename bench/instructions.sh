#!/usr/bin/env bash
# instructions.sh BUILD [OPERATION ...]
#
#	The instructions that each operation of the benchmark suite executes
#	per turn, the extension's and the bare command's, counted by
#	callgrind, and their ratio: unlike the suite's times, these do not
#	move with the load of a shared machine. Each count is that of a run
#	of instructions.tcl with N turns less one with none (a walk's turn is
#	one element of 10^4). Without operations, every one is counted; the
#	runs go in parallel, CMAKE_BUILD_PARALLEL_LEVEL at a time (6 unless
#	set). TCLSH names the shell of the build's Tcl (tclsh unless set).
#	Needs valgrind; Linux builds only.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD [OPERATION ...]" >&2
    exit 1
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
operations=("$@")
if [ ${#operations[@]} -eq 0 ]; then
    operations=(get getBSTR set call socall named typed create walk)
fi
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
tclsh=${TCLSH:-tclsh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count OPERATION TURNS: the instructions of one run.
count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/$1.$2.out" \
	"$tclsh" "$here/instructions.tcl" "$build" "$1" "$2" >/dev/null 2>&1 \
	|| true		# the run ends itself with SIGTERM
    grep '^summary:' "$work/$1.$2.out" | awk '{print $2}' >"$work/$1.$2"
}

for op in "${operations[@]}"; do
    turns=20000
    [ "$op" = walk ] && turns=1
    for side in "$op" "bare-$op"; do
	for n in "$turns" 0; do
	    count "$side" "$n" 2>/dev/null &
	    while [ "$(jobs -r | wc -l)" -ge "$jobs" ]; do
		sleep 0.2
	    done
	done
    done
done
wait

printf '%-10s %12s %12s %7s\n' operation extension bare ratio
for op in "${operations[@]}"; do
    turns=20000
    [ "$op" = walk ] && turns=10000
    full=20000
    [ "$op" = walk ] && full=1
    ext=$(( ($(cat "$work/$op.$full") - $(cat "$work/$op.0")) / turns ))
    bare=$(( ($(cat "$work/bare-$op.$full") - $(cat "$work/bare-$op.0"))
	/ turns ))
    awk -v op="$op" -v e="$ext" -v b="$bare" \
	'BEGIN {printf "%-10s %12d %12d %7.3f\n", op, e, b, e / b}'
done

# windows.tcl --
#
#	The benchmark of the Windows flavour, run under Wine against the
#	out-of-process test server (tests/windows): socreate of an interface
#	seen before against a bare create of the same class, and get against
#	a bare Invoke of the same property, each in interleaved rounds in one
#	run (the median of the rounds). Every call to the server is a round
#	trip to another process.
#
#	The environment names the extension (ZEMBA_LIB) and the bare commands
#	(ZEMBA_BARE).

load $env(ZEMBA_LIB) Zemba1
load $env(ZEMBA_BARE) Zembabare

set progid Zemba.Widget
set rounds 7
set creates 20
set gets 200

# The first object of the interface reads its members; the server keeps
# running while it lives.
set keep [socreate $progid]
set bareKeep [bare::create $progid]
bare::getter ::bareCount $bareKeep [bare::dispid $bareKeep Count]

proc median {values} {
    set values [lsort -real $values]
    set n [llength $values]
    if {$n % 2} {
	return [lindex $values [expr {$n / 2}]]
    }
    expr {([lindex $values [expr {$n / 2 - 1}]] + [lindex $values [expr {$n / 2}]]) / 2.0}
}

# usPerOp SCRIPT N -- microseconds per run of SCRIPT, over N runs.
proc usPerOp {script n} {
    lindex [uplevel 1 [list time $script $n]] 0
}

set ratios(create) {}
set ratios(get) {}
set cost(create) {}
set cost(bareCreate) {}
set cost(get) {}
set cost(bareGet) {}
for {set r 0} {$r < $rounds} {incr r} {
    set made {}
    set bareMade {}
    set e [usPerOp {lappend made [socreate $progid]} $creates]
    set b [usPerOp {lappend bareMade [bare::create $progid]} $creates]
    sodestroy {*}$made
    foreach id $bareMade {bare::release $id}
    lappend cost(create) $e
    lappend cost(bareCreate) $b
    lappend ratios(create) [expr {double($e) / $b}]

    set e [usPerOp {$keep get Count} $gets]
    set b [usPerOp {::bareCount get Count} $gets]
    lappend cost(get) $e
    lappend cost(bareGet) $b
    lappend ratios(get) [expr {double($e) / $b}]
}

set unmet 0
puts "Figures (Windows flavour under Wine, out-of-process server $progid)"
foreach {figure key ext bare} {
    {socreate of a seen interface vs bare create (ratio)} create create bareCreate
    {get I4 vs bare Invoke (ratio)} get get bareGet
} {
    set ratio [median $ratios($key)]
    set met [expr {$ratio <= 1.30}]
    incr unmet [expr {!$met}]
    puts [format "  %-52s  target <= 1.30  measured %.2f (%.0f us vs %.0f us)%s" \
	$figure $ratio [median $cost($ext)] [median $cost($bare)] \
	[expr {$met ? "" : "  \[NOT MET\]"}]]
}
puts "$unmet of 2 targets not met"

sodestroyall
bare::release $bareKeep
rename ::bareCount {}

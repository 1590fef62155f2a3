# windows.tcl --
#
#	The benchmark of the Windows flavour, run under Wine against the
#	out-of-process test server (tests/windows): socreate of an interface
#	seen before against a bare create of the same class, and get against
#	a bare Invoke of the same property, each in interleaved rounds in one
#	run (the median of the rounds). Every call to the server is a round
#	trip to another process. Then the platform's own in-process XML
#	document: a walk over its nodes that reads each node's text, with
#	soforeach -release against a bare C loop making the same calls.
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

# The node walk: a document of 2000 items, the list selectNodes answers,
# and each node's text, by the object command in a soforeach -release
# and by bare::get in a bare::foreach; the first node gives the DISPID.
set nodes 2000
set xml "<root>[string repeat {<item>some text</item>} $nodes]</root>"
set doc [sonew -context any MSXML2.DOMDocument.6.0]
$doc loadXML $xml
set list [$doc selectNodes //item]
set bareDoc [bare::create MSXML2.DOMDocument.6.0 any]
bare::invoke $bareDoc loadXML $xml
set bareList [bare::invoke $bareDoc selectNodes //item]
bare::foreach node $bareList {
    set textId [bare::dispid $node text]
    break
}
proc walkNodes {list} {
    soforeach -release node $list {$node get text}
}
proc bareWalkNodes {list textId} {
    bare::foreach node $list {bare::get $node $textId}
}
walkNodes $list
bareWalkNodes $bareList $textId
set ratios(walk) {}
set cost(walk) {}
set cost(bareWalk) {}
for {set r 0} {$r < $rounds} {incr r} {
    set e [expr {[usPerOp {walkNodes $list} 1] / double($nodes)}]
    set b [expr {[usPerOp {bareWalkNodes $bareList $textId} 1] / double($nodes)}]
    lappend cost(walk) $e
    lappend cost(bareWalk) $b
    lappend ratios(walk) [expr {$e / $b}]
}

set unmet 0
puts "Figures (Windows flavour under Wine, out-of-process server $progid)"
foreach {figure key ext bare target} {
    {socreate of a seen interface vs bare create (ratio)} create create bareCreate 1.30
    {get I4 vs bare Invoke (ratio)} get get bareGet 1.30
    {MSXML node walk, per node, vs bare C loop (ratio)} walk walk bareWalk 2.00
} {
    set ratio [median $ratios($key)]
    set met [expr {$ratio <= $target}]
    incr unmet [expr {!$met}]
    puts [format "  %-52s  target <= %.2f  measured %.2f (%.2f us vs %.2f us)%s" \
	$figure $target $ratio [median $cost($ext)] [median $cost($bare)] \
	[expr {$met ? "" : "  \[NOT MET\]"}]]
}
puts "$unmet of 3 targets not met"

sodestroyall
bare::release $bareList
bare::release $bareDoc
bare::release $bareKeep
rename ::bareCount {}

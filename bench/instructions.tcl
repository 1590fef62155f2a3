# instructions.tcl --
#
#	One loop of the benchmark suite, for an instruction count:
#	instructions.sh runs it under callgrind twice, with N turns and with
#	none, and takes the difference per turn, so that the loading, the
#	declarations and the interpreter's start drop out.
#
#	    tclsh instructions.tcl BUILD OPERATION N
#
#	BUILD is a build tree of this host (it holds the extension, the
#	server package in server/ and the bare commands in bench/);
#	OPERATION one of the names below, the extension's or, with "bare-"
#	in front, the bare command's; N the number of turns (of a walk:
#	walks of 10^4 elements).

lassign $argv build operation turns
# The libraries of this Tcl (Tcl 9's have a prefix of their own).
proc library {dir name} {
    lindex [lsort [glob -directory $dir lib*$name[info sharedlibextension]]] 0
}
load [library [file join $build server] zembaserver] Zembaserver
load [library $build zemba1] Zemba1
load [library [file join $build bench] zembabare] Zembabare
source [file join [file dirname [info script]] bench.tcl]

# The objects and bare commands of zemba_bench.cpp.
set object [socreate Bench.Object]
set bare [bare::create Bench.Object]
foreach {member maker} {Count getter Name getter Level setter Add caller} {
    bare::$maker ::bench::bare$member $bare [bare::dispid $bare $member]
}
set mix [bare::dispid $bare Mix]
bare::caller ::bench::bareMixCall $bare $mix -flags 3
bare::caller ::bench::bareNamedCall $bare $mix -flags 3 -named 1
bare::caller ::bench::bareTypedCall $bare $mix -flags 3 -typed

# OPERATION -> the loop proc, its word for the extension, for the bare one.
set loops {
    get		{getCount $object ::bench::bareCount}
    getBSTR	{getName $object ::bench::bareName}
    set		{setLevel $object ::bench::bareLevel}
    call	{callAdd $object ::bench::bareAdd}
    socall	{socallMix/bareMix $object ::bench::bareMixCall}
    named	{socallNamed/bareMix $object ::bench::bareNamedCall}
    typed	{socallTyped/bareTyped $object ::bench::bareTypedCall}
    create	{create/bareCreate Bench.Object Bench.Object}
    walk	{walkRelease/bareWalk objects bareObjects}
}
set isBare [string match bare-* $operation]
set name [regsub {^bare-} $operation {}]
if {![dict exists $loops $name]} {
    puts stderr "unknown operation \"$operation\": [dict keys $loops]"
    exit 1
}
lassign [dict get $loops $name] procs extWord bareWord
lassign [split $procs /] extProc bareProc
if {$bareProc eq ""} {
    set bareProc $extProc
}
set proc ::bench::[expr {$isBare ? $bareProc : $extProc}]
set word [subst [expr {$isBare ? $bareWord : $extWord}]]
if {$name eq "walk"} {
    ::bench::makeWalks 10000
    set word [expr {$isBare ? [bare::create Bench.Objects]
	: [socreate Bench.Objects]}]
}

# A first round fills the caches, then the counted turns.
$proc $word [expr {$name eq "walk" ? 1 : 100}]
set ::bench::made {}
$proc $word $turns

# The process ends without the exit's clean-up, which would add the
# destruction of what a create loop made to the count of its turns.
exec kill -TERM [pid]
after 10000

# bench.tcl --
#
#	The benchmark server and the loops that bench/zemba_bench.cpp times:
#	one interface with an integer and a string property, a settable
#	property and a method of two integer arguments, none with a script
#	(the runtime's standard dispatch answers them), and two enumerations.
#	Every loop runs its body N times; the empty loop is the overhead that
#	the driver takes off every other one.

zsrv::library BenchLib {
    enum PaperSize {
	const Letter -value 1
	const Legal -value 5
	const A4 -value 9
	const A3 -value 8
    }
    enum Orientation {
	const Portrait -value 0
	const Landscape -value 1
    }
    dispatch IBench {
	property Count -type I4 -value {I4 7}
	property Name -type BSTR -value {BSTR {a short text}}
	property Level -type I4 -value {I4 0}
	method Add -params {{a I4} {b I4}}
    }
}
zsrv::class Bench.Object -library BenchLib -interface IBench

namespace eval ::bench {}

# The timed loops: the object command or the bare command is in cmd; both
# are called with the same words, which the bare commands do not read
# beyond the value of a put and the arguments of a call.
proc ::bench::empty {cmd n} {
    for {set i 0} {$i < $n} {incr i} {}
}
proc ::bench::getCount {cmd n} {
    for {set i 0} {$i < $n} {incr i} {$cmd get Count}
}
proc ::bench::getName {cmd n} {
    for {set i 0} {$i < $n} {incr i} {$cmd get Name}
}
proc ::bench::setLevel {cmd n} {
    for {set i 0} {$i < $n} {incr i} {$cmd set Level 5}
}
proc ::bench::callAdd {cmd n} {
    for {set i 0} {$i < $n} {incr i} {$cmd Add 1 2}
}
# Creation and destruction, the ids kept in ::bench::made.
proc ::bench::create {progid n} {
    for {set i 0} {$i < $n} {incr i} {lappend ::bench::made [socreate $progid]}
}
proc ::bench::bareCreate {progid n} {
    for {set i 0} {$i < $n} {incr i} {
	lappend ::bench::made [bare::create $progid]
    }
}
proc ::bench::destroyMade {} {
    sodestroy {*}$::bench::made
    set ::bench::made {}
}
proc ::bench::releaseMade {} {
    foreach id $::bench::made {bare::release $id}
    set ::bench::made {}
}
set ::bench::made {}

# ::bench::asked --
#	The calls of a zsrv::calls dict that ask an object something: without
#	reference counting and the give-back of blocks, which a proxy answers
#	without a round trip.
proc ::bench::asked {calls} {
    dict filter $calls script {method count} {
	expr {![regexp {::(AddRef|Release|ReleaseTypeAttr|ReleaseFuncDesc|ReleaseVarDesc|ReleaseTLibAttr)$} $method]}
    }
}

# ::bench::minus --
#	The calls of one dict beyond those of another, by method.
proc ::bench::minus {calls base} {
    dict for {method count} $base {
	if {[dict exists $calls $method]} {
	    dict incr calls $method [expr {-$count}]
	    if {[dict get $calls $method] == 0} {
		dict unset calls $method
	    }
	}
    }
    return $calls
}

# ::bench::total --
#	The sum of a calls dict.
proc ::bench::total {calls} {
    tcl::mathop::+ 0 {*}[dict values $calls]
}

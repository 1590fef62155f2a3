# bench.tcl --
#
#	The benchmark servers and the loops that bench/zemba_bench.cpp times:
#	- Bench.Object: an integer and a string property, a settable property,
#	  a method of two integer arguments and one of two VARIANT arguments,
#	  none with a script (the runtime's standard dispatch answers them),
#	  and two enumerations;
#	- Bench.Item: an interface of 88 members, the elements of the walks;
#	- Bench.Objects and Bench.Values (::bench::makeWalks): collections of
#	  Bench.Item objects and of integers;
#	- Bench.Source: a class that fires the event Tick;
#	- Bench.Big: an object of a library of 2640 members and constants.
#	Every loop runs its body N times; the empty loop is the overhead that
#	the driver takes off every other one.

namespace eval ::bench {}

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
	method Mix -returns I4 -params {{a} {b}} -value {I4 7}
    }
}
zsrv::class Bench.Object -library BenchLib -interface IBench

# The elements of the walks: 60 properties and 28 methods.
apply {{} {
    set members {}
    for {set i 0} {$i < 60} {incr i} {
	lappend members property P$i -type I4
    }
    for {set i 0} {$i < 28} {incr i} {
	lappend members method M$i -returns I4 -params {{a I4}}
    }
    zsrv::library BenchItems [list dispatch IItem $members]
}}
zsrv::class Bench.Item -library BenchItems -interface IItem

# ::bench::makeWalks --
#	The collections of the walks: Bench.Objects over n objects of
#	Bench.Item (which the server package holds), Bench.Values over the
#	integers 0 to n - 1.
proc ::bench::makeWalks {n} {
    set objects {}
    set values {}
    for {set i 0} {$i < $n} {incr i} {
	lappend objects [list DISPATCH [zsrv::create Bench.Item]]
	lappend values [list I4 $i]
    }
    zsrv::library BenchWalks [list \
	dispatch IObjects [list propget _NewEnum -memid -4 -items $objects] \
	dispatch IValues [list propget _NewEnum -memid -4 -items $values]]
    zsrv::class Bench.Objects -library BenchWalks -interface IObjects
    zsrv::class Bench.Values -library BenchWalks -interface IValues
}

# The source of events.
set ::bench::eventsIid {{5D0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B}}
zsrv::library BenchEvents [list \
    dispatch ISource {method Nothing} \
    dispatch IEvents -guid $::bench::eventsIid {
	method Tick -memid 1 -params {{n I4}}
    } \
    coclass Source {
	interface ISource -flags default
	interface IEvents -flags {default source}
    }]
zsrv::class Bench.Source -library BenchEvents -interface ISource \
    -coclass Source

# A large library: 10 enumerations of 24 constants, 30 dispatch
# interfaces of 80 methods.
apply {{} {
    set body {}
    for {set e 0} {$e < 10} {incr e} {
	set constants {}
	for {set c 0} {$c < 24} {incr c} {
	    lappend constants const E${e}C$c -value $c
	}
	lappend body enum Enum$e $constants
    }
    for {set t 0} {$t < 30} {incr t} {
	set methods {}
	for {set m 0} {$m < 80} {incr m} {
	    lappend methods method M$m -returns I4 -params {{a I4} {b BSTR}}
	}
	lappend body dispatch IBig$t $methods
    }
    zsrv::library BenchBig $body
}}
zsrv::class Bench.Big -library BenchBig -interface IBig0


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
# The call commands, and the bare calls with the same flags and values.
proc ::bench::socallMix {o n} {
    for {set i 0} {$i < $n} {incr i} {socall $o Mix 3 4}
}
proc ::bench::socallNamed {o n} {
    for {set i 0} {$i < $n} {incr i} {socall -named {b 4} $o Mix 3}
}
proc ::bench::socallTyped {o n} {
    for {set i 0} {$i < $n} {incr i} {socall -typedargs $o Mix {I4 3} {I4 4}}
}
proc ::bench::bareMix {cmd n} {
    for {set i 0} {$i < $n} {incr i} {$cmd Mix 3 4}
}
proc ::bench::bareTyped {cmd n} {
    for {set i 0} {$i < $n} {incr i} {$cmd Mix {I4 3} {I4 4}}
}
# Walks with an empty body: the extension's, and the bare C loop's.
proc ::bench::walk {c n} {
    for {set i 0} {$i < $n} {incr i} {soforeach e $c {}}
}
proc ::bench::walkRelease {c n} {
    for {set i 0} {$i < $n} {incr i} {soforeach -release e $c {}}
}
proc ::bench::bareWalk {c n} {
    for {set i 0} {$i < $n} {incr i} {bare::foreach e $c {}}
}
# The handler of the events.
proc ::bench::onEvent {name args} {}
# ::bench::fire --
#	Queues n firings of Tick on the object o.
proc ::bench::fire {o n} {
    for {set i 0} {$i < $n} {incr i} {zsrv::fire $o Tick [list I4 $i]}
}
# sotypelib and the bare walk of the same reads.
proc ::bench::typelib {o n} {
    for {set i 0} {$i < $n} {incr i} {sotypelib $o}
}
proc ::bench::bareTypelib {o n} {
    for {set i 0} {$i < $n} {incr i} {bare::typelib $o}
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

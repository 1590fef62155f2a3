# fuzz.tcl --
#
#	A seeded, reproducible fuzzer of command sequences against the servers
#	of servers.tcl. Each seed makes one sequence of steps: creations,
#	destructions, renames, reference counting, calls of every member kind
#	with odd words, calls that run the event loop while queued steps
#	destroy or rename the object being called, delete traces that run
#	steps, objects passed back as arguments; the call commands with typed
#	values (objects among them), sonew, soattach, sogetobject, sotypelib,
#	soforeach bodies and event handlers that destroy or unbind, a
#	by-reference argument's trace that reads the -named list as a dict,
#	typed words that are huge lists sharing one element, a moniker whose
#	script answers junk, child interpreters that load the extension, make
#	objects of their own and are deleted with them. After every sequence
#	it checks
#	that the live objects are those of its model with the reference counts
#	of the model, that no object command is left over, and that after
#	sodestroyall the runtime's accounts are back where they were. One
#	sequence in EXIT_EVERY ends the process instead, from inside calls, a
#	walk, a handler or a delete trace, or by a second exit, in a child
#	process whose exit code and final accounts are checked.
#
#	A step is a Tcl command of the namespace ::fz::step; a sequence is a
#	list of steps, and a failure prints its seed and the shortest sequence
#	found that still fails, runnable with -script.
#
#   tclsh fuzz.tcl ?-count N? ?-start SEED? ?-jobs J? ?-length L? ?-quiet?
#	Runs N sequences from seed SEED on, in J worker processes that each
#	take a range of seeds. A worker that dies (a crash, a sanitizer
#	report) is replaced by one that goes on after the seed it died in.
#	Prints the figures at the end; exits 1 when anything failed.
#   tclsh fuzz.tcl -worker -start SEED -count N ?-length L?
#	Runs the sequences in this process.
#   tclsh fuzz.tcl -replay SEED ?-keep INDEXES? ?-length L?
#	Runs one sequence (or the steps of it at INDEXES) in this process;
#	exits 1 when it fails.
#   tclsh fuzz.tcl -script FILE
#	Runs the steps that FILE lists (as a failure prints them).
#
#	The environment names the libraries under test: ZEMBA_LIB and
#	ZEMBA_SERVER_LIB (run.sh sets them from a build folder).

namespace eval ::fz {
    variable dir [file dirname [file normalize [info script]]]
    variable length 14		;# steps of a sequence, on average
    variable exitEvery 211	;# one sequence in this many ends by exit
    variable exitPlaces {pumps walk handler release again}
				;# where exit sequences end (exitSteps)
    variable model {}		;# live id -> dict refs N cmd NAME class C
				;# gen G (which wrapper of the id it is)
    variable gen 0		;# the last wrapper's number
    variable sweeping 0		;# sodestroyall calls in progress
    variable slots		;# slot number -> the id it received
    array set slots {}
    variable depth 0		;# steps running inside other steps
    variable nested 0		;# steps that ran inside the current one
    variable quiet 0		;# queued steps and traces do nothing
    variable failures {}	;# what the current sequence got wrong
    variable current {}		;# the step running at depth 0
    variable baseline {}	;# the accounts with no object alive
    variable inChild 0		;# running an exit sequence in a child
    variable maxReports 5	;# the driver stops after this many failures
    variable tokens {}		;# the event bindings the sequence made
    variable cookies {}		;# its entries in the running-object table
}

# The suites' shared helpers.
source [file join $::fz::dir .. helpers helpers.tcl]

# The odd words that arguments are made of.

namespace eval ::fz {
    variable words [dict create \
	e {} \
	s plain \
	h [string repeat x 70000] \
	z "a\0b" \
	u "\u00e9\u4e2d[encoding convertfrom utf-8 \xF0\x9F\x98\x80]" \
	i32max 2147483647 \
	i32min -2147483648 \
	i32over 2147483648 \
	i64max 9223372036854775807 \
	i64over 9223372036854775808 \
	hex 0xFFFFFFFF \
	big 1e309 \
	tiny 4.9e-324 \
	nan NaN \
	inf -Inf \
	lead { 0042 } \
	t true \
	f no \
	neg -0 \
	r 2.5 \
	brace "\{" \
	dollar {$x[y]} \
    ]
}

#
# Randomness: Tcl's own generator, seeded per sequence.
#

proc ::fz::rnd {n} {
    expr {int(rand() * $n)}
}

proc ::fz::pick {list} {
    lindex $list [rnd [llength $list]]
}

#
# Generation.
#

# ::fz::word --
#	A word token for an argument: an odd word, a number, or an object
#	passed back as an argument (its id, in upper case, or with text after
#	it).

proc ::fz::word {nslots} {
    variable words
    switch [rnd 6] {
	0 - 1 {return [pick [dict keys $words]]}
	2 {return [rnd 100]}
	3 {return id:[slot $nslots]}
	4 {return [pick {idu idt}]:[slot $nslots]}
	default {return [pick {Name Red 00000000 ffffffffffffffff x}]}
    }
}

# ::fz::slot --
#	A slot number: mostly one that a step before filled, sometimes one no
#	step fills.

proc ::fz::slot {nslots} {
    if {$nslots == 0 || [rnd 12] == 0} {
	return [expr {$nslots + [rnd 3]}]
    }
    # Recent objects more often than old ones.
    if {[rnd 2]} {
	return [expr {max(0, $nslots - 1 - [rnd 3])}]
    }
    return [rnd $nslots]
}

# ::fz::step --
#	One random step; nslotsVar counts the slots filled so far. depth
#	limits the steps nested in queued steps and traces.

proc ::fz::genStep {nslotsVar {depth 0}} {
    upvar 1 $nslotsVar nslots
    set k [slot $nslots]
    set r [rnd 100]
    if {$r < 16} {
	set class [pick {Fz.Plain Fz.Plain Fz.Shared Fz.Shared Fz.NoInfo
	    Fz.BadInfo Fz.Kid Fz.Faulty Fz.NoDispatch Fz.Missing {}}]
	set j $nslots
	incr nslots
	return [list new $j $class [pick {socreate socreate sonew sonew-any
	    sonew-inproc}]]
    }
    if {$r < 24} {
	set j $nslots
	incr nslots
	return [list obj $j $k [pick {Self Make Shared Kid Back Null PumpSelf
	    PumpMake}]]
    }
    if {$r < 32} {
	return [list [pick {addref release release}] $k]
    }
    if {$r < 37} {
	set ids [list $k]
	while {[rnd 3] == 0} {
	    lappend ids [expr {[rnd 4] == 0 ? "bad" : [slot $nslots]}]
	}
	return [list destroy {*}$ids]
    }
    if {$r < 39} {
	return [list destroyall]
    }
    if {$r < 46} {
	set how [pick {away away back delete onto}]
	if {$how eq "onto"} {
	    return [list rename $k onto [slot $nslots]]
	}
	return [list rename $k $how]
    }
    if {$r < 53} {
	set member [pick {Name Count Flag Real Any Obj Fixed Var Item Echo Add
	    Many Fail Code Err Bad Null Nope {}}]
	set words {}
	for {set n [rnd 4]} {$n > 0} {incr n -1} {
	    lappend words [word $nslots]
	}
	return [list call $k [pick {do get set method method}] $member {*}$words]
    }
    if {$r < 62} {
	# The call commands: objects as typed arguments, typed results.
	set command [pick {socall socall soget soput}]
	set member [pick {Name Count Item Echo Add Many Self Make Shared Kid
	    Null Fail Fixed Nope {}}]
	set typed [rnd 2]
	set words {}
	for {set n [rnd 4]} {$n > 0} {incr n -1} {
	    set token [word $nslots]
	    if {$typed} {
		set token [list [pick {I4 BSTR R8 BOOL VARIANT DISPATCH I8 UI1
		    ARRAY|I4 MISSING EMPTY}] $token]
	    }
	    lappend words $token
	}
	set j $nslots
	incr nslots
	return [list socall $j $k $command $typed $member {*}$words]
    }
    if {$r < 66 && $depth < 2} {
	return [list walk $k [pick {{} -release}] \
		[genStep nslots [expr {$depth + 1}]]]
    }
    if {$r < 68} {
	return [list items $k]
    }
    if {$r < 72 && $depth < 2} {
	# A handler that fires again would never let the event loop rest.
	set handler [genStep nslots [expr {$depth + 1}]]
	while {[lindex $handler 0] in {fire firepump pump trace bind walk}} {
	    set handler [genStep nslots 2]
	}
	return [list bind $k $handler]
    }
    if {$r < 74} {
	return [list [pick {unbind fire firepump}] $k]
    }
    if {$r < 77} {
	# The running-object table and monikers.
	set j $nslots
	incr nslots
	return [pick [list [list register $k] [list revoke] [list attach $j] \
		[list getobject $j [pick {fzmk:a FZMK:b fzmk: nomk:x {}
		    fzjunk:a fzjunk:bb fzjunk:ccc fzjunk:dddd fzjunk:}]]]]
    }
    if {$r < 78 && $depth < 2} {
	set queued [genStep nslots [expr {$depth + 1}]]
	if {[rnd 3] == 0} {
	    # Destroying the very object being called.
	    set queued [pick [list [list destroy $k] [list release $k] \
		    [list rename $k delete] [list rename $k away] destroyall]]
	}
	return [list pump $k [pick {Pump Pump PumpFail}] $queued]
    }
    if {$r < 86 && $depth < 2} {
	return [list trace $k [genStep nslots [expr {$depth + 1}]]]
    }
    if {$r < 93} {
	# Words that scripts change under the call: a by-reference
	# argument's trace that reads the -named list as a dict; a typed
	# word that is a huge list sharing one element.
	if {[rnd 4] == 0} {
	    return [list huge $k]
	}
	return [list named $k [rnd 3] [pick {dict list none}]]
    }
    if {$r < 96} {
	set sub [pick {properties methods member constantgrps constants
	    constant {} nosuch sotypelib sobindings}]
	set words {}
	for {set n [rnd 3]} {$n > 0} {incr n -1} {
	    lappend words [pick [list [word $nslots] Colors Broken NoAttr Red \
		    Green Wide Text red]]
	}
	return [list odd $k $sub {*}$words]
    }
    if {$r < 98} {
	# Child interpreters of their own, with the extension loaded.
	return [list interp [rnd 2] [pick {new new shared call destroyall
	    delete}]]
    }
    return [list check]
}

# ::fz::generate --
#	The sequence of a seed.

proc ::fz::generate {seed} {
    variable length
    expr {srand($seed)}
    set nslots 0
    set steps {}
    set n [expr {$length / 2 + [rnd $length]}]
    for {set i 0} {$i < $n} {incr i} {
	lappend steps [genStep nslots]
    }
    return $steps
}

#
# The model and the checks.
#

proc ::fz::fail {message} {
    variable failures
    variable current
    lappend failures "$message (in step: $current)"
}

# ::fz::id --
#	The id of a slot, or a word that names no object for an empty slot.

proc ::fz::id {k} {
    variable slots
    if {[info exists slots($k)]} {
	return $slots($k)
    }
    return fz_empty_slot_$k
}

# ::fz::cmd --
#	The command name by which a slot's object is reached now: its command
#	as the model knows it, or its id.

proc ::fz::cmd {k} {
    variable model
    set id [id $k]
    if {[dict exists $model $id]} {
	return [dict get $model $id cmd]
    }
    return $id
}

# ::fz::owner --
#	The live object whose command has the name, or "".

proc ::fz::owner {name} {
    variable model
    dict for {id info} $model {
	if {[dict get $info cmd] eq $name} {
	    return $id
	}
    }
    return ""
}

proc ::fz::live {id} {
    variable model
    dict exists $model $id
}

proc ::fz::refs {id} {
    variable model
    dict get $model $id refs
}

# ::fz::gone --
#	The model forgets an object (before the step that destroys it runs,
#	so that steps its destruction runs see it gone).

proc ::fz::gone {id} {
    variable model
    dict unset model $id
}

# ::fz::wrapped --
#	A step made id a script object again: one more reference, or a new
#	wrapper. A new wrapper's command replaces a command of the same name,
#	and a live object whose command had that name (renamed onto a
#	destroyed object's id) is destroyed with it.

proc ::fz::wrapped {id class} {
    variable model
    if {[dict exists $model $id]} {
	dict set model $id refs [expr {[refs $id] + 1}]
	return
    }
    dict for {other info} $model {
	if {[dict get $info cmd] eq $id} {
	    dict unset model $other
	}
    }
    dict set model $id [dict create refs 1 cmd $id class $class \
	    gen [incr ::fz::gen]]
}

# ::fz::genOf, ::fz::goneIf --
#	Which wrapper of an id the model has ("" for none); forgetting it
#	only when it is still that one, not one that a script made since
#	for the same pointer.

proc ::fz::genOf {id} {
    variable model
    if {[dict exists $model $id]} {
	return [dict get $model $id gen]
    }
    return ""
}

proc ::fz::goneIf {id gen} {
    if {$gen ne "" && [genOf $id] eq $gen} {
	gone $id
    }
}

# ::fz::classOf --
#	The class of a live object as far as the model knows it ("?" when it
#	does not).

proc ::fz::classOf {id} {
    variable model
    if {[dict exists $model $id]} {
	return [dict get $model $id class]
    }
    return ?
}

# The classes whose objects offer IFz: every member of it answers.
namespace eval ::fz {
    variable full {Fz.Plain Fz.Shared Fz.NoInfo Fz.BadInfo}
}

# ::fz::strict --
#	Whether the outcome of the running step can be foretold: at depth 0,
#	and while no queued step or trace has run inside it.

proc ::fz::strict {} {
    variable depth
    variable nested
    expr {$depth == 1 && $nested == 0}
}

# ::fz::arg --
#	The text of a word token.

proc ::fz::arg {token} {
    variable words
    if {[dict exists $words $token]} {
	return [dict get $words $token]
    }
    if {[regexp {^(id|idu|idt):(\d+)$} $token -> how k]} {
	set id [id $k]
	switch $how {
	    id {return $id}
	    idu {return [string toupper $id]}
	    idt {return "$id trailing"}
	}
    }
    return $token
}

# ::fz::run --
#	Runs one step; a step that fails inside the fuzzer itself is a
#	failure too.

proc ::fz::run {step} {
    variable depth
    variable nested
    variable current
    variable quiet
    variable runs
    if {$quiet} {
	return
    }
    if {[incr runs] > 5000} {
	# Steps that make each other run without end: stop them.
	set quiet 1
	fail "the sequence runs without end"
	return
    }
    if {$depth == 0} {
	set current $step
	set nested 0
    } else {
	incr nested
    }
    incr depth
    try {
	::fz::step::[lindex $step 0] {*}[lrange $step 1 end]
    } on error {message} {
	fail "fuzzer step error: $message"
    } finally {
	incr depth -1
    }
}

# ::fz::outcome --
#	Runs a script at global level; the code and the result, as the
#	suites' shared outcome gives them.

proc ::fz::outcome {script} {
    uplevel #0 [list ::zembatest::outcome $script]
}

namespace eval ::fz::step {
    namespace path ::fz
}

# new K CLASS: socreate CLASS into slot K.

proc ::fz::step::new {k class {via socreate}} {
    variable ::fz::slots
    set good [expr {$class in {Fz.Plain Fz.Shared Fz.NoInfo Fz.BadInfo Fz.Kid
	Fz.Faulty} && $via ne "sonew-inproc"}]
    set command [dict get {socreate socreate sonew sonew
	sonew-any {sonew -context any} sonew-inproc {sonew -context inproc}} $via]
    lassign [outcome [list {*}$command $class]] code id
    if {$code == 0} {
	set slots($k) $id
	wrapped $id $class
    }
    if {[strict] && $code != !$good} {
	fail "socreate $class answered $code: $id"
    }
}

# obj J K MEMBER: a member of slot K's object that returns an object, into
# slot J.

proc ::fz::step::obj {j k member} {
    variable ::fz::slots
    variable ::fz::full
    set cmd [cmd $k]
    set id [owner $cmd]
    set wasLive [expr {$id ne ""}]
    set class [classOf $id]
    lassign [outcome [list $cmd $member]] code result
    if {$code == 0 && $result ne ""} {
	set slots($j) $result
	wrapped $result [dict get [dict create Self $class PumpSelf $class \
		Make Fz.Plain PumpMake Fz.Plain Shared Fz.Shared Kid Fz.Kid \
		Back ? Null ?] $member]
    }
    if {![strict]} {
	return
    }
    if {$wasLive && $class in $full && $member ne "Back"
	    && ($code != 0 || ($result eq "") != ($member eq "Null"))} {
	fail "$member answered [list $code $result]"
    }
    if {!$wasLive && $code == 0} {
	fail "$member of a destroyed object answered $result"
    }
}

# addref K, release K: the reference counts.

proc ::fz::step::addref {k} {
    set cmd [cmd $k]
    set id [owner $cmd]
    set wasLive [expr {$id ne ""}]
    set expected [expr {$wasLive ? [refs $id] + 1 : -1}]
    set gen [genOf $id]
    lassign [outcome [list $cmd addref]] code result
    if {$code == 0 && $gen ne "" && [genOf $id] eq $gen} {
	dict set ::fz::model $id refs $result
    }
    if {[strict] && ($code != !$wasLive || ($code == 0 && $result != $expected))} {
	fail "addref answered $code: $result, the model expected $expected"
    }
}

proc ::fz::step::release {k} {
    set cmd [cmd $k]
    set id [owner $cmd]
    set wasLive [expr {$id ne ""}]
    set cmd [cmd $k]
    set expected -1
    set gen [genOf $id]
    if {$wasLive} {
	set expected [expr {[refs $id] - 1}]
	if {$expected == 0} {
	    gone $id
	}
    }
    lassign [outcome [list $cmd releaseref]] code result
    # The model forgot a wrapper that goes before its destruction ran; an
    # entry for the id now is one that the destruction's traces made.
    if {$code == 0 && $expected != 0 && $gen ne "" && [genOf $id] eq $gen} {
	if {$result > 0} {
	    dict set ::fz::model $id refs $result
	} else {
	    gone $id
	}
    }
    if {[strict] && ($code != !$wasLive || ($code == 0 && $result != $expected))} {
	fail "releaseref answered $code: $result, the model expected $expected"
    }
}

# destroy K ?K|bad ...?: sodestroy of the slots' ids, in order.

proc ::fz::step::destroy {args} {
    set words {}
    set expected 0
    foreach k $args {
	set id [expr {$k eq "bad" ? "not_an_id" : [id $k]}]
	lappend words $id
	if {$expected == 0} {
	    if {[live $id]} {
		gone $id
	    } else {
		set expected 1
	    }
	}
    }
    lassign [outcome [list sodestroy {*}$words]] code result
    if {![strict]} {
	# A delete trace ran meanwhile and may have made an object that a
	# later word names (a new object at a freed one's address): those
	# words are read as sodestroy met them.
	set listed [solist]
	foreach id $words {
	    if {[live $id] && $id ni $listed} {
		gone $id
	    }
	}
    }
    if {[strict] && $code != $expected} {
	fail "sodestroy answered $code: $result"
    }
}

proc ::fz::step::destroyall {} {
    # Objects that delete traces make meanwhile go too.
    set ::fz::model {}
    incr ::fz::sweeping
    lassign [outcome sodestroyall] code result
    incr ::fz::sweeping -1
    set ::fz::model {}
    if {$code != 0} {
	fail "sodestroyall answered $code: $result"
    }
}

# rename K away|back|delete, rename K onto J: the object's command renamed
# to a name of the fuzzer's, back to its id, to the empty name (which
# destroys the object), or onto the id of another slot.

proc ::fz::step::rename {k how {j {}}} {
    set cmd [cmd $k]
    set id [owner $cmd]
    switch $how {
	away {set to ::fzr$k}
	back {set to ::[id $k]}
	delete {set to ""}
	onto {set to ::[id $j]}
    }
    set gen [genOf $id]
    lassign [outcome [list ::rename $cmd $to]] code result
    if {$code == 0 && $gen ne "" && [genOf $id] eq $gen} {
	if {$to eq ""} {
	    # The command's delete traces ran before the object went: to
	    # them it was still alive, as it is to the model until now.
	    gone $id
	} elseif {[dict get $::fz::model $id cmd] eq $cmd} {
	    dict set ::fz::model $id cmd [string trimleft $to :]
	}
    }
}

# call K do|get|set|method MEMBER ?WORD ...?: a call that returns no object
# the fuzzer keeps; what it answers is not foretold (odd words), only that
# a destroyed object answers an error.

proc ::fz::step::call {k how member args} {
    set cmd [cmd $k]
    set id [owner $cmd]
    set wasLive [expr {$id ne ""}]
    set words [lmap token $args {arg $token}]
    switch $how {
	method {set script [list $cmd $member {*}$words]}
	default {set script [list $cmd $how $member {*}$words]}
    }
    lassign [outcome $script] code result
    if {$code == 0 && $how eq "set" && $member eq "Obj"} {
	# The object command sets an object-valued property to the object
	# an id names; held there, it could hold its holder in a cycle that
	# the model does not follow, so the property lets it go at once.
	catch {soput -typedargs $id Obj {DISPATCH 0}}
    }
    if {$code == 0 && $how in {do method} && $member eq "Null"
	    && $result ne ""} {
	fail "a null object answered \"$result\""
    }
    if {[strict] && !$wasLive && $code == 0} {
	fail "a destroyed object answered $result"
    }
}

# pump K MEMBER STEP: queues STEP, then calls a member of slot K that runs
# the event loop, which runs STEP inside the call.

proc ::fz::step::pump {k member step} {
    variable ::fz::full
    set cmd [cmd $k]
    set id [owner $cmd]
    set wasLive [expr {$id ne ""}]
    set class [classOf $id]
    after 0 [list ::fz::run $step]
    lassign [outcome [list $cmd $member]] code result
    # The call returns its own answer whatever the queued step did to the
    # object, at any depth. While sodestroyall runs, objects the model
    # forgot may still be alive and ones it knows already gone.
    if {!$wasLive || $::fz::sweeping} {
	return
    }
    set expected {}
    if {$class in $full} {
	set expected [dict get {Pump {0 5} PumpFail
	    {1 {Exception [80004005] raised by : late}}} $member]
    } elseif {$class eq "Fz.Kid" && $member eq "Pump"} {
	set expected {0 6}
    }
    if {$expected ne "" && [list $code $result] ne $expected} {
	fail "$member answered [list $code $result]"
    }
}

# trace K STEP: a delete trace on slot K's command that runs STEP.

proc ::fz::step::trace {k step} {
    outcome [list ::trace add command [cmd $k] delete \
	    [list apply {{step args} {::fz::run $step}} $step]]
}

# odd K SUBCOMMAND ?WORD ...?: any sub-command with any words; only that it
# answers and changes nothing the model knows.

proc ::fz::step::odd {k sub args} {
    set words [lmap token $args {arg $token}]
    if {$sub eq ""} {
	outcome [list [cmd $k]]
    } elseif {$sub in {sotypelib sobindings}} {
	outcome [list $sub [id $k]]
    } else {
	outcome [list [cmd $k] $sub {*}$words]
    }
}

# socall J K COMMAND TYPED MEMBER ?ARG ...?: socall, soget or soput, with
# typed arguments when TYPED (objects among them: {DISPATCH id:K}) and a
# typed result always, so that an object answered (into slot J) is told
# from a text. A put never gets an object, which could then hold itself.

proc ::fz::step::socall {j k command typed member args} {
    variable ::fz::slots
    variable ::fz::full
    set cmd [cmd $k]
    set id [owner $cmd]
    set wasLive [expr {$id ne ""}]
    set class [classOf $id]
    # Not through expr, which would read an id of digits as a number.
    set target [if {$wasLive} {set id} else {id $k}]
    if {$typed} {
	set words [lmap token $args {list [lindex $token 0] [arg [lindex $token 1]]}]
	set options {-typedargs -typedresult}
    } else {
	set words [lmap token $args {arg $token}]
	set options {-typedresult}
    }
    if {$command eq "soput"} {
	if {$member in {Obj Any} || ![llength $words]} {
	    return
	}
	set words [lmap token $args {
	    if {[regexp {^(id|idu|idt):} [lindex $token end]]} {
		string cat x
	    } else {
		arg [lindex $token end]
	    }
	}]
	set options {}
    }
    lassign [outcome [list $command {*}$options -- $target $member \
	    {*}$words]] code result
    if {$code == 0 && $command ne "soput" && [llength $result] == 2
	    && [lindex $result 0] eq "DISPATCH"
	    && [lindex $result 1] ni {{} 0}} {
	set slots($j) [lindex $result 1]
	set made [dict create Self $class Make Fz.Plain Shared Fz.Shared \
		Kid Fz.Kid]
	wrapped [lindex $result 1] [expr {[dict exists $made $member]
		? [dict get $made $member] : "?"}]
    }
    if {[strict] && !$wasLive && $code == 0} {
	fail "$command on a destroyed object answered $result"
    }
}

# walk K ?-release? STEP: soforeach over slot K's collection, whose
# elements are 0, the collection itself and 2, with STEP run in the body.
# items K: soitems of it.

proc ::fz::step::walk {k release step} {
    outcome [list soforeach {*}$release ::fzElement [id $k] \
	    "::fz::walkBody [list $release] [list $step] \$::fzElement"]
}

# ::fz::walkBody --
#	The body of a walk: an element that is an object (the collection
#	itself) became a script object with one more reference; with
#	-release that reference goes when the iteration ends.

proc ::fz::walkBody {release step element} {
    set object [expr {$element ni {0 2}}]
    if {$object} {
	wrapped $element ?
	set gen [genOf $element]
    }
    run $step
    if {$object && $release ne "" && [genOf $element] eq $gen} {
	set refs [expr {[refs $element] - 1}]
	if {$refs == 0} {
	    gone $element
	} else {
	    dict set ::fz::model $element refs $refs
	}
    }
}

proc ::fz::step::items {k} {
    lassign [outcome [list soitems [id $k]]] code items
    if {$code == 0} {
	foreach element $items {
	    if {$element ni {0 2}} {
		wrapped $element ?
	    }
	}
    }
}

# bind K STEP: an event binding on slot K's object whose script runs STEP;
# unbind K: gives back the oldest binding the sequence made; fire K,
# firepump K: calls that fire an event, to be delivered at the next pump,
# or inside the call itself.

proc ::fz::step::bind {k step} {
    lassign [outcome [list sobind [id $k] \
	    [list apply {{step args} {::fz::run $step}} $step]]] code token
    if {$code == 0} {
	lappend ::fz::tokens $token
    }
}

proc ::fz::step::unbind {k} {
    set token [lindex $::fz::tokens 0]
    set ::fz::tokens [lrange $::fz::tokens 1 end]
    outcome [list sounbind [expr {$token eq "" ? "sobind$k" : $token}]]
}

proc ::fz::step::fire {k} {
    outcome [list [cmd $k] Ping]
}

proc ::fz::step::firepump {k} {
    set cmd [cmd $k]
    set id [owner $cmd]
    set class [classOf $id]
    lassign [outcome [list $cmd PingPump]] code result
    # The call returns its answer whatever the handlers did meanwhile.
    if {$id ne "" && !$::fz::sweeping && $class in {Fz.Plain Fz.Shared}
	    && [list $code $result] ne {0 9}} {
	fail "PingPump answered [list $code $result]"
    }
}

# register K: slot K's object enters the running-object table as the
# running Fz.Plain; revoke: the oldest entry goes; attach J: soattach of
# the running Fz.Plain into slot J; getobject J NAME: sogetobject through
# the moniker of servers.tcl, which makes a new Fz.Plain.

proc ::fz::step::register {k} {
    lassign [outcome [list zsrv::register [id $k] Fz.Plain]] code cookie
    if {$code == 0} {
	lappend ::fz::cookies $cookie
    }
}

proc ::fz::step::revoke {} {
    if {[llength $::fz::cookies]} {
	outcome [list zsrv::revoke [lindex $::fz::cookies 0]]
	set ::fz::cookies [lrange $::fz::cookies 1 end]
    }
}

proc ::fz::step::attach {j} {
    variable ::fz::slots
    lassign [outcome [list soattach Fz.Plain]] code id
    if {$code == 0} {
	set slots($j) $id
	wrapped $id ?
    }
}

proc ::fz::step::getobject {j name} {
    variable ::fz::slots
    lassign [outcome [list sogetobject $name]] code id
    if {$code == 0} {
	set slots($j) $id
	wrapped $id Fz.Plain
    }
    # The moniker binds every name of its prefix, in any letter case;
    # fzjunk:'s script answers no object.
    set expected [expr {![string match -nocase fzmk:* $name]}]
    if {[strict] && $code != $expected} {
	fail "sogetobject $name answered $code: $id"
    }
}

# interp N WHAT: the child interpreter fzi0 or fzi1, made when missing
# with the extension loaded into it, which keeps script objects of its own:
# WHAT new makes one there, shared makes one of the shared class (the same
# pointer as this interpreter's object of it, another script object), call
# calls its objects, destroyall destroys them, delete deletes the
# interpreter with them. None of it changes this interpreter's objects, and
# every account is back once the interpreters are gone (::fz::reset).

proc ::fz::step::interp {n what} {
    if {[info exists ::fz::exiting]} {
	return			;# Tcl's exit handlers make no interpreter
    }
    set name fzi$n
    if {![::interp exists $name]} {
	::interp create $name
	if {[catch {load $::env(ZEMBA_LIB) Zemba1 $name} msg]} {
	    fail "load into $name: $msg"
	    return
	}
    }
    switch -- $what {
	new {
	    ::fz::outcome [list $name eval {socreate Fz.Plain}]
	}
	shared {
	    ::fz::outcome [list $name eval {socreate Fz.Shared}]
	}
	call {
	    $name eval {
		foreach o [solist] {
		    catch {$o get Name}
		}
	    }
	}
	destroyall {
	    $name eval sodestroyall
	}
	delete {
	    ::interp delete $name
	}
    }
}

# named K AT HOW: socall -named of Three with a by-reference argument at
# pair AT, whose variable's read trace turns the -named list into a dict
# (HOW dict), or into another list (list), or leaves it alone (none), and
# then makes a list of the same size, which may take the freed memory of
# the list's elements.

proc ::fz::step::named {k at how} {
    variable ::fz::full
    set cmd [cmd $k]
    set id [owner $cmd]
    set class [classOf $id]
    set pairs [list a {I4 1} b {I4 2} c {I4 3}]
    lset pairs [expr {2 * $at + 1}] {BYREF|I4 ::fz::refvar}
    set ::fz::named $pairs
    set ::fz::refvar [expr {$at + 1}]
    set change [dict get {dict {dict size $::fz::named} list
	{lsort $::fz::named} none {}} $how]
    ::trace add variable ::fz::refvar read [list apply [list args \
	    "$change; set ::fz::junk \[list x {I4 90} y {I4 91} z {I4 92}\]"]]
    # Not through expr, which would read an id of digits as a number.
    set target [if {$id ne ""} {set id} else {id $k}]
    lassign [outcome [list socall -typedargs -named $::fz::named \
	    $target Three]] code result
    unset -nocomplain ::fz::refvar ::fz::named ::fz::junk
    if {[strict] && $id ne "" && $class in $full
	    && [list $code $result] ne {0 {1 2 3}}} {
	fail "Three answered [list $code $result]"
    }
}

# huge K: a typed argument that is a list of 100,000 shares of one
# 70,000-character element: refused as a list at once, its string (7 GB)
# never made.

proc ::fz::step::huge {k} {
    variable ::fz::words
    set ::fz::big [lrepeat 100000 [dict get $words h]]
    set ::fz::target [id $k]
    # The script names the word by its variable: errorInfo quotes the
    # command as written, and a command evaluated as a list would make
    # that list's whole text for it.
    lassign [outcome {socall -typedargs $::fz::target Echo $::fz::big}] \
	    code result
    unset ::fz::big ::fz::target
    if {$code == 0} {
	fail "a huge list answered as a typed value"
    }
}

# check: the live objects are the model's.

proc ::fz::step::check {} {
    # Inside another step (a trace of a destruction in progress) the
    # model is ahead of the objects.
    if {$::fz::depth == 1} {
	::fz::checkList
    }
}

# exit CODE: ends the process (exit sequences only).

proc ::fz::step::exit {code} {
    ::exit $code
}

proc ::fz::checkList {} {
    variable model
    set live [lsort [solist]]
    set expected [lsort [dict keys $model]]
    if {$live ne $expected} {
	fail "solist is {$live}, the model has {$expected}"
	return 0
    }
    return 1
}

# ::fz::checkAll --
#	After a sequence: the live objects, their commands and counts are the
#	model's, and no object command is left over.

proc ::fz::checkAll {} {
    variable model
    variable slots
    variable current check
    if {![checkList]} {
	return
    }
    set owned {}
    dict for {id info} $model {
	set cmd [dict get $info cmd]
	lappend owned ::$cmd
	if {[info commands ::$cmd] eq ""} {
	    fail "the command $cmd of $id is gone"
	    continue
	}
	set refs [dict get $info refs]
	set up [outcome [list ::$cmd addref]]
	set down [outcome [list ::$cmd releaseref]]
	if {$up ne [list 0 [expr {$refs + 1}]] || $down ne [list 0 $refs]} {
	    fail "the counts of $id are $up and $down, the model has $refs"
	}
    }
    set names [info commands ::fzr*]
    foreach k [array names slots] {
	lappend names {*}[info commands ::$slots($k)]
    }
    foreach name [lsort -unique $names] {
	if {$name ni $owned} {
	    fail "the command $name is left over"
	}
    }
}

# ::fz::reset --
#	Ends a sequence: nothing queued or traced runs any more, every object
#	goes, and the accounts must be back where they were.

proc ::fz::reset {{check 1}} {
    variable quiet 1
    variable model {}
    variable slots
    variable baseline
    variable current reset
    foreach event [after info] {
	after cancel $event
    }
    foreach name {fzi0 fzi1} {
	if {[::interp exists $name]} {
	    ::interp delete $name
	}
    }
    # The running-object table holds its objects until they are revoked.
    foreach cookie $::fz::cookies {
	catch {zsrv::revoke $cookie}
    }
    set ::fz::cookies {}
    catch sodestroyall
    # Firings still queued hold their objects until they are delivered.
    update
    catch sodestroyall
    foreach name [info commands ::fzr*] {
	::rename $name ""
    }
    foreach event [after info] {
	after cancel $event
    }
    if {$check && [solist] ne ""} {
	fail "solist is {[solist]} after sodestroyall"
    }
    # The member cache keeps interfaces beyond their last object: they go
    # before the accounts are compared.
    socache flush
    if {$check && [zsrv::counts] ne $baseline} {
	fail "the accounts are {[zsrv::counts]} after sodestroyall and socache flush, they were {$baseline}"
    }
    array unset slots
    array set slots {}
    set ::fz::tokens {}
    set quiet 0
}

# ::fz::runSteps --
#	Runs a list of steps and the checks; the failures.

proc ::fz::runSteps {steps} {
    variable failures {}
    variable runs 0
    foreach step $steps {
	run $step
	if {[llength $failures]} {
	    break
	}
    }
    if {![llength $failures]} {
	checkAll
    }
    reset
    return $failures
}

#
# Setting up, and the modes.
#

proc ::fz::setup {} {
    variable dir
    variable baseline
    load $::env(ZEMBA_SERVER_LIB) Zembaserver
    load $::env(ZEMBA_LIB) Zemba1
    uplevel #0 [list source [file join $dir servers.tcl]]
    set baseline [zsrv::counts]
}

# ::fz::minimise --
#	The shortest sublist of steps found for which failing says yes:
#	chunks of steps are dropped while the rest still fails, halving the
#	chunk size down to single steps, within a budget of trials.

proc ::fz::minimise {steps failing {budget 400}} {
    set chunk [expr {max(1, [llength $steps] / 2)}]
    while {$chunk >= 1} {
	set i 0
	while {$i < [llength $steps]} {
	    set trial [lreplace $steps $i [expr {$i + $chunk - 1}]]
	    if {[incr budget -1] < 0} {
		return $steps
	    }
	    if {[llength $trial] && [{*}$failing $trial]} {
		set steps $trial
	    } else {
		incr i $chunk
	    }
	}
	if {$chunk == 1} {
	    break
	}
	set chunk [expr {$chunk / 2}]
    }
    return $steps
}

proc ::fz::failsHere {steps} {
    expr {[llength [runSteps $steps]] > 0}
}

# ::fz::report --
#	Prints a failure: its seed, what went wrong and the minimised steps.

proc ::fz::report {seed failures steps} {
    puts "F $seed"
    foreach failure $failures {
	puts "  $failure"
    }
    puts "  minimised steps (tclsh fuzz.tcl -script FILE):"
    foreach step $steps {
	puts "    $step"
    }
    flush stdout
}

# ::fz::exitSequence --
#	Whether a seed's sequence ends by exit from inside calls.

proc ::fz::exitSequence {seed} {
    variable exitEvery
    expr {$seed % $exitEvery == $exitEvery - 1}
}

# ::fz::exitSteps --
#	A seed's exit sequence: its steps, a new object, then the exit from
#	one of exitPlaces, by the seed: inside pumps on two slots that queue
#	each other, a walk's body, an event handler, a delete trace that a
#	release runs, or a delete trace that the exit's own clean-up runs (a
#	second exit).

proc ::fz::exitSteps {seed} {
    set steps [generate $seed]
    set nslots 0
    foreach step $steps {
	if {[lindex $step 0] in {new obj socall attach getobject}} {
	    set nslots [expr {max($nslots, [lindex $step 1] + 1)}]
	}
    }
    set a [expr {max(0, $nslots - 1)}]
    set b $nslots
    lappend steps [list new $b Fz.Plain]
    set places $::fz::exitPlaces
    switch [lindex $places [expr {($seed / $::fz::exitEvery) % [llength $places]}]] {
	pumps {lappend steps [list pump $a Pump [list pump $b Pump {exit 7}]]}
	walk {lappend steps [list walk $b [pick {{} -release}] {exit 7}]}
	handler {lappend steps [list bind $b {exit 7}] [list firepump $b]}
	release {lappend steps [list addref $b] [list trace $b {exit 7}] \
	       [list release $b] [list release $b]}
	again {lappend steps [list trace $b {exit 7}] {exit 7}}
    }
    return $steps
}

# ::fz::runExitChild --
#	Runs an exit sequence in a child process; the failures (the exit code
#	must be 7, and the final accounts all zero).

proc ::fz::runExitChild {seed {keep {}}} {
    variable dir
    set report [file join [tmpdir] fz[pid].exitreport]
    file delete $report
    set ::env(ZRT_EXIT_REPORT) $report
    set command [list [info nameofexecutable] [file join $dir fuzz.tcl] \
	    -exitchild $seed]
    if {$keep ne ""} {
	lappend command -keep $keep
    }
    set code 0
    if {[catch {exec {*}$command 2>@1} output opts]} {
	set ec [dict get $opts -errorcode]
	set code [expr {[lindex $ec 0] eq "CHILDSTATUS" ? [lindex $ec 2]
	    : [lrange $ec 0 2]}]
    }
    unset ::env(ZRT_EXIT_REPORT)
    set failures {}
    if {$code != 7} {
	lappend failures "the exit sequence ended with $code: [string range $output 0 2000]"
    }
    if {[file exists $report]} {
	set fd [open $report]
	set counts [string trim [read $fd]]
	close $fd
	file delete $report
	dict for {key value} $counts {
	    if {$value != 0} {
		lappend failures "after the exit the accounts are {$counts}"
		break
	    }
	}
    } else {
	lappend failures "the exit sequence wrote no final accounts"
    }
    return $failures
}

proc ::fz::failsInExitChild {seed keep} {
    expr {[llength [runExitChild $seed $keep]] > 0}
}

# ::fz::indexes --
#	0 .. n-1, the indexes of a sequence's steps.

proc ::fz::indexes {n} {
    set list {}
    for {set i 0} {$i < $n} {incr i} {
	lappend list $i
    }
    return $list
}

# ::fz::worker --
#	Runs count sequences from seed start on; prints "S SEED" before each
#	(so that the driver knows the seed a crash happened in) and exits 1
#	at the first failure after printing it.

proc ::fz::worker {start count} {
    setup
    for {set seed $start} {$seed < $start + $count} {incr seed} {
	puts "S $seed"
	flush stdout
	if {[exitSequence $seed]} {
	    set failures [runExitChild $seed]
	    if {[llength $failures]} {
		set all [exitSteps $seed]
		set keep [minimise [indexes [llength $all]] \
			[list ::fz::failsInExitChild $seed]]
		report $seed $failures [lmap i $keep {lindex $all $i}]
		exit 1
	    }
	    continue
	}
	set steps [generate $seed]
	set failures [runSteps $steps]
	if {[llength $failures]} {
	    set steps [minimise $steps ::fz::failsHere]
	    report $seed $failures $steps
	    exit 1
	}
    }
    puts "D $count"
    flush stdout
    exit 0
}

# ::fz::exitChild --
#	The child of an exit sequence: runs its steps without checks (the
#	last one exits from inside two calls); exits 7 itself when the exit
#	did not happen inside them.

proc ::fz::exitChild {seed keep} {
    variable inChild 1
    setup
    # Scripts that the exit's clean-up runs (delete traces) run in Tcl's
    # exit handlers, where Tcl panics at the creation of an interpreter;
    # the interp step leaves that alone once an exit has begun.
    rename ::exit ::fz::tclExit
    proc ::exit {args} {
	set ::fz::exiting 1
	tailcall ::fz::tclExit {*}$args
    }
    set steps [exitSteps $seed]
    if {$keep ne ""} {
	set steps [lmap i $keep {lindex $steps $i}]
    }
    foreach step $steps {
	run $step
    }
    update
    exit 7
}

# ::fz::crashes --
#	Whether the steps given (of a seed's sequence) end the process badly
#	when replayed in a child.

proc ::fz::crashes {seed keep} {
    variable dir
    set code [catch {exec [info nameofexecutable] [file join $dir fuzz.tcl] \
	    -replay $seed -keep $keep >/dev/null 2>/dev/null}]
    return $code
}

# ::fz::driver --
#	Runs count sequences from start in jobs workers; prints the figures.

proc ::fz::driver {start count jobs quietly} {
    variable dir
    variable length
    set began [clock milliseconds]
    set per [expr {($count + $jobs - 1) / $jobs}]
    set ::fz::running 0
    set ::fz::stats [dict create sequences 0 crashes 0 failures 0 \
	    sanitizer 0 leaks 0]
    set ::fz::reports {}
    for {set j 0} {$j < $jobs} {incr j} {
	set from [expr {$start + $j * $per}]
	set n [expr {min($per, $start + $count - $from)}]
	if {$n > 0} {
	    spawn $from $n
	}
    }
    while {$::fz::running > 0} {
	vwait ::fz::running
    }
    set seconds [expr {([clock milliseconds] - $began) / 1000.0}]
    dict with ::fz::stats {
	puts [format "sequences %d  crashes %d  check failures %d  sanitizer reports %d  leaks %d  time %.1f s" \
	    $sequences $crashes $failures $sanitizer $leaks $seconds]
    }
    foreach report $::fz::reports {
	puts $report
    }
    exit [expr {[llength $::fz::reports] > 0}]
}

proc ::fz::spawn {from n} {
    variable dir
    variable length
    set errFile [file join [tmpdir] fz[pid].$from.err]
    set chan [open [list | [info nameofexecutable] [file join $dir fuzz.tcl] \
	    -worker -start $from -count $n -length $length 2> $errFile] r]
    fconfigure $chan -buffering line
    incr ::fz::running
    set ::fz::worker($chan) [dict create from $from n $n last {} \
	    err $errFile out {}]
    fileevent $chan readable [list ::fz::workerOutput $chan]
}

# ::fz::summary --
#	The head of what a dead worker wrote on its standard error: a
#	sanitizer's report without its shadow-byte dump.

proc ::fz::summary {text} {
    set lines {}
    foreach line [split $text \n] {
	if {[string match "Shadow bytes*" $line] || [llength $lines] >= 40} {
	    break
	}
	lappend lines $line
    }
    join $lines \n
}

proc ::fz::tmpdir {} {
    if {[info exists ::env(TMPDIR)]} {
	return $::env(TMPDIR)
    }
    return /tmp
}

proc ::fz::workerOutput {chan} {
    set info $::fz::worker($chan)
    if {[gets $chan line] >= 0} {
	switch -- [lindex [split $line] 0] {
	    S {
		if {[dict get $info last] ne ""} {
		    dict incr ::fz::stats sequences
		}
		dict set info last [lindex [split $line] 1]
	    }
	    D {
		dict incr ::fz::stats sequences
		dict set info last {}
	    }
	    default {
		dict append info out $line\n
	    }
	}
	set ::fz::worker($chan) $info
	return
    }
    if {![eof $chan]} {
	return
    }
    fconfigure $chan -blocking 1
    set status [catch {close $chan} message]
    unset ::fz::worker($chan)
    set last [dict get $info last]
    set errFile [dict get $info err]
    set errText ""
    if {[file exists $errFile]} {
	set fd [open $errFile]
	set errText [read $fd]
	close $fd
	file delete $errFile
    }
    if {[regexp {AddressSanitizer|runtime error:|LeakSanitizer} $errText]} {
		dict incr ::fz::stats sanitizer
    }
    if {$status && $last eq ""} {
	lappend ::fz::reports "a worker failed before its first sequence: $message\n[summary $errText]"
    }
    if {$status && $last ne ""} {
	set out [dict get $info out]
	dict incr ::fz::stats sequences
	if {[string match "F *" $out]} {
	    dict incr ::fz::stats failures
	    if {[string match "*accounts*" $out]} {
		dict incr ::fz::stats leaks
	    }
	    lappend ::fz::reports "$out[summary $errText]"
	} else {
	    # The worker died inside the sequence of seed $last.
	    dict incr ::fz::stats crashes
	    set steps [generate $last]
	    if {![exitSequence $last]} {
		# Each trial is a process of its own: fewer of them.
		set keep [indexes [llength $steps]]
		if {[llength $::fz::reports] < $::fz::maxReports} {
		    set keep [minimise $keep [list ::fz::crashes $last] 60]
		}
		set steps [lmap i $keep {lindex $steps $i}]
	    }
	    set text "F $last: the process died\n[summary $errText]\n  minimised steps (tclsh fuzz.tcl -script FILE):\n"
	    foreach step $steps {
		append text "    $step\n"
	    }
	    lappend ::fz::reports $text
	}
	# Go on after the seed that failed, until enough failures are known.
	set end [expr {[dict get $info from] + [dict get $info n]}]
	if {$last + 1 < $end && [llength $::fz::reports] < $::fz::maxReports} {
	    spawn [expr {$last + 1}] [expr {$end - $last - 1}]
	}
    }
    incr ::fz::running -1
}

# The command line.

if {[info exists ::fz::library]} {
    return
}
set options [dict create -count 1000 -start 0 -jobs 1 -length 14 -keep {}]
set mode driver
set quietly 0
for {set i 0} {$i < $argc} {incr i} {
    set option [lindex $argv $i]
    switch -- $option {
	-worker {set mode worker}
	-quiet {set quietly 1}
	-replay {set mode replay; dict set options -seed [lindex $argv [incr i]]}
	-exitchild {set mode exitchild; dict set options -seed [lindex $argv [incr i]]}
	-script {set mode script; dict set options -file [lindex $argv [incr i]]}
	-count - -start - -jobs - -length - -keep {
	    dict set options $option [lindex $argv [incr i]]
	}
	default {
	    puts stderr "usage: tclsh fuzz.tcl ?-count N? ?-start SEED? ?-jobs J? ?-length L? | -worker ... | -replay SEED ?-keep I? | -script FILE"
	    exit 2
	}
    }
}
set ::fz::length [dict get $options -length]
switch $mode {
    driver {
	::fz::driver [dict get $options -start] [dict get $options -count] \
	    [dict get $options -jobs] $quietly
    }
    worker {
	::fz::worker [dict get $options -start] [dict get $options -count]
    }
    exitchild {
	::fz::exitChild [dict get $options -seed] [dict get $options -keep]
    }
    replay - script {
	::fz::setup
	if {$mode eq "replay"} {
	    set steps [::fz::generate [dict get $options -seed]]
	    set keep [dict get $options -keep]
	    if {$keep ne ""} {
		set steps [lmap i $keep {lindex $steps $i}]
	    }
	} else {
	    set fd [open [dict get $options -file]]
	    set steps [split [string trim [read $fd]] \n]
	    close $fd
	    set steps [lmap step $steps {string trim $step}]
	}
	set failures [::fz::runSteps $steps]
	foreach failure $failures {
	    puts $failure
	}
	exit [expr {[llength $failures] > 0}]
    }
}

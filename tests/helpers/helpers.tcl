# helpers.tcl --
#
#	The helpers that every script-level suite shares: the Linux suite
#	(tests/tcl), the conformance tests on both flavours and the Windows
#	suite under Wine's tclsh. Each suite's common.tcl sources this file
#	after its own set-up; nothing here loads a library or declares a
#	server. Helpers that read the runtime's accounts or an object's call
#	log (zsrv::...) serve the flavour that has the server package only.
#
#	The fuzzer (tests/fuzz) sources it too, for outcome. Non-ASCII text is
#	written with \u escapes: Tcl for Windows reads scripts in the system
#	encoding (cp1252 under Wine), not UTF-8.

namespace eval ::zembatest {
    variable helpersDir [file dirname [file normalize [info script]]]
}

# The width of this interpreter's pointers, which the width of an object's
# id follows: eight hexadecimal digits for 32 bits, up to sixteen for 64.
if {[namespace exists ::tcltest]} {
    ::tcltest::testConstraint pointer32 \
	[expr {$::tcl_platform(pointerSize) == 4}]
    ::tcltest::testConstraint pointer64 \
	[expr {$::tcl_platform(pointerSize) == 8}]
}

# ::zembatest::outcome --
#	Runs script in the caller's frame: {code result}, where code is what
#	catch gives. For a sequence of calls whose results belong together;
#	a single failure is better tested with -returnCodes error.

proc ::zembatest::outcome {script} {
    set code [catch {uplevel 1 $script} result]
    return [list $code $result]
}

# ::zembatest::failure --
#	Runs script, which must fail, in the caller's frame: {message
#	errorCode}. A script that succeeds is an error of the test itself.

proc ::zembatest::failure {script} {
    if {![catch {uplevel 1 $script} msg opts]} {
	return -code error "no error: $msg"
    }
    return [list $msg [dict get $opts -errorcode]]
}

# ::zembatest::idsAs --
#	Runs script in the caller's frame and ends as it ended (the same
#	code), with every text of map replaced by its word in the result and
#	in errorCode (map as for string map, e.g. [list $o ID]): a message
#	that holds an object id is then compared as exact text.

proc ::zembatest::idsAs {map script} {
    set code [catch {uplevel 1 $script} result opts]
    set result [string map $map $result]
    if {$code == 1} {
	dict set opts -errorcode [string map $map [dict get $opts -errorcode]]
	dict unset opts -errorinfo
    }
    dict set opts -code $code
    dict unset opts -level
    return -options $opts $result
}

# ::zembatest::listed --
#	The live script objects as solist gives them, newest first, by the
#	names that the dict names gives their ids (an id it does not name
#	stands for itself); an error when solist lacks its trailing blank.

proc ::zembatest::listed {{names {}}} {
    set ids [solist]
    if {$ids ne "" && [string index $ids end] ne " "} {
	return -code error "solist without its trailing blank: \"$ids\""
    }
    lmap id $ids {
	expr {[dict exists $names $id] ? [dict get $names $id] : $id}
    }
}

# ::zembatest::references --
#	All references the runtime's objects hold in all.

proc ::zembatest::references {} {
    return [dict get [zsrv::counts] references]
}

# ::zembatest::accounts --
#	The runtime's accounts once the member cache has let go of the
#	interfaces it keeps beyond their last object (socache flush): what a
#	script that gave back its objects finds where it was before.

proc ::zembatest::accounts {} {
    socache flush
    return [zsrv::counts]
}

# ::zembatest::countsChange --
#	Runs script in the caller's frame and returns the runtime's accounts
#	(as accounts gives them) that differ afterwards, each with its change
#	(empty when none does).

proc ::zembatest::countsChange {script} {
    set before [::zembatest::accounts]
    uplevel 1 $script
    set change {}
    dict for {key value} [::zembatest::accounts] {
	set delta [expr {$value - [dict get $before $key]}]
	if {$delta != 0} {
	    lappend change $key $delta
	}
    }
    return $change
}

# ::zembatest::calls --
#	The calls the object id received since its log was last cleared,
#	oldest first, each as its method; an Invoke is followed by the values
#	of the log's keys given (memid, flags, args, named ...).

proc ::zembatest::calls {id args} {
    lmap call [zsrv::log $id] {
	set method [dict get $call method]
	if {$method eq "Invoke" && [llength $args]} {
	    set row [list $method]
	    foreach key $args {
		lappend row [dict get $call $key]
	    }
	    set row
	} else {
	    set method
	}
    }
}

# ::zembatest::invokes --
#	The Invoke entries of an object's call log, oldest first, each
#	reduced to the values of the keys given.

proc ::zembatest::invokes {id args} {
    set out {}
    foreach entry [zsrv::log $id] {
	if {[dict get $entry method] eq "Invoke"} {
	    set row {}
	    foreach key $args {
		lappend row [dict get $entry $key]
	    }
	    lappend out $row
	}
    }
    return $out
}

# ::zembatest::methodsCalled --
#	The methods named in an object's call log, oldest first, without the
#	reference counting (AddRef, Release, QueryInterface).

proc ::zembatest::methodsCalled {id} {
    set out {}
    foreach entry [zsrv::log $id] {
	set m [dict get $entry method]
	if {$m ni {AddRef Release QueryInterface}} {
	    lappend out $m
	}
    }
    return $out
}

# ::zembatest::underWine --
#	1 when this is Tcl for Windows running under Wine.

proc ::zembatest::underWine {} {
    if {$::tcl_platform(platform) ne "windows"} {
	return 0
    }
    if {[catch {package require registry}]} {
	return 0
    }
    return [expr {![catch {registry keys {HKEY_CURRENT_USER\Software\Wine}}]}]
}

if {$::tcl_platform(platform) eq "windows"} {
    # ::zembatest::leftovers --
    #	Destroys every script object, then asks the test local server how
    #	many of its objects are still alive; returns {} when none is.

    proc ::zembatest::leftovers {} {
	sodestroyall
	set live [::zembatest::liveObjects]
	if {$live != 0} {
	    return [list serverObjects $live]
	}
	return {}
    }

    # ::zembatest::liveObjects --
    #	How many objects the test local server holds alive now.

    proc ::zembatest::liveObjects {} {
	set monitor [socreate Zemba.Monitor]
	set live [$monitor get LiveObjects]
	sodestroy $monitor
	return $live
    }
} else {
    # ::zembatest::leftovers --
    #	Destroys every script object, empties the member cache of the
    #	interfaces kept beyond their last object and forgets every declared
    #	server, then returns the runtime's accounts that are not back at
    #	zero (empty when nothing leaked).

    proc ::zembatest::leftovers {} {
	sodestroyall
	socache flush
	zsrv::reset
	set bad {}
	dict for {key value} [zsrv::counts] {
	    if {$key ne "initDepth" && $value != 0} {
		lappend bad $key $value
	    }
	}
	return $bad
    }

    # ::zembatest::liveObjects --
    #	How many of the runtime's objects are alive now (type information
    #	included, so only differences mean something), once the member
    #	cache has let go of the interfaces it keeps beyond their last
    #	object.

    proc ::zembatest::liveObjects {} {
	return [dict get [::zembatest::accounts] objects]
    }
}

# ::zembatest::listings --
#	Everything an object's listing sub-commands give, as one dict:
#	properties, methods, member (by every property and method name),
#	constantgrps (sorted; their order is the table's), and for each group
#	its constants and each constant's value. Two objects that list alike
#	give equal dicts.

proc ::zembatest::listings {obj} {
    set out [dict create properties [$obj properties] methods [$obj methods]]
    set names {}
    foreach item [concat [$obj properties] [$obj methods]] {
	lappend names [lindex $item 0]
    }
    dict set out member {}
    foreach name [lsort -unique $names] {
	dict set out member $name [$obj member $name]
    }
    set groups [lsort [$obj constantgrps]]
    dict set out constantgrps $groups
    dict set out constants {}
    dict set out constant {}
    foreach group $groups {
	set constants [$obj constants $group]
	dict set out constants $group $constants
	foreach item $constants {
	    set name [lindex $item 0]
	    dict set out constant $group $name [$obj constant $group $name]
	}
    }
    return $out
}

# ::zembatest::mockFixture --
#	The part of a library's description that a mock of one of its
#	classes needs: the library's attributes, every enumeration (an object
#	lists them all), the coclass and its default dispatch interface.

proc ::zembatest::mockFixture {description coclass} {
    set class [dict get $description coclasses $coclass]
    foreach item [dict get $class interfaces] {
	if {[dict get $item flags] eq "default"} {
	    set iface [dict get $item name]
	}
    }
    dict set description interfaces \
	[dict create $iface [dict get $description interfaces $iface]]
    dict set description coclasses [dict create $coclass $class]
    dict set description others {}
    return $description
}

# ::zembatest::formatDescription --
#	A description written one attribute, type, member or constant a line,
#	so that a committed fixture reads and compares line by line; the text
#	is the same dict.

proc ::zembatest::formatDescription {description} {
    set out ""
    dict for {key value} $description {
	if {$key ni {enums interfaces coclasses others}} {
	    append out [list $key $value] "\n"
	    continue
	}
	append out [list $key] " \{\n"
	dict for {name type} $value {
	    append out "    " [list $name] " \{\n"
	    dict for {k v} $type {
		if {$k in {constants members interfaces}} {
		    append out "        " [list $k] " \{\n"
		    foreach item $v {
			append out "            " [list $item] "\n"
		    }
		    append out "        \}\n"
		} else {
		    append out "        " [list $k $v] "\n"
		}
	    }
	    append out "    \}\n"
	}
	append out "\}\n"
    }
    return $out
}

# ::zembatest::formatListings --
#	What ::zembatest::listings gives, written one property, method,
#	member or group a line for a committed fixture; the text is the same
#	dict.

proc ::zembatest::formatListings {listings} {
    set out ""
    dict for {key value} $listings {
	if {$key eq "constantgrps"} {
	    append out [list $key $value] "\n"
	    continue
	}
	append out [list $key] " \{\n"
	if {$key in {properties methods}} {
	    foreach item $value {
		append out "    " [list $item] "\n"
	    }
	} else {
	    dict for {name item} $value {
		append out "    " [list $name $item] "\n"
	    }
	}
	append out "\}\n"
    }
    return $out
}

# ::zembatest::readFixture --
#	The text of a committed fixture of tests/fixtures (UTF-8).

proc ::zembatest::readFixture {name} {
    variable helpersDir
    set in [open [file join $helpersDir .. fixtures $name]]
    fconfigure $in -encoding utf-8
    set text [read $in]
    close $in
    return $text
}

# ::zembatest::child --
#	Runs script in a new tclsh of this installation that has first set
#	itself up as the test files do (the libraries loaded: both on Linux,
#	the extension on Windows); returns {exitcode stdout stderr}, without
#	carriage returns. The script goes by file name: Tcl for Windows reads
#	no script from a pipe. Options:
#	    -bare	the child loads nothing itself: the script loads what
#			it needs from $env(ZEMBA_LIB) and $env(ZEMBA_SERVER_LIB)
#	    -report VAR	the runtime's final counts, written as the process
#			ends (after Tcl's exit handlers), go to the caller's
#			variable VAR as a dict (empty when none were written)

proc ::zembatest::child {script args} {
    variable helpersDir
    set bare 0
    set reportVar ""
    while {[llength $args]} {
	set args [lassign $args option]
	switch -- $option {
	    -bare {set bare 1}
	    -report {set args [lassign $args reportVar]}
	    default {return -code error "unknown option \"$option\""}
	}
    }
    if {$bare} {
	set prologue ""
    } else {
	set suite [expr {$::tcl_platform(platform) eq "windows"
		? "conformance" : "tcl"}]
	set prologue [list source [file join $helpersDir .. $suite common.tcl]]
    }
    # CTest runs test files in parallel in one folder: names of this
    # process's own.
    set stem zembachild[pid]
    set f [::tcltest::makeFile "$prologue\n$script\n" $stem.tcl]
    set code 0
    set outFile [::tcltest::makeFile {} $stem.out]
    set errFile [::tcltest::makeFile {} $stem.err]
    set reportFile [::tcltest::makeFile {} $stem.report]
    file delete $reportFile
    if {$reportVar ne ""} {
	set ::env(ZRT_EXIT_REPORT) $reportFile
    }
    try {
	if {[catch {exec [info nameofexecutable] $f >$outFile 2>$errFile} \
		msg opts]} {
	    set ec [dict get $opts -errorcode]
	    if {[lindex $ec 0] eq "CHILDSTATUS"} {
		set code [lindex $ec 2]
	    } else {
		# Killed by a signal, or not started: say so in the code.
		set code [list [lindex $ec 0] [lindex $ec 2]]
	    }
	}
    } finally {
	unset -nocomplain ::env(ZRT_EXIT_REPORT)
    }
    # Standard output as exec would return it: one trailing newline off.
    set fd [open $outFile]
    set out [read $fd]
    close $fd
    regsub {\n$} $out {} out
    set fd [open $errFile]
    set err [read $fd]
    close $fd
    set out [string map [list \r {}] $out]
    set err [string map [list \r {}] $err]
    if {$reportVar ne ""} {
	upvar 1 $reportVar report
	set report {}
	if {[file exists $reportFile]} {
	    set fd [open $reportFile]
	    set report [string trim [read $fd]]
	    close $fd
	}
    }
    foreach name {tcl out err report} {
	::tcltest::removeFile $stem.$name
    }
    return [list $code $out $err]
}

# ::zembatest::threadsAvailable --
#	1 when Tcl's Thread package loads here: the constraint of the tests
#	that use several threads.

proc ::zembatest::threadsAvailable {} {
    return [expr {![catch {package require Thread}]}]
}

# ::zembatest::worker --
#	A new thread of Tcl's Thread package whose interpreter has loaded the
#	libraries named (server: the server package, from ZEMBA_SERVER_LIB;
#	extension: the extension, from ZEMBA_LIB), in that order; returns the
#	thread's id. The caller ends it with ::zembatest::endWorker.

proc ::zembatest::worker {{libraries {server extension}}} {
    set id [thread::create -joinable]
    foreach library $libraries {
	set load [dict get {
	    server {load $::env(ZEMBA_SERVER_LIB) Zembaserver}
	    extension {load $::env(ZEMBA_LIB) Zemba1}
	} $library]
	thread::send $id [list apply [list {} $load]]
    }
    return $id
}

# ::zembatest::sendServing --
#	Runs script in the thread id at global level and ends as it ended
#	(its result, or its error with its errorCode), while this thread
#	serves its events: a synchronous thread::send would block them, and a
#	thread whose objects the other one calls must serve its events for
#	the calls to run. Waits at most 20 seconds.

proc ::zembatest::sendServing {id script} {
    variable sendSerial
    set key [incr sendSerial]
    thread::send -async $id [list apply {{script} {
	set code [catch {uplevel #0 $script} result opts]
	list $code $result [expr {$code == 1 ? [dict get $opts -errorcode]
		: {}}]
    }} $script] ::zembatest::sent($key)
    set timer [after 20000 [list set ::zembatest::sent($key) \
	    {1 "no answer from $id" NONE}]]
    vwait ::zembatest::sent($key)
    after cancel $timer
    lassign $::zembatest::sent($key) code result errorCode
    unset ::zembatest::sent($key)
    if {$code == 1} {
	return -code error -errorcode $errorCode $result
    }
    return $result
}

# ::zembatest::endWorker --
#	Ends a thread of ::zembatest::worker and waits until it has gone, its
#	exit handlers run, serving this thread's events meanwhile: the
#	worker's teardown may still call objects of this thread's, so the
#	join is left to a thread of its own. Returns the worker's exit code.

proc ::zembatest::endWorker {id} {
    set joiner [thread::create]
    thread::release $id
    thread::send -async $joiner [list thread::join $id] ::zembatest::joined
    set timer [after 20000 {set ::zembatest::joined "not joined"}]
    vwait ::zembatest::joined
    after cancel $timer
    thread::release $joiner
    return $::zembatest::joined
}

# common.tcl --
#
#	Sourced by every test file: loads the server package and the extension
#	by the paths the build hands over, sets the constraint that needs both,
#	and gives the helpers that the test files share.

package require tcltest 2.5
namespace import -force ::tcltest::*

if {![info exists ::zembaLoaded]} {
    set ::zembaLoaded 0
    if {[info exists ::env(ZEMBA_SERVER_LIB)] && [info exists ::env(ZEMBA_LIB)]} {
	# The server package first: it uses the runtime without initialising
	# it, so the extension's start-up is the thread's first.
	if {![catch {load $::env(ZEMBA_SERVER_LIB) Zembaserver} msg] &&
		![catch {load $::env(ZEMBA_LIB) Zemba1} msg]} {
	    set ::zembaLoaded 1
	} else {
	    puts stderr "cannot load the libraries under test: $msg"
	}
    }
}
testConstraint zemba $::zembaLoaded

namespace eval ::zembatest {
    variable dir [file dirname [file normalize [info script]]]
}

# ::zembatest::leftovers --
#	Destroys every script object and every declared server, then returns
#	the runtime's accounts that are not back at zero (empty when nothing
#	leaked).

proc ::zembatest::leftovers {} {
    sodestroyall
    zsrv::reset
    set bad {}
    dict for {key value} [zsrv::counts] {
	if {$key ne "initDepth" && $value != 0} {
	    lappend bad $key $value
	}
    }
    return $bad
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

# ::zembatest::child --
#	Runs script in a child tclsh that has loaded both libraries as the
#	test files do; returns {exitcode stdout stderr}. Options:
#	    -bare	the child loads nothing itself: the script loads what
#			it needs from $env(ZEMBA_LIB) and $env(ZEMBA_SERVER_LIB)
#	    -report VAR	the runtime's final counts, written as the process
#			ends (after Tcl's exit handlers), go to the caller's
#			variable VAR as a dict (empty when none were written)

proc ::zembatest::child {script args} {
    variable dir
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
	set prologue [list source [file join $dir common.tcl]]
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

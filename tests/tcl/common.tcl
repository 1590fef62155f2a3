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

# ::zembatest::child --
#	Runs script in a child tclsh that has loaded both libraries as the
#	test files do; returns {exitcode stdout stderr}.

proc ::zembatest::child {script} {
    variable dir
    set prologue [list source [file join $dir common.tcl]]
    set f [::tcltest::makeFile "$prologue\n$script\n" zembachild.tcl]
    set code 0
    set errFile [::tcltest::makeFile {} zembachild.err]
    if {[catch {exec [info nameofexecutable] $f 2>$errFile} out opts]} {
	set ec [dict get $opts -errorcode]
	set code [expr {[lindex $ec 0] eq "CHILDSTATUS" ? [lindex $ec 2] : 1}]
    }
    set fd [open $errFile]
    set err [read $fd]
    close $fd
    ::tcltest::removeFile zembachild.tcl
    ::tcltest::removeFile zembachild.err
    return [list $code $out $err]
}

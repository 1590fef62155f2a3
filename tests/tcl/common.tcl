# common.tcl --
#
#	Sourced by every test file: loads the server package and the extension
#	by the paths the build hands over, sets the constraint that needs both,
#	and sources the helpers that every suite shares (tests/helpers).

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

source [file join [file dirname [file normalize [info script]]] .. helpers \
    helpers.tcl]

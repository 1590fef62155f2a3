# all.tcl --
#
#	Runs the script-level tests: all *.test files in this folder, or those
#	that -file names. Exits with status 1 when any test failed, so that
#	CTest and CI see the failure (tcltest alone exits 0).
#
#	The environment names the libraries under test: ZEMBA_LIB (the
#	extension) and ZEMBA_SERVER_LIB (the server package). The build sets
#	both when CTest runs a file.

package require Tcl 8.6
package require tcltest 2.5

set ::zembaFailed 0
proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    if {$numTests(Failed) > 0} {
	set ::zembaFailed 1
    }
}

::tcltest::configure -testdir [file dirname [file normalize [info script]]] \
    -singleproc 1
eval ::tcltest::configure $argv
::tcltest::runAllTests
exit $::zembaFailed

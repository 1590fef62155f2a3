# all.tcl --
#
#	Runs the script-level tests: all *.test files in this folder, or those
#	that -file names. Exits with status 1 when anything went wrong, so that
#	CTest and CI see it (tcltest alone exits 0): a failed test, a test file
#	that raised an error outside its tests, no test run at all, or tests
#	skipped because the libraries under test could not be loaded although
#	the environment names them, or runtime accounts not back at zero once
#	a file's tests are done.
#
#	The environment names the libraries under test: ZEMBA_LIB (the
#	extension) and ZEMBA_SERVER_LIB (the server package). The build sets
#	both when CTest runs a file.

package require Tcl 8.6-
package require tcltest 2.5

set ::zembaFailed 0
set ::zembaTestsRun 0
proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    variable skippedBecause
    if {$numTests(Failed) > 0} {
	set ::zembaFailed 1
    }
    # Every file gives back all it took: once its tests are done, every
    # account of the runtime is back at zero (common.tcl's leftovers).
    if {[info exists ::zembaLoaded] && $::zembaLoaded
	    && [llength [info commands ::zembatest::leftovers]]
	    && [llength [info commands ::zsrv::counts]]} {
	set bad [::zembatest::leftovers]
	if {[llength $bad]} {
	    puts [::tcltest::outputChannel] \
		"[file tail [info script]]: left behind: $bad"
	    set ::zembaFailed 1
	}
    }
    incr ::zembaTestsRun $numTests(Total)
    if {[info exists ::env(ZEMBA_LIB)] && [info exists ::env(ZEMBA_SERVER_LIB)]
	    && [info exists skippedBecause(zemba)]
	    && $skippedBecause(zemba) > 0} {
	puts [::tcltest::outputChannel] \
	    "tests skipped: the libraries under test did not load"
	set ::zembaFailed 1
    }
}

::tcltest::configure -testdir [file dirname [file normalize [info script]]] \
    -singleproc 1
::tcltest::configure {*}$argv
if {[::tcltest::runAllTests]} {
    set ::zembaFailed 1
}
if {$::zembaTestsRun == 0} {
    puts [::tcltest::outputChannel] "no test ran"
    set ::zembaFailed 1
}
exit $::zembaFailed

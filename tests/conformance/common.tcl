# common.tcl --
#
#	Sourced by the conformance tests, which run unchanged on both flavours:
#
#	- on Windows against the test local server of tests/windows, registered
#	  in the Wine prefix (or on the machine) before the run: only the
#	  extension is loaded, from ZEMBA_LIB;
#	- elsewhere against the same classes declared with the server package
#	  for the project's runtime: tests/tcl/common.tcl loads both libraries,
#	  and servers.tcl declares them.
#
#	Either way the shared helpers (tests/helpers) are sourced, whose
#	::zembatest::leftovers reports what the run left alive, and the
#	constraint zemba says whether the libraries are there.
#
#	Non-ASCII text is written with \u escapes: Tcl for Windows reads
#	scripts in the system encoding (cp1252 under Wine), not UTF-8.

package require tcltest 2.5
namespace import -force ::tcltest::*

namespace eval ::zembatest {
    variable confdir [file dirname [file normalize [info script]]]
}

if {$::tcl_platform(platform) eq "windows"} {
    if {![info exists ::zembaLoaded]} {
	set ::zembaLoaded 0
	if {[info exists ::env(ZEMBA_LIB)]} {
	    # A library that the environment names but that does not load is
	    # a failure of the run, not a reason to skip its tests.
	    load $::env(ZEMBA_LIB) Zemba1
	    set ::zembaLoaded 1
	}
    }
    testConstraint zemba $::zembaLoaded
    source [file join $::zembatest::confdir .. helpers helpers.tcl]
} else {
    source [file join $::zembatest::confdir .. tcl common.tcl]
    if {$::zembaLoaded} {
	source [file join $::zembatest::confdir servers.tcl]
    }
}

# Wine's marshalling of IDispatch::Invoke hands the server's
# pfnDeferredFillIn pointer to the client instead of running it in the
# server before the reply, so a deferred exception cannot cross processes
# there (the client would call an address of another process). Windows
# itself runs the fill-in in the server before it replies. The project's
# runtime keeps its local servers in the calling process, where the caller
# runs the fill-in itself.

testConstraint deferredFillInCrossesProcesses [expr {![::zembatest::underWine]}]
# The test local server of Windows runs in a process of its own, so its type
# information reaches the extension through the platform's marshalling.
testConstraint typeInfoInProcess [expr {$::tcl_platform(platform) ne "windows"}]
testConstraint typeInfoInOtherProcess [expr {![testConstraint typeInfoInProcess]}]
# Wine coerces a float or an "&H" text beyond the date range (before 1 Jan
# 100 or after 31 Dec 9999) to a date it then cannot write as text; the
# date type holds no such day, and the runtime refuses the value instead.
testConstraint datesOutOfRangeRefused [expr {![::zembatest::underWine]}]
# Wine overflows on a text of a number next to the largest double
# (1.797693134862315E+308, which rounds to it) that is in range.
testConstraint doubleMaxFromText [expr {![::zembatest::underWine]}]
# Wine overflows on "&H" and "&O" texts with the 32nd bit set or of more
# than 32 bits for real, currency, boolean and date targets (but a real
# from &H80000000, which it reads as -2147483648), though it reads
# &HFFFFFFFF as -1 for an integer: the runtime reads them as numbers for
# every target.
testConstraint radixTextsAsNumbers [expr {![::zembatest::underWine]}]
# Wine reads a currency text through a double, so "0.00015" (a double just
# below it) becomes 0.0001; the runtime reads the decimal text exactly and
# rounds its half to even, 0.0002.
testConstraint currencyTextHalfToEven [expr {![::zembatest::underWine]}]
# The platform words its messages (FormatMessage) in the user's language:
# in a prefix whose user locale is not English (ZEMBA_TEST_LOCALE, the
# locale of a run), Wine's texts are German or French. The runtime's are
# English in every locale.
testConstraint englishMessages [expr {![::zembatest::underWine]
    || ![info exists ::env(ZEMBA_TEST_LOCALE)]
    || $::env(ZEMBA_TEST_LOCALE) eq "409"}]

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
#	Either way ::zembatest::leftovers reports what the run left alive, and
#	the constraint zemba says whether the libraries are there.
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

    # ::zembatest::leftovers --
    #	Destroys every script object, then asks the server how many of its
    #	objects are still alive; returns {} when none is.

    proc ::zembatest::leftovers {} {
	sodestroyall
	set live [::zembatest::liveObjects]
	if {$live != 0} {
	    return [list serverObjects $live]
	}
	return {}
    }

    # ::zembatest::liveObjects --
    #	How many objects the server holds alive now.

    proc ::zembatest::liveObjects {} {
	set monitor [socreate Zemba.Monitor]
	set live [$monitor get LiveObjects]
	sodestroy $monitor
	return $live
    }
} else {
    source [file join $::zembatest::confdir .. tcl common.tcl]
    if {$::zembaLoaded} {
	source [file join $::zembatest::confdir servers.tcl]
    }

    # ::zembatest::liveObjects --
    #	How many of the runtime's objects are alive now (type information
    #	included, so only differences mean something).

    proc ::zembatest::liveObjects {} {
	return [dict get [zsrv::counts] objects]
    }
}

# Wine's marshalling of IDispatch::Invoke hands the server's
# pfnDeferredFillIn pointer to the client instead of running it in the
# server before the reply, so a deferred exception cannot cross processes
# there (the client would call an address of another process). Windows
# itself runs the fill-in in the server before it replies. The project's
# runtime keeps its local servers in the calling process, where the caller
# runs the fill-in itself.

proc ::zembatest::underWine {} {
    if {$::tcl_platform(platform) ne "windows"} {
	return 0
    }
    if {[catch {package require registry}]} {
	return 0
    }
    return [expr {![catch {registry keys {HKEY_CURRENT_USER\Software\Wine}}]}]
}
testConstraint deferredFillInCrossesProcesses [expr {![::zembatest::underWine]}]
# The test local server of Windows runs in a process of its own, so its type
# information reaches the extension through the platform's marshalling.
testConstraint typeInfoInProcess [expr {$::tcl_platform(platform) ne "windows"}]
testConstraint typeInfoInOtherProcess [expr {![testConstraint typeInfoInProcess]}]
testConstraint pointer32 [expr {$::tcl_platform(pointerSize) == 4}]
# Wine coerces a float or an "&H" text beyond the date range (before 1 Jan
# 100 or after 31 Dec 9999) to a date it then cannot write as text; the
# date type holds no such day, and the runtime refuses the value instead.
testConstraint datesOutOfRangeRefused [expr {![::zembatest::underWine]}]
# Wine overflows on a text of a number next to the largest double
# (1.797693134862315E+308, which rounds to it) that is in range.
testConstraint doubleMaxFromText [expr {![::zembatest::underWine]}]
# Wine overflows on "&H" and "&O" texts with the 32nd bit set (but
# &H80000000, which it reads as -2147483648) or of more than 32 bits for
# real, currency, boolean and date targets, though it reads &HFFFFFFFF as
# -1 for an integer: the runtime reads them as numbers for every target.
testConstraint radixTextsAsNumbers [expr {![::zembatest::underWine]}]
# Wine reads a currency text through a double, so "0.00015" (a double just
# below it) becomes 0.0001; the runtime reads the decimal text exactly and
# rounds its half to even, 0.0002.
testConstraint currencyTextHalfToEven [expr {![::zembatest::underWine]}]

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
    variable confdir
    set in [open [file join $confdir .. fixtures $name]]
    fconfigure $in -encoding utf-8
    set text [read $in]
    close $in
    return $text
}

# servers.tcl --
#
#	The conformance classes for the project's runtime, declared with the
#	server package: the same ProgIDs, type library, members, DISPIDs and
#	behaviour as the Windows test local server (tests/windows/zembatest.idl
#	and TestServer.cpp). Keep the two in step.

namespace eval ::zembatest {}

# ::zembatest::declareServers --
#	Declares the library and registers the classes (again, after a
#	zsrv::reset).

proc ::zembatest::declareServers {} {
    zsrv::library ZembaConformance {
	enum ZcColor {
	    const zcRed -value 1
	    const zcGreen -value 2
	    const zcBlue -value 4
	}
	enum ZcSize {
	    const zsSmall -value -1
	    const zsLarge -value 100000
	}
	dispatch DZcWidget {
	    method Add -memid 6 -returns I4 -params {{a I4} {b I4}} -body {
		result [list I4 [expr {[lindex $args 0 1] + [lindex $args 1 1]}]]
	    }
	    method Greet -memid 7 -returns BSTR -params {{who BSTR} {salutation VARIANT}} -optional 1 -body {
		lassign $args who salutation
		set text Hello
		if {[lindex $salutation 0] ne "ERROR"} {
		    set text [lindex $salutation 1]
		}
		result [list BSTR "$text, [lindex $who 1]"]
	    }
	    method Fail -memid 8 -returns VOID -body {
		raise -code 1001 -source Zemba.Widget -description "Count must stay positive"
	    }
	    method FailLater -memid 9 -returns VOID -body {
		raise -code 1002 -source Zemba.Widget -description "filled in later" -deferred
	    }
	    propget Self -memid 10 -type DISPATCH -body {
		result [list DISPATCH $self]
	    }
	    propget Part -memid 11 -type DISPATCH -body {
		set part [stored get Part]
		if {[lindex $part 0] ne "DISPATCH"} {
		    set part [create Zemba.Part]
		    stored set Part $part
		}
		result $part
	    }
	    propget Greeting -memid 12 -type BSTR -value {BSTR "Gr\u00fc\u00dfe, \u4e16\u754c"}
	    method Describe -memid 13 -returns BSTR -params {{text BSTR}} -body {
		# The UTF-16 units received, as the Windows server lists them:
		# a character beyond U+FFFF is its surrogate pair.
		set words {}
		foreach c [split [lindex $args 0 1] ""] {
		    set code [scan $c %c]
		    if {$code > 0xFFFF} {
			incr code -0x10000
			lappend words [format U+%04X [expr {0xD800 + ($code >> 10)}]] \
			    [format U+%04X [expr {0xDC00 + ($code & 0x3FF)}]]
		    } else {
			lappend words [format U+%04X $code]
		    }
		}
		result [list BSTR [join $words " "]]
	    }
	    method FailText -memid 14 -returns VOID -body {
		raise -code 1003 -source Zemba.Widget \
		    -description "Ung\u00fcltig: \u5024\u304c\u7121\u52b9\u3067\u3059"
	    }
	    method Echo -memid 17 -returns VARIANT -params {{value VARIANT}} -optional 1 -body {
		result [lindex $args 0]
	    }
	    method FailBare -memid 18 -returns VOID -body {
		raise -scode 0x80040201
	    }
	    propget Nothing -memid 19 -type DISPATCH -body {
		result {DISPATCH 0}
	    }
	    propget Null -memid 20 -type VARIANT -body {
		result {NULL {}}
	    }
	    variable Count -memid 1 -type I4 -value {I4 7}
	    variable Name -memid 2 -type BSTR -value {BSTR widget}
	    variable Ratio -memid 3 -type R8 -value {R8 0.5}
	    variable Enabled -memid 4 -type BOOL -value {BOOL 0}
	    variable Version -memid 5 -type BSTR -readonly -value {BSTR 1.0}
	    variable Price -memid 15 -type CY -value {CY 0}
	    variable When -memid 16 -type DATE -value {DATE 0}
	}
	dispatch DZcPart {
	    variable Label -memid 1 -type BSTR -value {BSTR part}
	}
	dispatch DZcSourceEvents {
	    method Rung -memid 1 -params {{what BSTR} {count I4}}
	    method Asked -memid 2 -params {{answer 0x4003}}
	}
	# Ring queues Rung, as the Windows server posts it to its message
	# loop. Ask fires Asked inside the call there, which the runtime does
	# not do: here it queues Asked and answers start unchanged.
	dispatch DZcSource {
	    method Ring -memid 1 -params {{what BSTR} {count I4}} -body {
		fire Rung {*}$args
	    }
	    method Ask -memid 2 -returns I4 -params {{start I4}} -body {
		fire Asked [lindex $args 0]
		result [lindex $args 0]
	    }
	}
	coclass ZcSource {
	    interface DZcSource -flags default
	    interface DZcSourceEvents -flags {default source}
	}
	# Answer ends the call with the HRESULT code; Raise raises an
	# exception with the record's code, status code and texts.
	dispatch DZcFailer {
	    method Answer -memid 1 -params {{code I4}} -body {
		fail [lindex $args 0 1]
	    }
	    method Raise -memid 2 -params {
		{wcode I4} {scode I4} {source BSTR} {description BSTR}
	    } -body {
		lassign [lmap arg $args {lindex $arg 1}] code scode source text
		raise -code $code -scode $scode -source $source \
		    -description $text
	    }
	}
    }

    set lib {-library ZembaConformance}
    zsrv::class Zemba.Widget {*}$lib -interface DZcWidget
    zsrv::class Zemba.Part {*}$lib -interface DZcPart
    zsrv::class Zemba.Shared {*}$lib -interface DZcPart -shared
    zsrv::class "Zemba.Gr\u00fc\u00dfe\u65e5\u672c" {*}$lib -interface DZcPart
    zsrv::class Zemba.Bare {*}$lib -interface DZcWidget -notypeinfo
    zsrv::class Zemba.NoDispatch {*}$lib -interface DZcPart -nodispatch
    zsrv::class Zemba.InprocOnly {*}$lib -interface DZcPart -context inproc
    zsrv::class Zemba.Source {*}$lib -interface DZcSource -coclass ZcSource
    zsrv::class Zemba.Failer {*}$lib -interface DZcFailer
}

::zembatest::declareServers

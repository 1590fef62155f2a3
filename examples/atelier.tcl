# atelier.tcl --
#
#	A sample automation server for hosts without the automation platform,
#	declared with the zembaserver package: a small drawing-office
#	application. Atelier.Application is one shared application object; it
#	makes documents (Atelier.Document), each with properties of several
#	types, methods with required and optional parameters, a method that
#	raises an exception, and an event (Saved) that it fires when it is
#	saved; its Templates are a collection of names. The type library
#	declares two enumerations.
#
#	Source it after `package require zembaserver`.

zsrv::library Atelier {
    enum PaperSize {
	const Letter -value 1
	const Legal -value 5
	const A4 -value 9
	const A3 -value 8
    }
    enum Orientation {
	const Portrait -value 0
	const Landscape -value 1
    }
    dispatch IApplication {
	property Name -type BSTR -readonly -value {BSTR Atelier}
	property Version -type R8 -readonly -value {R8 2.5}
	property Visible -type BOOL -value {BOOL 0}
	method NewDocument -returns DISPATCH \
	    -params {{Title BSTR} {Pages I4}} -optional 1 -body {
		lassign $args title pages
		set doc [create Atelier.Document]
		set id [lindex $doc 1]
		stored -object $id set Title $title
		if {[lindex $pages 0] ne "ERROR"} {
		    stored -object $id set Pages $pages
		}
		result $doc
	    }
	method Quit
	propget Templates -type DISPATCH -body {
	    result [create Atelier.Templates]
	}
    }
    dispatch ITemplates {
	propget _NewEnum -memid -4 -type UNKNOWN \
	    -items {{BSTR Letter} {BSTR Invoice} {BSTR Memo}}
	property Count -type I4 -readonly -value {I4 3}
    }
    dispatch IDocument {
	property Title -type BSTR -value {BSTR Untitled}
	property Pages -type I4 -value {I4 1}
	property Saved -type BOOL -value {BOOL 0}
	property Zoom -type R8 -value {R8 1}
	property Created -type DATE -readonly -value {DATE {12/22/2026 9:30:00 AM}}
	propget Application -type DISPATCH -body {
	    result [create Atelier.Application]
	}
	method Print -returns I4 -params {{Copies I4} {Paper I4}} \
	    -optional 1 -body {
		# The number of sheets printed.
		set pages [lindex [stored get Pages] 1]
		return [expr {$pages * [lindex $args 0 1]}]
	    }
	method Save -body {
	    stored set Saved {BOOL -1}
	    fire Saved [stored get Title]
	}
	method Close -body {
	    if {![lindex [stored get Saved] 1]} {
		raise -code 1001 -source Atelier.Document \
		    -description "[lindex [stored get Title] 1] has unsaved changes."
	    }
	}
    }
    dispatch IDocumentEvents {
	method Saved -params {{Title BSTR}}
    }
    coclass Document -guid {{6E7A1D20-3C4B-4A5D-9E6F-7A8B9C0D1E2F}} {
	interface IDocument -flags default
	interface IDocumentEvents -flags {default source}
    }
}

zsrv::class Atelier.Application -library Atelier -interface IApplication -shared
zsrv::class Atelier.Document -library Atelier -interface IDocument \
    -coclass Document -clsid {{6E7A1D20-3C4B-4A5D-9E6F-7A8B9C0D1E2F}}
zsrv::class Atelier.Templates -library Atelier -interface ITemplates

# demo.tcl --
#
#	A tour of the zemba1 extension: creates objects of the sample server
#	(atelier.tcl), reads and writes their properties, calls their methods,
#	lists their members and constants, catches an error and destroys the
#	objects; then the same through the call commands, a collection, an
#	event, errorCode and the type library as data. Run it with the build
#	folder as its argument:
#
#	    tclsh examples/demo.tcl build

set build [file normalize [lindex $argv 0]]
if {$build eq ""} {
    set build [file normalize build]
}
lappend auto_path $build
package require zembaserver
package require zemba1
source [file join [file dirname [info script]] atelier.tcl]

# show --
#	Runs a line of the tour in the caller's scope and prints it with its
#	result or its error message.

proc show {script} {
    set code [catch {uplevel 1 $script} result]
    if {$code} {
	puts "% $script\n  error: $result"
    } else {
	puts "% $script\n  $result"
    }
}

puts "== create an object and list the live objects"
set app [socreate Atelier.Application]
show {regexp {^[0-9a-f]{8,16}$} $app}
show {expr {[solist] eq "$app "}}

puts "\n== get and set properties"
show {$app get Name}
show {$app get Version}
show {$app set Visible true}
show {$app get Visible}
show {$app set Name Other}

puts "\n== call methods; a returned object is a script object"
set doc [$app do NewDocument "Quarterly report" 12]
show {$doc get Title}
show {$doc get Pages}
show {$doc Print 2}
show {$doc get Created}
show {$doc set Zoom 1.5}
show {$doc get Zoom}
show {expr {[$doc get Application] eq $app}}
show {$app releaseref}

puts "\n== members from the type information"
show {$doc properties}
show {$doc methods}
show {$doc member print}
show {$doc member Colour}

puts "\n== enumerations of the type library"
show {lsort [$app constantgrps]}
show {$app constants PaperSize}
show {$app constant PaperSize A4}
show {$app constant Orientation landscape}

puts "\n== errors are Tcl errors"
show {$doc Close}
show {$doc Save}
show {$doc Close}
show {$doc Print 1 2 3}
show {socreate Atelier.Nothing}

puts "\n== reference counts"
show {$doc addref}
show {$doc releaseref}
show {sodestroy $doc}
show {expr {[solist] eq "$app "}}
show {sodestroyall}
show {solist}

puts "\n== the call commands: any kind of call, the words as written"
set app [sonew Atelier.Application]
set doc [socall $app NewDocument Plans 3]
show {soget $doc Pages}
show {socall $doc Print 2}
show {socall -named {Paper 9} $doc Print 1}
show {socall -typedresult $doc Print 2}
show {soput $doc Title 007}
show {soget $doc Title}

puts "\n== collections"
set templates [soget $app Templates]
show {soitems $templates}
show {soforeach name $templates {lappend names $name}; set names}

puts "\n== events arrive from the event loop"
proc onDocumentEvent {name args} {
    lappend ::events $name {*}$args
}
show {set binding [sobind $doc onDocumentEvent]}
show {$doc Save}
show {update; set ::events}
show {sounbind $binding}

puts "\n== errorCode says what failed"
set draft [socall $app NewDocument Draft]
show {catch {socall $draft Close}; lrange $::errorCode 0 2}
show {dict get [lindex $::errorCode end] wcode}
show {try {soget $app Colour} trap {ZEMBA NOMEMBER} {msg} {set msg}}

puts "\n== the type library as data"
show {dict keys [dict get [sotypelib $app] enums]}
show {dict get [sotypelib $doc] coclasses Document progids}
show {sodestroyall}

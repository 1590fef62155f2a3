# demo.tcl --
#
#	A tour of the zemba1 extension: creates objects of the sample server
#	(atelier.tcl), reads and writes their properties, calls their methods,
#	lists their members and constants, catches an error and destroys the
#	objects. Run it with the build folder as its argument:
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

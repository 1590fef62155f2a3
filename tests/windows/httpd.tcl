# httpd.tcl PORTFILE SECONDS --
#
#	A small HTTP server for the Windows suite's requests, run by the
#	build machine's own Tcl (Wine's processes share its network): it
#	listens on 127.0.0.1 at a port the system picks, writes that port to
#	PORTFILE, answers every GET and ends by itself after SECONDS.
#
#	    /text      text/plain, "hello, " then "world" a little later, so
#	               that a client sees the body arrive in two parts
#	    /doc.xml   text/xml, a document whose root holds 2000 items
#	    other      404
#
#	Each connection serves one request and closes.

lassign $argv portFile seconds

proc accept {chan addr port} {
    fconfigure $chan -translation crlf -blocking 0
    fileevent $chan readable [list request $chan]
}

proc request {chan} {
    global paths
    while {[gets $chan line] >= 0} {
	if {[regexp {^GET (\S+)} $line -> path]} {
	    set paths($chan) $path
	} elseif {$line eq ""} {
	    fileevent $chan readable {}
	    answer $chan [expr {[info exists paths($chan)] ? $paths($chan) : ""}]
	    unset -nocomplain paths($chan)
	    return
	}
    }
    if {[eof $chan]} {
	close $chan
    }
}

proc header {chan status type length} {
    puts $chan "HTTP/1.1 $status"
    puts $chan "Content-Type: $type"
    puts $chan "Content-Length: $length"
    puts $chan "Connection: close"
    puts $chan ""
    fconfigure $chan -translation binary
}

proc answer {chan path} {
    switch -- $path {
	/text {
	    header $chan "200 OK" text/plain 12
	    puts -nonewline $chan "hello, "
	    flush $chan
	    after 300 [list finish $chan world]
	}
	/doc.xml {
	    set body "<?xml version=\"1.0\"?><root>[string repeat <item>x</item> 2000]</root>"
	    header $chan "200 OK" text/xml [string length $body]
	    finish $chan $body
	}
	default {
	    header $chan "404 Not Found" text/plain 0
	    finish $chan ""
	}
    }
}

proc finish {chan text} {
    catch {
	puts -nonewline $chan $text
	close $chan
    }
}

set server [socket -server accept -myaddr 127.0.0.1 0]
set out [open $portFile.tmp w]
puts $out [lindex [fconfigure $server -sockname] 2]
close $out
file rename -force $portFile.tmp $portFile
after [expr {$seconds * 1000}] {set done 1}
vwait done

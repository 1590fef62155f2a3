# remote.tcl --
#
#	The class that a second process serves in remote.test, declared the
#	same by that process (remote-server.tcl) and by the test, which
#	installs it: members for every kind of argument, an event, a
#	collection, the server's process id and a Quit that ends its serving.

zsrv::library RemoteLib -guid {3C2B1A09-8D7E-4F60-9A1B-2C3D4E5F6071} {
    dispatch IRemoteEvents -guid {3C2B1A09-8D7E-4F60-9A1B-2C3D4E5F6072} {
	method Rang -params {{n I4} {text BSTR}}
    }
    dispatch IRemote -guid {3C2B1A09-8D7E-4F60-9A1B-2C3D4E5F6073} {
	property Name -type BSTR -value {BSTR remote}
	method Pid -returns I4 -body {pid}
	method Echo -returns BSTR -params {{v}} -body {lindex $args 0}
	method Add -returns R8 -params {{a R8} {b R8}} -body {
	    expr {[lindex $args 0 1] + [lindex $args 1 1]}
	}
	method Join -returns BSTR -params {{a BSTR} {b BSTR {in opt}}} \
	    -optional 1 -body {
		lassign $args a b
		if {[lindex $b 0] eq "ERROR"} {
		    return [lindex $a 1]
		}
		return "[lindex $a 1]+[lindex $b 1]"
	    }
	method Scaled -returns I4 -params {{n I4} {by I4 {} -default {I4 10}}} \
	    -body {expr {[lindex $args 0 1] * [lindex $args 1 1]}}
	method Sum -returns I4 -params {{list ARRAY|I4}} -body {
	    tcl::mathop::+ {*}[lindex $args 0 1]
	}
	method Bump -params {{n BYREF|I4}} -body {
	    byref 0 [list I4 [expr {[lindex [byref 0] 1] + 1}]]
	}
	method BumpAny -params {{n BYREF|VARIANT}} -body {
	    set v [byref 0]
	    byref 0 [list I4 [expr {[lindex $v 1] + 1}]]
	}
	method Child -returns DISPATCH -body {result [create Zt.RemoteChild]}
	method NameOf -returns BSTR -params {{o DISPATCH}} -body {
	    lindex [invoke [lindex $args 0 1] -flags get Name] 1
	}
	method Fail -body {raise -code 9 -source Remote -description {no such thing}}
	method Ring -params {{n I4}} -body {
	    fire Rang [lindex $args 0] {BSTR rung}
	}
	propget _NewEnum -memid -4 -count 3 -element {
	    return item[lindex $args 0 1]
	}
	method Quit -body {stop}
    }
    coclass Remote -guid {3C2B1A09-8D7E-4F60-9A1B-2C3D4E5F6074} {
	interface IRemote -flags default
	interface IRemoteEvents -flags {default source}
    }
}
zsrv::class Zt.Remote -library RemoteLib -interface IRemote -coclass Remote \
    -clsid {3C2B1A09-8D7E-4F60-9A1B-2C3D4E5F6074}
zsrv::class Zt.RemoteChild -library RemoteLib -interface IRemote \
    -context inproc

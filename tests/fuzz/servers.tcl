# servers.tcl --
#
#	The servers the fuzzer drives, declared with the server package: every
#	member kind, members that fail, members that run the event loop, members
#	that return objects (the object itself, new ones, a shared one, none),
#	collections whose elements include themselves, events, a moniker and
#	one whose script answers junk,
#	a class whose type information fails in parts, shared objects, objects
#	without type information and without IDispatch.

zsrv::library FzLib {
    dispatch IFz {
	property Name -type BSTR -value {BSTR fz}
	property Count -type I4
	property Flag -type BOOL
	property Real -type R8
	property Any
	property Obj -type DISPATCH
	property Fixed -type I4 -readonly -value {I4 7}
	variable Var -type I2
	propget Item -type BSTR -params {{i I4}} -body {
	    return item[lindex $args 0 1]
	}
	method Echo -returns VARIANT -params {{x VARIANT}} -optional 1 -body {
	    lindex $args 0 1
	}
	method Add -returns I4 -params {{a I4} {b I4}} -optional 1 -body {
	    lassign $args a b
	    if {[lindex $b 0] eq "ERROR"} {set b {I4 1}}
	    expr {([lindex $a 1] + [lindex $b 1]) & 0xFFFF}
	}
	method Many -returns I4 -params {{first I4}} -optional -1 -body {
	    llength $args
	}
	method Three -returns BSTR -params {{a VARIANT} {b VARIANT}
	    {c VARIANT}} -optional 3 -body {
	    lmap arg $args {lindex $arg 1}
	}
	method Self -returns DISPATCH -body {result [list DISPATCH $self]}
	method Make -returns DISPATCH -body {result [create Fz.Plain]}
	method Shared -returns DISPATCH -body {result [create Fz.Shared]}
	method Kid -returns DISPATCH -body {
	    set k [create Fz.Kid]
	    stored -object [lindex $k 1] set P [list DISPATCH $self]
	    result $k
	}
	method Null -returns DISPATCH -body {result {DISPATCH 0}}
	method Fail -body {raise -scode 0x80004005 -description boom}
	method Code -body {fail E_INVALIDARG}
	method Err -body {error oops}
	method Bad -returns I4 -body {return notanumber}
	method Pump -returns I4 -body {update; return 5}
	method PumpSelf -returns DISPATCH -body {update; result [list DISPATCH $self]}
	method PumpMake -returns DISPATCH -body {
	    set made [create Fz.Plain]
	    update
	    result $made
	}
	method PumpFail -body {update; raise -description late}
	method Ping -body {fire Tick {I4 1}}
	method PingPump -returns I4 -body {fire Tick {I4 2}; update; return 9}
	propget _NewEnum -memid -4 -count 3 -element {
	    # The collection itself among its elements.
	    if {[lindex $args 0 1] == 1} {
		result [list DISPATCH $self]
	    }
	    return [lindex $args 0 1]
	}
    }
    dispatch IFzEvents {
	method Tick -params {{n I4}}
    }
    coclass FzCo {
	interface IFz -flags default
	interface IFzEvents -flags {default source}
    }
    dispatch IKid {
	property P -type DISPATCH
	method Back -returns DISPATCH -body {result [stored get P]}
	method Pump -returns I4 -body {update; return 6}
    }
    dispatch IFaulty -faults {getContainingTypeLib funcDesc 1} {
	property Name -type BSTR -value {BSTR faulty}
	method Hidden -returns I4 -value {I4 1}
	method Pump -returns I4 -body {update; return 8}
    }
    enum Colors {
	const Red -value 1
	const Green
	const Wide -type I8 -value 9223372036854775807
	const Text -type BSTR -value {a b}
    }
    enum Broken -faults {libGetTypeInfo} {
	const Gone -value 1
    }
    enum NoAttr -faults {getTypeAttr} {
	const Gone -value 1
    }
}
zsrv::class Fz.Plain -library FzLib -interface IFz -coclass FzCo
zsrv::class Fz.Shared -library FzLib -interface IFz -shared -coclass FzCo
zsrv::class Fz.NoInfo -library FzLib -interface IFz -notypeinfo
zsrv::class Fz.BadInfo -library FzLib -interface IFz -typeinforesult E_FAIL
zsrv::class Fz.NoDispatch -library FzLib -interface IFz -nodispatch
zsrv::class Fz.Kid -library FzLib -interface IKid
zsrv::class Fz.Faulty -library FzLib -interface IFaulty
# Display-name prefixes are the project's runtime's (the platform binds
# names through monikers of its own). One moniker's script answers no
# typed value, one of several kinds of junk by the length of the name.
if {$::tcl_platform(platform) ne "windows"} {
    zsrv::moniker fzmk: -class Fz.Plain
    zsrv::moniker fzjunk: -script {
	lindex [list [list NOSUCH [string repeat x 40]] {I4 notanumber} \
	    {DISPATCH notanid} "\{" {} [list ARRAY|I4 {1 x}]] \
	    [expr {[string length $name] % 6}]
    }
}

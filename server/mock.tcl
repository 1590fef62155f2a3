# mock.tcl --
#
#	zsrv::mock: turns the description of a type library (the dict that the
#	extension's sotypelib command gives) into the declarations of a mock
#	server for the project's runtime: one zsrv::library command with every
#	enumeration, dispatch interface and coclass of the library, and one
#	zsrv::class command per coclass whose default interface is a dispatch
#	interface. The text is a script that a user saves, edits (giving members
#	behaviour with -body or -value) and sources before the script under test.
#	The package loads this file when it is loaded.

namespace eval ::zsrv {
    namespace export mock
}

# ::zsrv::mock --
#
#	zsrv::mock DESCRIPTION ?-file FILE? ?-progids MAP? ?-members BEHAVIOUR?
#
#	Returns the declarations of a mock of the described library; with
#	-file also writes them to FILE (UTF-8). MAP gives the ProgID of a
#	coclass by name; a coclass it does not name is registered under the
#	ProgIDs its description lists (the registered one, and the
#	version-independent one with -versionindependent), else as
#	LIBRARY.COCLASS. BEHAVIOUR maps INTERFACE.MEMBER to options that the
#	declaration of each function of that name takes besides its own
#	(-body SCRIPT, -value TYPEDVALUE, ...).

proc ::zsrv::mock {args} {
    set usage "wrong # args: should be \"zsrv::mock DESCRIPTION ?-file FILE?\
	    ?-progids MAP? ?-members BEHAVIOUR?\""
    if {[llength $args] % 2 == 0} {
	return -code error -errorcode {TCL WRONGARGS} $usage
    }
    set args [lassign $args description]
    set file ""
    set progids {}
    set behaviour {}
    foreach {option value} $args {
	switch -exact -- $option {
	    -file {set file $value}
	    -progids {set progids $value}
	    -members {set behaviour $value}
	    default {
		return -code error -errorcode {ZSRV OPTION} \
		    "bad option \"$option\": must be -file, -progids, or -members"
	    }
	}
    }
    foreach key {name enums interfaces coclasses} {
	if {![dict exists $description $key]} {
	    return -code error -errorcode {ZSRV DESCRIPTION} \
		"not a type library description: no \"$key\""
	}
    }
    set lib [dict get $description name]

    # The types in library order, each as {index kind name dict}.
    set types {}
    foreach {group kind} {enums enum interfaces dispatch coclasses coclass} {
	dict for {name type} [dict get $description $group] {
	    lappend types [list [dict get $type index] $kind $name $type]
	}
    }
    set body ""
    set given {}
    foreach entry [lsort -integer -index 0 $types] {
	lassign $entry index kind name type
	append body "\n    " [MockTypeHead $kind $name $type] " \{\n"
	switch -- $kind {
	    enum {
		foreach constant [dict get $type constants] {
		    append body "        " [MockConstant $constant] "\n"
		}
	    }
	    dispatch {
		foreach member [dict get $type members] {
		    set key $name.[dict get $member name]
		    append body "        " [MockMember $member] \
			[MockBehaviour $behaviour $key] "\n"
		    lappend given $key
		}
	    }
	    coclass {
		foreach iface [dict get $type interfaces] {
		    set line [list interface [dict get $iface name]]
		    if {[llength [dict get $iface flags]]} {
			lappend line -flags [dict get $iface flags]
		    }
		    append body "        " $line "\n"
		}
	    }
	}
	append body "    \}\n"
    }

    foreach key [dict keys $behaviour] {
	if {$key ni $given} {
	    return -code error -errorcode [list ZSRV MEMBER $key] \
		"no member \"$key\" in the description: must be\
		INTERFACE.MEMBER"
	}
    }

    set text "# A mock of the type library $lib\
	    [dict get $description version], written by zsrv::mock.\n"
    append text "# Give a member behaviour with -body SCRIPT or -value\
	    TYPEDVALUE (see zembaserver(n)).\n"
    if {[dict exists $description others]} {
	dict for {name type} [dict get $description others] {
	    append text "# Not declared: [dict get $type kind] $name\n"
	}
    }
    append text "\n"
    append text [list zsrv::library $lib] [MockAttributes $description \
	    {guid version lcid flags help helpcontext helpfile}] \
	    " \{" $body "\}\n"
    dict for {name coclass} [dict get $description coclasses] {
	set iface [MockDefaultInterface $coclass]
	if {$iface eq "" ||
		![dict exists $description interfaces $iface]} {
	    append text "# $name: no default dispatch interface, no class\n"
	    continue
	}
	set names [expr {[dict exists $coclass progids]
		? [dict get $coclass progids] : {}}]
	if {[dict exists $progids $name]} {
	    set names [list [dict get $progids $name]]
	} elseif {![llength $names]} {
	    set names [list $lib.$name]
	}
	set line [list zsrv::class [lindex $names 0] -library $lib \
		-interface $iface -context {local inproc} \
		-clsid [dict get $coclass guid]]
	if {[llength $names] > 1} {
	    lappend line -versionindependent [lindex $names 1]
	}
	append text $line "\n"
    }
    if {$file ne ""} {
	set out [open $file w]
	fconfigure $out -encoding utf-8
	puts -nonewline $out $text
	close $out
    }
    return $text
}

# ::zsrv::MockAttributes --
#	The options for the attributes of a library, type or member that
#	differ from a declaration's defaults (a null GUID is the default: the
#	runtime makes one), as a text to append (a blank before each option).

proc ::zsrv::MockAttributes {dict keys} {
    set defaults {version 1.0 lcid 0 flags {} help {} helpcontext 0
	helpfile {}}
    set out ""
    foreach key $keys {
	if {![dict exists $dict $key]} {
	    continue
	}
	set value [dict get $dict $key]
	if {$key eq "guid"
		? [string trim $value "{}"] eq "00000000-0000-0000-0000-000000000000"
		: $value eq [dict get $defaults $key]} {
	    continue
	}
	append out " " [list -$key $value]
    }
    return $out
}

# ::zsrv::MockTypeHead --
#	The first words of a type's declaration: its keyword, name and
#	attributes.

proc ::zsrv::MockTypeHead {kind name type} {
    return "[list $kind $name][MockAttributes $type \
	    {guid version flags help helpcontext helpfile}]"
}

# ::zsrv::MockConstant --
#	One line of an enumeration: a const with its declared type, stored
#	type and value, or a var.

proc ::zsrv::MockConstant {constant} {
    set name [dict get $constant name]
    set line [list [expr {[dict get $constant kind] eq "const" ? "const" : "var"}] \
	    $name -memid [dict get $constant memid] \
	    -type [dict get $constant type]]
    if {[dict exists $constant value]} {
	lassign [dict get $constant value] stored text
	lappend line -stored $stored -value $text
    }
    return "$line[MockAttributes $constant {flags help helpcontext helpfile}]"
}

# ::zsrv::MockParams --
#	The -params value of a function's parameters: {NAME TYPE}, then the
#	flags when they differ from the runtime's default (in, and opt for
#	the trailing optional ones) or a default value follows ("none" for no
#	flags at all), then -default and the default value when there is one.

proc ::zsrv::MockParams {params optional} {
    set out {}
    set count [llength $params]
    set i 0
    foreach param $params {
	set declared [list [dict get $param name] [dict get $param type]]
	set flags [lsearch -all -inline -not -exact [dict get $param flags] \
		hasdefault]
	set usual [expr {$optional > 0 && $i >= $count - $optional
		? {in opt} : {in}}]
	set trailing [lsearch -all -inline -not -exact $flags opt]
	set written [expr {$flags eq {} ? "none" : $flags}]
	if {[dict exists $param default]} {
	    lappend declared [expr {$flags eq $usual ? $trailing : $written}] \
		-default [dict get $param default]
	} elseif {$flags ne $usual} {
	    lappend declared $written
	}
	lappend out $declared
	incr i
    }
    return $out
}

# ::zsrv::MockMember --
#	One line of a dispatch interface: a method, propget, propput or
#	propputref with its DISPID, types, parameters and attributes, or a
#	variable. A put's value (its last parameter) gives its -type.

proc ::zsrv::MockMember {member} {
    set kind [dict get $member kind]
    set name [dict get $member name]
    set memid [dict get $member memid]
    set attrs [MockAttributes $member {flags help helpcontext helpfile}]
    if {$kind in {const dispatch perinstance static}} {
	return "[list variable $name -memid $memid \
		-type [dict get $member type]]$attrs"
    }
    set params [dict get $member params]
    set optional [dict get $member optional]
    set line [list $kind $name -memid $memid]
    switch -- $kind {
	method {
	    lappend line -returns [dict get $member returns]
	}
	propget {
	    lappend line -type [dict get $member returns]
	}
	default {
	    if {[llength $params]} {
		lappend line -type [dict get [lindex $params end] type]
		set params [lrange $params 0 end-1]
	    } else {
		lappend line -type [dict get $member returns]
	    }
	}
    }
    if {[llength $params]} {
	lappend line -params [MockParams $params $optional]
    }
    if {$optional != 0} {
	lappend line -optional $optional
    }
    return "$line$attrs"
}

# ::zsrv::MockBehaviour --
#	The options that BEHAVIOUR gives the member key (INTERFACE.MEMBER),
#	as a text to append to its declaration.

proc ::zsrv::MockBehaviour {behaviour key} {
    if {![dict exists $behaviour $key]} {
	return ""
    }
    return " [dict get $behaviour $key]"
}

# ::zsrv::MockDefaultInterface --
#	The name of a coclass's default interface that is not a source: the
#	first flagged default, else the first that is no source; empty when
#	there is none.

proc ::zsrv::MockDefaultInterface {coclass} {
    set first ""
    foreach iface [dict get $coclass interfaces] {
	set flags [dict get $iface flags]
	if {"source" in $flags} {
	    continue
	}
	if {"default" in $flags} {
	    return [dict get $iface name]
	}
	if {$first eq ""} {
	    set first [dict get $iface name]
	}
    }
    return $first
}

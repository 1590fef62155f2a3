# common.tcl --
#
#	Sourced by the Windows-only tests: the same set-up as the conformance
#	tests (the extension from ZEMBA_LIB, the test local server registered
#	in the prefix, ::zembatest::leftovers asking the server), and a way to
#	run a script in a new tclsh.

source [file join [file dirname [info script]] .. conformance common.tcl]

# ::zembatest::childTclsh --
#	Runs script in a new tclsh of this installation (the file is passed by
#	name: Tcl for Windows reads no script from a pipe) and returns
#	{exitcode output}, the output without carriage returns.

proc ::zembatest::childTclsh {script} {
    set file [makeFile $script zembachild.tcl]
    set code 0
    if {[catch {exec [info nameofexecutable] $file 2>@1} out opts]} {
	set ec [dict get $opts -errorcode]
	set code [expr {[lindex $ec 0] eq "CHILDSTATUS" ? [lindex $ec 2] : 1}]
    }
    removeFile zembachild.tcl
    return [list $code [string map [list \r {}] $out]]
}

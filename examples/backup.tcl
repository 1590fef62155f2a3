# backup.tcl --
#
#	A script of the kind the extension is written for: it mirrors a folder
#	with the system's robocopy, started through WScript.Shell, and says how
#	it went. examples/backup.test tests it on hosts without the platform,
#	against a mock of WScript.Shell.

# backup --
#	Mirrors folder into target through shell, a WScript.Shell object, and
#	waits for the copy. Returns "copied" or "nothing to do"; a failed copy
#	is an error that names robocopy's exit code. A shell that turns the
#	call away as busy is asked again, three times in all.

proc backup {shell folder target} {
    set command [format {robocopy "%s" "%s" /MIR} $folder $target]
    for {set tries 1} {1} {incr tries} {
	try {
	    set code [socall $shell Run $command 0 1]
	    break
	} trap {ZEMBA BUSY} {} {
	    if {$tries == 3} {
		error "the shell stays busy"
	    }
	    after 10
	}
    }
    if {$code == 0} {
	return "nothing to do"
    } elseif {$code < 8} {
	return copied
    }
    error "robocopy failed with exit code $code"
}

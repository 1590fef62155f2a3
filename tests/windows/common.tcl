# common.tcl --
#
#	Sourced by the Windows-only tests: the same set-up as the conformance
#	tests (the extension from ZEMBA_LIB, the test local server registered
#	in the prefix, the shared helpers with ::zembatest::leftovers asking
#	the server).

source [file join [file dirname [info script]] .. conformance common.tcl]

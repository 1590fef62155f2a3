# remote-server.tcl SERVERLIB ?-Embedding? --
#
#	The local server of remote.test: the command line that zsrv::install
#	wrote starts it when a client creates Zt.Remote. It declares the
#	class, serves the calls until the last object has gone or a client
#	called Quit, and exits.

load [lindex $argv 0] Zembaserver
zsrv::initialize
source [file join [file dirname [info script]] remote.tcl]
zsrv::serve
exit 0

# hello.tcl --
#
#	A first script object: declares a small automation server (on hosts
#	without the platform, through the server package), creates an object
#	from its ProgID, sets and gets a property, calls a method, and
#	destroys the object again.
#
#	Run from the source folder after building into ./build:
#	    TCLLIBPATH=build tclsh examples/hello.tcl

package require zembaserver
package require zemba1

zsrv::library Hello {
    dispatch IGreeter {
	property Greeting -type BSTR -value {BSTR hello}
	method Greet -returns BSTR -params {{name BSTR}} \
	    -body {return "[lindex [stored get Greeting] 1] [lindex $args 0 1]"}
    }
}
zsrv::class Hello.Greeter -library Hello -interface IGreeter

set greeter [socreate Hello.Greeter]
puts "created $greeter; live objects: [solist]"
$greeter set Greeting "good morning,"
puts "Greeting is \"[$greeter get Greeting]\""
puts [$greeter Greet world]
puts "count after addref: [$greeter addref]"
sodestroy $greeter
puts "live objects after sodestroy: \"[solist]\""

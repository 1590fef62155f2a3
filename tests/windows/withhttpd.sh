#!/bin/sh
# withhttpd.sh TCLSH DIR COMMAND ARG... --
#
#	Runs COMMAND with httpd.tcl (run by the build machine's TCLSH)
#	serving on 127.0.0.1, its port in the environment as ZEMBA_HTTP_PORT;
#	the server's files go into DIR. The server is stopped when the
#	command ends (it ends by itself after 300 seconds anyway). The exit
#	status is the command's.

set -eu
tclsh=$1
dir=$2
shift 2
mkdir -p "$dir"
portfile=$dir/httpd.port
rm -f "$portfile"
"$tclsh" "$(dirname "$0")/httpd.tcl" "$portfile" 300 \
    </dev/null >"$dir/httpd.out" 2>&1 &
server=$!
tries=0
while [ ! -s "$portfile" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $server 2>/dev/null; then
	echo "the HTTP server did not start:"
	cat "$dir/httpd.out"
	kill $server 2>/dev/null || true
	exit 1
    fi
    sleep 0.1
done
ZEMBA_HTTP_PORT=$(cat "$portfile")
export ZEMBA_HTTP_PORT
status=0
"$@" || status=$?
kill $server 2>/dev/null || true
wait $server 2>/dev/null || true
exit $status

#!/bin/sh
# stripped.sh OBJDUMP FOLDER ARCH --
#
#	Checks each DLL of the package folder FOLDER for the architecture ARCH
#	(x86, x64: the one OBJDUMP reads): it holds no debugging information,
#	and it names (.gnu_debuglink) its file NAME.dll.debug beside it, which
#	holds that information.

set -eu
objdump=$1
folder=$2
arch=$3
count=0
for dll in "$folder"/*-"$arch".dll; do
    [ -f "$dll" ] || continue
    count=$((count + 1))
    name=$(basename "$dll")
    if "$objdump" -h "$dll" | grep -q '\.debug_info'; then
	echo "$name holds debugging information"
	exit 1
    fi
    link=$("$objdump" -s -j .gnu_debuglink "$dll" 2>/dev/null \
	| sed -n 's/^ [0-9a-f]\{4,16\} [0-9a-f ]\{35\}  //p' | tr -d '\n' \
	| sed 's/\(\.debug\).*/\1/')
    if [ "$link" != "$name.debug" ]; then
	echo "$name links to '$link', not to $name.debug"
	exit 1
    fi
    if ! "$objdump" -h "$folder/$name.debug" | grep -q '\.debug_info'; then
	echo "$name.debug holds no debugging information"
	exit 1
    fi
    echo "$name: stripped, debugging information in $name.debug"
done
if [ $count -eq 0 ]; then
    echo "no DLL for $arch in $folder"
    exit 1
fi

#!/bin/sh
# exports.sh OBJDUMP DLL --
#
#	Checks that the DLL exports Zemba1_Init and nothing else, and that it
#	needs no DLL of the compiler's run-time (libstdc++, libgcc,
#	libwinpthread) beside it.

set -eu
dump=$("$1" -p "$2")
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
if [ "$exports" != "Zemba1_Init" ]; then
    echo "exports: expected Zemba1_Init alone, found:"
    printf '%s\n' "$exports"
    exit 1
fi
if printf '%s\n' "$dump" | grep -iE 'DLL Name: *(libstdc|libgcc|libwinpthread)'; then
    echo "the DLL needs a compiler run-time DLL"
    exit 1
fi
echo "exports: Zemba1_Init"

#!/bin/sh
# exports.sh OBJDUMP DLL ?ENTRY? --
#
#	Checks that the DLL exports its entry point (Zemba1_Init unless named)
#	and nothing else, and that it needs no DLL of the compiler's run-time
#	(libstdc++, libgcc, libwinpthread) beside it.

set -eu
entry=${3:-Zemba1_Init}
dump=$("$1" -p "$2")
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
if [ "$exports" != "$entry" ]; then
    echo "exports: expected $entry alone, found:"
    printf '%s\n' "$exports"
    exit 1
fi
if printf '%s\n' "$dump" | grep -iE 'DLL Name: *(libstdc|libgcc|libwinpthread)'; then
    echo "the DLL needs a compiler run-time DLL"
    exit 1
fi
echo "exports: $entry"

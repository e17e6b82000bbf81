#!/usr/bin/env bash
# Checks that Windows programs and plug-ins import nothing but DLLs that Windows itself provides,
# so they run without the mingw runtime or any library DLL beside them. Wine's own copies of the
# Windows DLLs stand for what Windows provides.
#   check_windows_imports.sh <objdump> <folder of Windows system DLLs> <file>...
set -euo pipefail

objdump=$1
system=$2
shift 2

failures=0
for file in "$@"; do
    imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$imports" ]; then
        echo "FAIL $file: no import table"
        failures=$(( failures + 1 ))
        continue
    fi
    for dll in $imports; do
        lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
        if [ -f "$system/$lower" ]; then
            echo "ok   $(basename "$file"): $dll"
        else
            echo "FAIL $(basename "$file"): $dll is not a Windows system DLL"
            failures=$(( failures + 1 ))
        fi
    done
done

[ "$failures" = 0 ]

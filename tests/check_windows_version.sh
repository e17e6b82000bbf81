#!/usr/bin/env bash
# Checks the version resource Windows shows in a file's properties.
#   check_windows_version.sh <product> <company> <version> <file>...
set -euo pipefail

product=$1
company=$2
version=$3
shift 3

failures=0
for file in "$@"; do
    # The resource's strings are UTF-16: each key is followed by its value.
    strings=$(strings -el "$file")
    for pair in "ProductName=$product" "CompanyName=$company" "FileVersion=$version" "ProductVersion=$version"; do
        key=${pair%%=*}
        value=${pair#*=}
        found=$(echo "$strings" | grep -A1 -x "$key" | sed -n 2p || true)
        if [ "$found" = "$value" ]; then
            echo "ok   $(basename "$file"): $key $found"
        else
            echo "FAIL $(basename "$file"): $key is '$found', not '$value'"
            failures=$(( failures + 1 ))
        fi
    done
done

[ "$failures" = 0 ]

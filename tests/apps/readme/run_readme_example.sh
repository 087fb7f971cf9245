#!/usr/bin/env bash
# Runs the example of README.md ("Using the libraries from a program") as written there: the first
# ```cpp block after that heading becomes example.cpp, the ```sh block after it runs in the same
# folder. Arguments: source tree, build folder, CXXFLAGS.
set -euo pipefail
top=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
section=$(sed -n '/^## Using the libraries from a program/,/^## /p' "$top/README.md")
block() { awk -v lang="$1" '$0 == "```" lang { on = 1; next } on && $0 == "```" { exit } on { print }' <<<"$section"; }
block cpp >"$work/example.cpp"
block sh >"$work/run.sh"
test -s "$work/example.cpp" && test -s "$work/run.sh"
cd "$work"
out=$(KX="$top" B="$build" CXXFLAGS="$3" bash -euo pipefail run.sh)
echo "$out"
grep -q '^created {[0-9A-F-]*}; activities about a Rückruf: [1-9][0-9]*$' <<<"$out"

#!/usr/bin/env bash
# Runs the client's examples of README.md ("The command-line client") as written there, one line
# after the other in one shell, in a fresh folder as a user's clone would be after ./scripts/demo.sh,
# with B naming this build. Each line must end with the exit code its comment gives ("# exit code
# N"), or 0. Arguments: source tree, build folder.
set -uo pipefail
top=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
section=$(sed -n '/^## The command-line client/,/^## /p' "$top/README.md")
awk '$0 == "```sh" { on = 1; next } on && $0 == "```" { exit } on { print }' <<<"$section" >"$work/lines"
test -s "$work/lines" || { echo "no sh block in the client's section"; exit 1; }
# Each line, then a check of its exit code against the one the line's comment names.
awk '{
    want = 0
    if (match($0, /# exit code [0-9]+$/)) want = substr($0, RSTART + 12)
    print $0
    printf "rc=$?; if [ $rc -ne %d ]; then echo \"line %d ends with exit code $rc, the README says %d\"; fail=1; fi\n", want, NR, want
}' "$work/lines" >"$work/run.sh"
cd "$work"
B="$build" bash -c 'fail=0; . ./run.sh; exit $fail'

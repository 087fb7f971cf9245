#!/usr/bin/env bash
# Runs each scripts/*.sh with --help and with -h. Each must print its usage ("usage: ...") on stdout,
# end with exit code 0 and run nothing: the tools the scripts use to install, build and test are
# replaced by stand-ins that leave a mark when called. Argument: source tree.
set -uo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in apt-get sudo dpkg-query cmake ctest ninja make; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
fail=0
for script in "$top"/scripts/*.sh; do
  for asked in --help -h; do
    out=$(cd "$work" && PATH="$work/bin:$PATH" bash "$script" "$asked" 2>&1)
    rc=$?
    name=$(basename "$script")
    if [ $rc -ne 0 ]; then echo "$name $asked: exit code $rc"; fail=1; fi
    case "$out" in
      "usage: "*) ;;
      *) echo "$name $asked does not begin with its usage:"; echo "$out"; fail=1 ;;
    esac
    if [ -e "$work/called" ]; then echo "$name $asked ran:"; cat "$work/called"; rm -f "$work/called"; fail=1; fi
  done
done
exit $fail

#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo installation and runs the command-line client on it.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: scripts/demo.sh [FOLDER]
Installs the Debian packages that are missing (scripts/packages.txt), builds in build/release and
makes the demo installation FOLDER (default kexaro-demo) anew with kx demo --replace: changes made
in an earlier demo installation there are lost.
USAGE
    exit 0 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$build/bin/kx" demo --replace "${@}"

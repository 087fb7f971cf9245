#!/usr/bin/env bash
# Checks that include lines follow the layers of the tree: each folder may include only itself and
# the folders its rule below names, so that every arrow points one way (down the platform, and from
# the libraries, hosts and the client onto the platform). Prints each include that breaks a rule
# and fails when there is one.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: scripts/check-layers.sh [SOURCE-TREE]
Checks that the include lines of the source tree (default: this one) follow the layers of the tree;
prints each include that breaks a rule and fails when there is one.
USAGE
    exit 0 ;;
esac
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

# The platform's layers from the bottom up: each may include only itself and the layers before it.
platform_layers=(base text os automation ui errorkit imaging db ado)
rules=()
below=""
for layer in "${platform_layers[@]}"; do
  rules+=("platform/$layer|$below")
  below="$below platform/$layer"
done
platform_all=$below
# The libraries and the hosts stand on the whole platform, the client on the platform and the
# connector it links. Connector and developer never include each other (the developer library
# reaches the connector only by ProgID).
rules+=(
  "connector|$platform_all"
  "developer|$platform_all"
  "hosts|$platform_all"
  "apps|$platform_all connector"
)

status=0
for rule in "${rules[@]}"; do
  folder=${rule%%|*}
  allowed="$folder ${rule#*|}"
  [ -d "$folder" ] || { echo "missing folder $folder"; status=1; continue; }
  # Every project include: the file, its line and the included path.
  while IFS=: read -r file line included; do
    ok=0
    for a in $allowed; do
      case "$included" in "$a"/*) ok=1; break ;; esac
    done
    if [ $ok = 0 ]; then
      echo "$file:$line: $folder may not include $included"
      status=1
    fi
  done < <(grep -rnoE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$folder" |
           sed -E 's/#[[:space:]]*include[[:space:]]*"([^"]+)"/\1/; s/:[[:space:]]+/:/')
done
# Every platform folder is covered by a rule, so a new layer cannot slip past the check.
for dir in platform/*/; do
  dir=${dir%/}
  case " $platform_all " in *" $dir "*) ;; *) echo "$dir has no layering rule"; status=1 ;; esac
done
[ $status = 0 ] && echo "include layers: ok"
exit $status

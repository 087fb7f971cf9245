#!/usr/bin/env bash
# Runs a command in private folders, as the test programs' main does for its tests
# (PrivateFolders.h): HOME, TMPDIR, the documents folder and the class store in a new folder under
# the temporary folder, whose name holds a blank and umlauts; the user's deployment settings (KX_*)
# removed. The folder goes when the command ends; its exit code is the script's.
set -uo pipefail
root=$(mktemp -d "${TMPDIR:-/tmp}/kx tëst äöü-XXXXXX") || exit 1
chmod 755 "$root"  # others may pass through, as through the temporary folder it stands for
cleanup() {
  if [ -n "${KX_KEEP_TEST_FOLDERS:-}" ]; then
    echo "test folders kept in $root" >&2
  else
    chmod -R u+rwx "$root" 2>/dev/null
    rm -rf "$root"
  fi
}
trap cleanup EXIT
home="$root/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/Dokumente" "$root/tmp"
while IFS= read -r name; do
  case $name in
    KX_STRESS_SECONDS | KX_STRESS_PROCESSES | KX_BENCH_SHORT | KX_KEEP_TEST_FOLDERS) ;;
    KX_*) unset "$name" ;;
  esac
done < <(compgen -e)
unset LPDEST PRINTER XDG_DESKTOP_DIR XDG_DOWNLOAD_DIR XDG_MUSIC_DIR XDG_PICTURES_DIR XDG_VIDEOS_DIR \
  XDG_TEMPLATES_DIR XDG_PUBLICSHARE_DIR
export KX_TEST_ROOT="$root" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_DOCUMENTS_DIR="$home/Dokumente" \
  TMPDIR="$root/tmp" KX_CLASS_STORE="$root/classes"
"$@"

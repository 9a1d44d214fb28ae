#!/bin/sh
# Every benchmark program starts in a home of its own: asked to show its folders, each names
# folders outside the profile it was started with, and leaves that profile as it was.
set -u
real=$(mktemp -d)
trap 'rm -rf "$real"' EXIT
fail=0
for program in "$@"; do
  out=$(env -u APPDATA -u LOCALAPPDATA -u USERPROFILE -u QMTEST_HOME_GIVEN HOME="$real" \
    XDG_CONFIG_HOME="$real/.config" XDG_DATA_HOME="$real/.local/share" XDG_DESKTOP_DIR="$real/Desktop" \
    QMTEST_SHOW_HOME=1 timeout 60 "$program" 2>&1)
  rc=$?
  name=$(basename "$program")
  if [ "$rc" -ne 0 ]; then
    printf '%s: exit status %s\n%s\n' "$name" "$rc" "$out"
    fail=1
    continue
  fi
  for var in APPDATA LOCALAPPDATA USERPROFILE HOME; do
    value=$(printf '%s\n' "$out" | sed -n "s/^$var=//p")
    case "$value" in
      "" | "$real" | "$real"/*)
        printf '%s: %s is "%s", not a home of its own\n%s\n' "$name" "$var" "$value" "$out"
        fail=1
        ;;
    esac
  done
done
if [ -n "$(ls -A "$real")" ]; then
  echo "the profile the benchmarks were started with was changed:"
  find "$real"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "bench homes: ok ($# programs)"
exit "$fail"

#!/bin/sh
# Stands in for PowerShell in tests. Records how it was called into $FAKE_PS_RECORD (argv one per
# line, the QM_ environment as "env" and each QM_ value whole as "vars/<name>", a copy of the script
# given after -File), then writes each file named in $FAKE_PS_MAKE (one path a line) anew, as a
# script makes its links, prints the file $FAKE_PS_STDOUT to stdout and $FAKE_PS_STDERR to stderr
# and exits with $FAKE_PS_STATUS. A script whose file name begins with $FAKE_PS_OK_NAME (when set)
# only makes those files, prints the stdout file and succeeds.
rec="${FAKE_PS_RECORD:?FAKE_PS_RECORD not set}"
mkdir -p "$rec"
: >"$rec/argv"
script=""
prev=""
for a in "$@"; do
  printf '%s\n' "$a" >>"$rec/argv"
  [ "$prev" = "-File" ] && script="$a"
  prev="$a"
done
env | grep '^QM_' | sort >"$rec/env"
# Each QM_ variable's whole value (several lines too) in a file of its own, as "vars/<name>".
rm -rf "$rec/vars"
mkdir -p "$rec/vars"
for name in $(env | sed -n 's/^\(QM_[A-Za-z0-9_]*\)=.*/\1/p' | sort -u); do
  eval "set=\${$name+x}"
  # In a subshell: a failed redirection of the special builtin "eval" would end this shell, and
  # overlapping runs remove each other's "vars" folder.
  [ -n "$set" ] && (eval "printf '%s' \"\$$name\"") >"$rec/vars/$name" 2>/dev/null
done
[ -n "$script" ] && cp "$script" "$rec/script"
# Written beside and renamed over: a file made anew, never the one an earlier run left.
printf '%s\n' "${FAKE_PS_MAKE:-}" | while IFS= read -r made; do
  [ -n "$made" ] || continue
  mkdir -p "$(dirname "$made")"
  printf 'made by the script\n' >"$made.fake-ps" && mv -f "$made.fake-ps" "$made"
done
[ -n "${FAKE_PS_STDOUT:-}" ] && cat "$FAKE_PS_STDOUT"
case "${script##*/}" in
  "${FAKE_PS_OK_NAME:-/}"*) exit 0 ;;
esac
[ -n "${FAKE_PS_STDERR:-}" ] && printf '%s' "$FAKE_PS_STDERR" >&2
exit "${FAKE_PS_STATUS:-0}"

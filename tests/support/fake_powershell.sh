#!/bin/sh
# Stands in for PowerShell in tests. Records how it was called into $FAKE_PS_RECORD (argv one per
# line, the QM_ environment, a copy of the script given after -File), then prints the file
# $FAKE_PS_STDOUT to stdout and $FAKE_PS_STDERR to stderr and exits with $FAKE_PS_STATUS.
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
[ -n "$script" ] && cp "$script" "$rec/script"
[ -n "${FAKE_PS_STDOUT:-}" ] && cat "$FAKE_PS_STDOUT"
[ -n "${FAKE_PS_STDERR:-}" ] && printf '%s' "$FAKE_PS_STDERR" >&2
exit "${FAKE_PS_STATUS:-0}"

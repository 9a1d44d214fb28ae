#!/bin/sh
# The source_rules check finds each kind of bypass in its fixture, and neither the platform
# folder nor the look-alikes (zip_fopen_index, a member named system, a helper named remove_all_quietly).
set -u
here=$(dirname "$0")
out=$(sh "$here/source_rules.sh" "$here/source_rules" 2>&1)
rc=$?
fail() {
  printf 'source_rules_test: %s\n%s\n' "$1" "$out"
  exit 1
}
[ "$rc" -eq 1 ] || fail "exit status $rc, expected 1"
for line in 2 3 4 5 6 7 8; do
  printf '%s\n' "$out" | grep -q "bypass.cpp:$line:" || fail "line $line of the fixture was not found"
done
printf '%s\n' "$out" | grep -qE 'bypass.cpp:(10|11|12):|allowed.cpp' && fail "a look-alike or the platform folder was reported"
echo "source_rules_test: ok"

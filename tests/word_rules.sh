#!/bin/sh
# Fails, naming the file and line, where a comment, text or file name speaks of the documents the
# program was planned from (their numbered sections, the plan itself) instead of the program's own
# blocks and pieces: a reader of the code has only the code.
#
# usage: word_rules.sh <repository folder>
set -u
root=${1:?usage: word_rules.sh <repository folder>}
cd "$root" || exit 2

folders='src ui tests mods bench scripts resources tools cmake'
self=tests/word_rules.sh
status=0

# Words: "Part"/"Parts" as a capitalised noun, the plan ("spec", "specification"), numbered tickets.
hits=$(grep -rnE --exclude-dir=node_modules --exclude-dir=build --exclude-dir=screenshots -I \
  -e '(^|[^A-Za-z0-9_])Parts?([^A-Za-z0-9_]|$)' \
  -e '(^|[^A-Za-z0-9_])[Ss]pec(ification)?s?([^A-Za-z0-9_]|$)' \
  -e '(^|[^A-Za-z0-9_])[Ii]ssue #?[0-9]' \
  $folders CMakeLists.txt 2>/dev/null | grep -v "^$self:")
if [ -n "$hits" ]; then
  printf '%s\n  -> speak of the program'"'"'s own blocks and pieces\n' "$hits"
  status=1
fi

names=$(find $folders -name node_modules -prune -o -name build -prune -o -print 2>/dev/null |
  grep -iE '(^|[^a-z])(spec(ification)?s?|issue[-_ ]?[0-9]+)([^a-z]|$)')
if [ -n "$names" ]; then
  printf '%s\n  -> a file name that speaks of the plan\n' "$names"
  status=1
fi

[ "$status" -eq 0 ] || { echo "word_rules: the lines above speak of the plan" >&2; exit 1; }
echo "word_rules: clean"

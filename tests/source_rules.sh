#!/bin/sh
# Fails, naming the file and line, where code outside src/platform/ opens files, reads the
# environment or runs commands by itself. On Windows these take or give narrow text in the ANSI
# code page, so a path or value with other letters is garbled or refused; the platform layer's
# functions (open_c_file, open_regular_file, the core's readers in core/files.hpp,
# environment_variable, spawn) take std::filesystem::path or UTF-8 text instead. A path's text
# comes from path_to_string or platform::path_bytes, never from path::string().
#
# usage: source_rules.sh <source folder>
set -u
src=${1:?usage: source_rules.sh <source folder>}
cd "$src" || exit 2

# Deliberate exceptions, one per line: "<file>:<pattern name>  # reason". None so far.
allowed=''

status=0
check() {
  name=$1
  pattern=$2
  why=$3
  hits=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' -e "$pattern" . | grep -v '^\./platform/' |
    while IFS= read -r hit; do
      file=${hit%%:*}
      case "$allowed" in *"${file#./}:$name"*) continue ;; esac
      printf '%s/%s\n' "$src" "${hit#./}"
    done)
  [ -n "$hits" ] || return 0
  printf '%s\n  -> %s\n' "$hits" "$why"
  status=1
}

check fstream 'std::(i|o|)fstream|#include <fstream>' \
  'a C++ file stream on a path: read through core/files.hpp (read_file_bounded, read_file_chunks, open_file_for_reading), write through SafeFileWriter or write_file_replacing'
check fopen '(^|[^A-Za-z0-9_])(_w)?fopen(64)?[[:space:]]*\(' \
  'fopen on a path: platform::open_c_file or the core'"'"'s readers and writers'
check getenv '(^|[^A-Za-z0-9_])(secure_)?getenv[[:space:]]*\(' \
  'getenv is in the ANSI code page on Windows: platform::environment_variable'
check command '(^|[^A-Za-z0-9_.>])(system|popen|_popen|_wpopen|_wsystem)[[:space:]]*\(' \
  'a command through the shell: platform::spawn with its arguments'
check path_string '\.(string|u8string|wstring|generic_string)[[:space:]]*\([[:space:]]*\)' \
  'on Windows path::string() depends on the standard library (ANSI code page, or UTF-8 that throws on a name that is no valid UTF-16) and a path made back from it reads the ANSI code page: path_to_string or platform::path_bytes, and utf8_path'
check remove_all '(^|[^A-Za-z0-9_])(std::)?(filesystem|fs)::remove_all[[:space:]]*\(' \
  'std::filesystem::remove_all on Windows enters junctions and links to folders and empties what they lead to: platform::remove_tree'

if [ "$status" -ne 0 ]; then
  echo "source_rules: the lines above bypass the platform layer" >&2
  exit 1
fi
echo "source_rules: clean"

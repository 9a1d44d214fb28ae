#!/bin/sh
# The Wine test of the Windows test host removes the program's data folder in its Wine prefix: run
# in a prefix that scripts/test-windows did not make for the tests (a player's, the default one),
# it fails at once and leaves the prefix's data folder and everything else there as they were.
set -u
test_file=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  printf 'wine_prefix_test: %s\n' "$1"
  exit 1
}
data="$dir/player-prefix/drive_c/users/player/AppData/Roaming/com.ostrevik.quillmora"
mkdir -p "$data/instances/ab12cd34/saves/World"
printf 'level' >"$data/instances/ab12cd34/saves/World/level.dat"
# No wine on the path: the test must stop before it asks Wine anything.
mkdir -p "$dir/bin"
for tool in wine wine64 winepath wineserver; do
  printf '#!/bin/sh\necho "%s was run" >>"%s/ran"\nexit 1\n' "$tool" "$dir" >"$dir/bin/$tool"
  chmod +x "$dir/bin/$tool"
done
out=$(cd "$dir" && PATH="$dir/bin:$PATH" WINEPREFIX="$dir/player-prefix" HOME="$dir" QM_WINDOWS_BUILD_DIR="$dir/build" \
  node --test "$test_file" 2>&1)
rc=$?
[ "$rc" -ne 0 ] || fail "the test ran in a prefix that is not the tests' own: $out"
printf '%s\n' "$out" | grep -q 'quillmora-test-prefix' || fail "the failure does not say why: $out"
[ "$(cat "$data/instances/ab12cd34/saves/World/level.dat" 2>/dev/null)" = level ] || fail "the player's world is gone"
[ ! -e "$dir/ran" ] || fail "Wine was started in the player's prefix: $(cat "$dir/ran")"
echo "wine_prefix_test: ok"

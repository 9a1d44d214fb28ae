#!/bin/sh
# scripts/profile-state, in a made-up profile: it lists what the program could leave there (a
# launcher of any name on a desktop moved by user-dirs.dirs, an icon deep in the data folder, the
# program's line in mimeapps.list, the Windows program's data in a Wine prefix), and its compare mode names a change and who may have made it.
set -u
state=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
run() {
  env -u APPDATA -u LOCALAPPDATA -u USERPROFILE -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DESKTOP_DIR \
    WINEPREFIX="$home/other-prefix" HOME="$home" bash "$state" "$@"
}
fail() {
  printf 'profile_state_test: %s\n' "$1"
  exit 1
}
mkdir -p "$home/.config" "$home/.local/share/applications" "$home/Schreibtisch"
printf 'XDG_DESKTOP_DIR="$HOME/Schreibtisch"\n' >"$home/.config/user-dirs.dirs"
printf '[Default Applications]\ntext/plain=editor.desktop\n' >"$home/.config/mimeapps.list"
printf '[Desktop Entry]\nExec=/usr/bin/editor\n' >"$home/Schreibtisch/Editor.desktop"
[ -z "$(run)" ] || fail "an empty profile lists: $(run)"
run >"$home/before"

mkdir -p "$home/.local/share/icons/hicolor/256x256/apps"
printf 'png' >"$home/.local/share/icons/hicolor/256x256/apps/quillmora.png"
printf '[Desktop Entry]\nExec=/opt/Quillmora/quillmora --launch ab12cd34\n' >"$home/Schreibtisch/My World.desktop"
printf 'application/x-quillmora-instance=com.ostrevik.quillmora.desktop\n' >>"$home/.config/mimeapps.list"
# The Windows program's data in the default Wine prefix and in the one WINEPREFIX names.
mkdir -p "$home/.wine/drive_c/users/player/AppData/Roaming/com.ostrevik.quillmora/instances/ab12cd34/saves/World"
printf 'level' >"$home/.wine/drive_c/users/player/AppData/Roaming/com.ostrevik.quillmora/instances/ab12cd34/saves/World/level.dat"
mkdir -p "$home/other-prefix/drive_c/users/player/AppData/Local/com.ostrevik.quillmora"
after=$(run)
for want in "icons/hicolor/256x256/apps/quillmora.png f" "Schreibtisch/My World.desktop f" \
  "mimeapps.list: application/x-quillmora-instance=com.ostrevik.quillmora.desktop" \
  ".wine/drive_c/users/player/AppData/Roaming/com.ostrevik.quillmora/instances/ab12cd34/saves/World/level.dat f" \
  "other-prefix/drive_c/users/player/AppData/Local/com.ostrevik.quillmora d"; do
  printf '%s\n' "$after" | grep -qF "$want" || fail "\"$want\" is not listed in:
$after"
done
printf '%s\n' "$after" | grep -q "Editor.desktop" && fail "a launcher of another program is listed"

out=$(run compare "$home/before")
[ $? -eq 1 ] || fail "a changed profile compares equal"
printf '%s\n' "$out" | grep -qF "+$home/Schreibtisch/My World.desktop f" || fail "the change is not named: $out"
printf '%s\n' "$out" | grep -q "another program on this machine" || fail "the message does not say who may have made it: $out"
run >"$home/now"
run compare "$home/now" >/dev/null || fail "an unchanged profile compares unequal"
echo "profile_state_test: ok"

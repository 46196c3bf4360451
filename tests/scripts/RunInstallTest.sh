#!/bin/bash
# What scripts/run builds is everything "cmake --install" installs from the
# build folder, and "cmake --install --strip" from it gives a whole
# installation: stripped programs, the icons, a launcher and a desktop entry
# that desktop-file-validate accepts. It reads the graph of the test build
# rather than building again: every file the build makes that the install
# copies must be made by the targets scripts/run names.
#   RunInstallTest.sh <source folder> <build folder> <cmake> <ninja>
set -euo pipefail
source=$1
build=$(cd "$2" && pwd)
cmake=$3
ninja=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

targets=$(sed -n 's/^cmake --build "\$build" --target //p' "$source/scripts/run")
[ -n "$targets" ] || { echo "FAIL: scripts/run names no target to build" >&2; exit 1; }

# All that building those targets makes or reads, as paths in the build folder.
# shellcheck disable=SC2086
"$ninja" -C "$build" -t graph $targets | sed -n 's/.*\[label="\([^"]*\)".*/\1/p' | sed "s|^$build/||" | sort -u >"$work/built"
"$ninja" -C "$build" -t targets all | sed -e 's/: [^:]*$//' -e "s|^$build/||" | sort -u >"$work/outputs"
# The build folder's files and folders the install copies.
grep -rhoE 'FILES "[^"]+"' --include=cmake_install.cmake "$build" |
  sed -e 's/^FILES "//' -e 's/"$//' -e "s|^$build/||" | sort -u >"$work/installed"
[ -s "$work/installed" ] || fail "no install rule copies from the build folder"
while read -r copied; do
  while read -r output; do
    grep -qxF "$output" "$work/built" ||
      fail "the install copies $output, which the targets of scripts/run ($targets) do not build"
  done < <(grep -E "^$(sed 's/[.[\*^$]/\\&/g' <<<"$copied")(/|$)" "$work/outputs" || true)
done <"$work/installed"

# The install a person makes, staged.
prefix=/usr
stage="$work/stage"
DESTDIR="$stage" "$cmake" --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
  fail "cmake --install --strip failed: $(cat "$work/install.log")"
root="$stage$prefix"
entry="$root/share/applications/com.torvanel.quillmark.desktop"
if [ -f "$entry" ]; then
  validation=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $validation"
  [ -z "$validation" ] || fail "desktop-file-validate: $validation"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "$exec_line" = "$prefix/lib/quillmark/Quillmark.app/Contents/MacOS/Quillmark %F" ] ||
    fail "the entry starts $exec_line"
else
  fail "no desktop entry at $entry"
fi
icon=$(sed -n 's/^Icon=//p' "$entry" 2>/dev/null || true)
[ -f "$root/share/icons/hicolor/256x256/apps/$icon.png" ] || fail "no icon $icon in the hicolor theme"
[ ! -e "$root/share/icons/hicolor/.built" ] || fail "the build's stamp is installed"
program="$root/lib/quillmark/Quillmark.app/Contents/MacOS/Quillmark"
[ "$(readlink -f "$root/bin/quillmark")" = "$(readlink -f "$program")" ] ||
  fail "bin/quillmark does not lead to the program"
[ -x "$program" ] || fail "the program is not installed executable"
programs=0
while read -r file; do
  if head -c 4 "$file" | cmp -s - <(printf '\177ELF'); then
    programs=$((programs + 1))
    readelf -S -W "$file" | grep -qE '\.(debug_info|symtab)\b' && fail "${file#"$root"} is not stripped"
  fi
done < <(find "$root" -type f)
# The program, its PDF worker and document reader, its two helpers and the two modules.
[ "$programs" -eq 7 ] || fail "$programs programs and modules installed, not 7"

[ "$failures" -eq 0 ] || exit 1
echo "ok"

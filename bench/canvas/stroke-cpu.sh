#!/usr/bin/env bash
# The editor's CPU per stroke, measured on the built program on a private
# Xvfb display with openbox: an image is opened, and STROKES arrows (or the
# tool whose key TOOL names) are dragged through XTEST as a hand would: 24
# pointer motions 16 ms apart over 300 × 40 pixels. For each stroke it prints
# the program's user and system CPU from /proc/<pid>/stat, from the press
# until the canvas has settled, in milliseconds.
#
#   bench/canvas/stroke-cpu.sh [build folder] [image]
#
# STROKES (16), TOOL (a), DISPLAY_NUMBER (a free one) and SIZE (1920x1080)
# are read from the environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
image=${2:-$root/tests/fixtures/desktop-2560x1440.png}
strokes=${STROKES:-16}
tool=${TOOL:-a}
size=${SIZE:-1920x1080}
program="$build/Quillmark.app/Contents/MacOS/Quillmark"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

display=${DISPLAY_NUMBER:-}
if [ -z "$display" ]; then
  for candidate in $(seq 140 240); do
    [ -e "/tmp/.X11-unix/X$candidate" ] || [ -e "/tmp/.X$candidate-lock" ] || { display=$candidate; break; }
  done
fi
home=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap finish EXIT

Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
python3 - "$XDG_CONFIG_HOME/com.torvanel.quillmark.plist" <<'EOF'
import plistlib, sys
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"setupWizardCompleted": True}, f, fmt=plistlib.FMT_BINARY)
EOF

"$program" "$image" >"$home/log" 2>&1 &
pid=$!
pids+=($pid)

window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name "Quillmark|Image|Screenshot|desktop" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no editor window; the program said:" >&2; cat "$home/log" >&2; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$window")"
# The image lies left of the sidebar, around the window's middle.
centre_x=$((X + (WIDTH - 300 + 92) / 2))
centre_y=$((Y + HEIGHT / 2))
sleep 1.5

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
settle() {
  # Until the program has used no CPU for 150 ms, at most 3 s.
  local last now
  last=$(cpu)
  for _ in $(seq 20); do
    sleep 0.15
    now=$(cpu)
    [ "$now" = "$last" ] && return
    last=$now
  done
}

xdotool key "$tool"
settle
total=0
for stroke in $(seq "$strokes"); do
  x=$((centre_x - 150))
  y=$((centre_y - 240 + ((stroke - 1) % 16) * 30))
  # A click beside the strokes deselects the last one, so that the press
  # starts a new one.
  if [ "$stroke" -gt 1 ]; then
    xdotool mousemove "$((centre_x + 250))" "$((centre_y + 260))" click 1
  fi
  xdotool mousemove "$x" "$y"
  settle
  before=$(cpu)
  xdotool mousedown 1
  for step in $(seq 24); do
    xdotool mousemove "$((x + step * 300 / 24))" "$((y + step * 40 / 24))"
    sleep 0.016
  done
  xdotool mouseup 1
  settle
  after=$(cpu)
  ms=$(( (after - before) * 1000 / ticks ))
  total=$((total + ms))
  echo "stroke $stroke: $ms ms"
done
echo "mean: $((total / strokes)) ms over $strokes strokes (load $(cut -d' ' -f1 /proc/loadavg))"

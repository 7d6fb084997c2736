#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window on its first page, on a virtual screen.
set -euo pipefail
cd "$(dirname "$0")/.."
display=:99
home=$(mktemp -d)
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill "$app" "$xvfb" 2>/dev/null; rm -rf "$home"' EXIT
sleep 1
DISPLAY=$display XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home build/src/app/brevanto &
app=$!
sleep 2
geometry=$(DISPLAY=$display xwininfo -root -tree | awk '/"Brevanto [0-9]/ {print $(NF-1)}')
mkdir -p docs
DISPLAY=$display xwd -root -silent | /usr/bin/convert xwd:- -crop "$geometry" +repage docs/screenshot.png
echo "docs/screenshot.png ($geometry)"

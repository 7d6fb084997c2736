#!/usr/bin/env bash
# Installs what is missing, builds and starts Brevanto.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kein Bildschirm gefunden: starten Sie Brevanto ohne Bildschirm mit: xvfb-run ./run.sh" >&2
  exit 1
fi
exec build/src/app/brevanto "$@"

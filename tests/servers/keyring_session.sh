#!/bin/sh
# Runs a command inside a session bus of its own, with a fresh login keyring unlocked by
# gnome-keyring-daemon, and stops that daemon by its PID afterwards.
# usage: keyring_session.sh COMMAND [ARGUMENTS...]
set -eu
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "Für den Schlüsselbund-Test fehlt $tool (Pakete dbus, gnome-keyring)." >&2; exit 1; }
done
exec dbus-run-session -- sh -c '
  set -eu
  home=$(mktemp -d)
  export HOME="$home" XDG_DATA_HOME="$home/.local/share"
  export $(printf test | gnome-keyring-daemon --unlock --components=secrets | tr -d "\r")
  pid=
  for _ in $(seq 50); do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
          awk "/uint32/ {print \$2}")
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "gnome-keyring-daemon bietet keinen Secret Service an." >&2; exit 1; }
  rc=0
  "$@" || rc=$?
  kill "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; do sleep 0.1; done
  rm -rf "$home"
  exit $rc
' keyring "$@"

#!/usr/bin/env bash
# Runs a test that must itself listen on a well-known port (a DNS server on 53): as root
# directly; as an ordinary user still as that user, given only the right to bind such ports,
# which sudo grants.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec "$@"
fi
if ! sudo -n true 2>/dev/null; then
  echo "$(basename "$1") listens on a port below 1024: run it as root or with sudo that asks no password" >&2
  exit 1
fi
exec sudo -n -E setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups \
  --inh-caps=+net_bind_service --ambient-caps=+net_bind_service -- "$@"

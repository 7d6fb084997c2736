#!/usr/bin/env bash
# Runs scripts/setup.sh against stand-ins for the package tools and cmake, as root and as an
# unprivileged user, for both purposes, and checks what it called.
set -uo pipefail
script=${1:?path to setup.sh}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin" "$work/tree/scripts"
cp "$script" "$work/tree/scripts/setup.sh"
chmod -R a+rwX "$work/tree"

# Each stand-in appends one line to $LOG: its name, then its arguments.
stand_in() {
  printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"
  chmod 755 "$work/bin/$1"
}
stand_in dpkg-query 'echo "dpkg-query $*" >>"$LOG"; exit 1'
stand_in apt-get 'echo "apt-get $* DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}" >>"$LOG"; exit "${FAKE_APT_EXIT:-0}"'
stand_in debconf-set-selections 'echo "debconf-set-selections $(cat)" >>"$LOG"'
stand_in cmake 'echo "cmake $*" >>"$LOG"'
stand_in sudo 'echo "sudo $*" >>"$LOG"; [ "$1" = -E ] && shift; exec "$@"'

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# run_setup <user> <purpose> [env...]: leaves the log in $log, output in $out, status in $status.
run_setup() {
  local user=$1 purpose=$2; shift 2
  log="$work/$user-$purpose.log"; out="$work/$user-$purpose.out"
  : >"$log"; chmod 666 "$log"
  local cmd=(env PATH="$work/bin:/usr/bin:/bin" LOG="$log" "$@" bash "$work/tree/scripts/setup.sh" "$purpose")
  if [ "$user" = "$(id -un)" ]; then
    "${cmd[@]}" >"$out" 2>&1
  elif [ "$user" = root ]; then
    sudo -n -- "${cmd[@]}" >"$out" 2>&1
  else
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups -- "${cmd[@]}" >"$out" 2>&1
  fi
  status=$?
}

# check_run <user> <purpose>: every package the script asked about is installed by exactly one
# apt-get install, root calls no sudo, a user goes through sudo, and the build starts.
check_run() {
  local user=$1 purpose=$2
  case="$user/$purpose"
  run_setup "$user" "$purpose"
  [ "$status" -eq 0 ] || { fail "exit status $status: $(tail -n 3 "$out")"; return; }
  local queried installs install_args
  queried=$(sed -n 's/^dpkg-query .* \([^ ]*\)$/\1/p' "$log" | tr '\n' ' ' | sed 's/ $//')
  [ -n "$queried" ] || fail "no package was looked up"
  installs=$(grep -c '^apt-get .*install' "$log")
  [ "$installs" -eq 1 ] || fail "expected one apt-get install, saw $installs"
  install_args=$(sed -n 's/^apt-get install -y -qq --no-install-recommends \(.*\) DEBIAN_FRONTEND=noninteractive$/\1/p' "$log")
  [ "$install_args" = "$queried" ] || fail "installed '$install_args', missing were '$queried'"
  if [ "$user" = root ]; then
    ! grep -q '^sudo' "$log" || fail "sudo called as root"
  else
    grep -q '^sudo -E apt-get install' "$log" || fail "apt-get install not run through sudo -E"
    ! grep -qE '^sudo (-E )?cmake' "$log" || fail "the build runs as root"
  fi
  grep -q '^debconf-set-selections postfix postfix/main_mailer_type select No configuration' "$log" \
    || fail "postfix question not answered"
  grep -q '^cmake --build build' "$log" || fail "build not started"
  case $purpose in
    run) ! grep -qw postfix <<<"$queried" || fail "run installs test servers"
         grep -q '^cmake --build build .*--target brevanto$' "$log" || fail "run builds more than the program" ;;
    test) grep -qw postfix <<<"$queried" && grep -qw qt6-base-dev <<<"$queried" \
            || fail "test purpose lacks run or test packages"
          ! grep -q '^cmake --build build .*--target' "$log" || fail "test builds only some targets" ;;
  esac
}

# Root checks itself and an unprivileged user; an ordinary user checks itself and, through sudo, root.
if [ "$(id -u)" -eq 0 ]; then
  users=(root nobody)
elif sudo -n true 2>/dev/null; then
  users=(root "$(id -un)")
else
  echo "FAIL: the run as root needs root or sudo that asks no password; $(id -un) has neither"
  exit 1
fi

for user in "${users[@]}"; do
  for purpose in run test; do
    check_run "$user" "$purpose"
  done
  # A failed install stops before the build, names the packages and reports failure.
  case="$user/failed install"
  run_setup "$user" test FAKE_APT_EXIT=100
  [ "$status" -ne 0 ] || fail "exit status 0 after a failed install"
  grep -q 'fehlgeschlagen.*postfix' "$out" || fail "message does not name the packages: $(tail -n 2 "$out")"
  ! grep -q '^cmake' "$log" || fail "build attempted after a failed install"
done

# An unknown purpose is refused before anything is installed.
case="unknown purpose"
run_setup "${users[0]}" bogus
[ "$status" -ne 0 ] && ! grep -q '^apt-get' "$log" || fail "unknown purpose accepted"

[ "$failures" -eq 0 ] && echo "setup.sh: all cases passed"
exit $((failures > 0))

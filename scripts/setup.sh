#!/usr/bin/env bash
# Installs the Debian packages a purpose needs ("run" or "test"), only those missing,
# then configures and builds into build/. Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=${1:-run}
case "$purpose" in
  run|test) ;;
  *) echo "Aufruf: $0 run|test" >&2; exit 2 ;;
esac

run_packages=(cmake ninja-build g++ qt6-base-dev qt6-qpa-plugins libgl-dev libqt6sql6-sqlite wngerman publicsuffix
              qt6-translations-l10n qt6-networkauth-dev qtkeychain-qt6-dev
              libsecret-1-0 hunspell-de-de hunspell-tools pkg-config libgmime-3.0-dev libcurl4-openssl-dev libssl-dev)
test_packages=(python3 python3-aiosmtpd postfix dovecot-pop3d dnsmasq-base dnsutils qpdf poppler-utils
               openssl ca-certificates xvfb x11-apps imagemagick html2text enscript ghostscript
               hunspell manpages-de spamassassin
               gnome-keyring libsecret-tools dbus dovecot-imapd opendkim opendkim-tools opendmarc
               postfix-policyd-spf-python)
packages=("${run_packages[@]}")
[ "$purpose" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# As root commands run directly; an ordinary user goes through sudo, keeping the environment
# so that apt-get sees DEBIAN_FRONTEND.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo -E "$@"
  fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The test servers are started by the tests; their system daemons must not start on install.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee /usr/sbin/policy-rc.d >/dev/null
    as_root chmod +x /usr/sbin/policy-rc.d
  fi
  echo "postfix postfix/main_mailer_type select No configuration" | as_root debconf-set-selections
  if ! as_root apt-get update -qq || ! as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "Die Installation ist fehlgeschlagen; diese Pakete fehlen noch: ${missing[*]}" >&2
    exit 1
  fi
fi

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Running needs only the program; the tests and benchmarks are built for testing.
if [ "$purpose" = run ]; then
  cmake --build build --parallel "$(nproc)" --target brevanto
else
  cmake --build build --parallel "$(nproc)"
fi

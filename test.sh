#!/usr/bin/env bash
# Installs what is missing (test servers too), builds, runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh test
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"

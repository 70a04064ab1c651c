#!/usr/bin/env bash
# Builds Velmo with its tests and benchmarks and runs every test (CTest). The
# server engine's tests get a throwaway PostgreSQL server
# (scripts/test-server.sh), stopped when this script ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/test-server.sh
trap stop_test_server EXIT
start_test_server
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"

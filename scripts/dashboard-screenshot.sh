#!/bin/sh
# Refreshes docs/dashboard.png, the README's picture of the dashboard: the
# browser test drives the page over three simulated panels and an unreachable
# address, and saves what Chromium shows at its end.
set -eu
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh test
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
rm -f build/native/dashboard.png
ctest --preset native -R '^DashboardInBrowser\.' >/dev/null || {
  echo "the dashboard's browser test failed: ctest --preset native -R DashboardInBrowser shows why" >&2
  exit 1
}
[ -s build/native/dashboard.png ] || { echo "the browser test made no screenshot (was it skipped?)" >&2; exit 1; }
cp build/native/dashboard.png docs/dashboard.png
echo "docs/dashboard.png refreshed"

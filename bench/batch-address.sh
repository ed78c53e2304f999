#!/usr/bin/env bash
# "Assign addresses" for 50 simulated cameras on one factory address (root:
# network namespaces): the wall time from "Start" to the report, every
# camera changed and found again at its new address. The lab and the page's
# steps are the browser check's (tests/e2e/run-batch-address.sh).
#   bench/batch-address.sh WEB_PROGRAM CAMSIM OUTPUT_DIR [COUNT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../tests/e2e/run-batch-address.sh" "$1" "$2" "$3" "${4:-50}" bench

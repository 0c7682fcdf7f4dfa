#!/usr/bin/env bash
# Builds the page into OUT and tests it in BROWSER against the command BMPLIST,
# installing puppeteer-core as package-lock.json pins it where it is missing.
# usage: tests/web/run.sh BMPLIST OUT BROWSER...
set -euo pipefail
bmplist=$1 out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../scripts/web" "$out" >/dev/null
[ -d "$here/node_modules/puppeteer-core" ] || (cd "$here" && npm ci --no-audit --no-fund >/dev/null)
exec node "$here/page.mjs" "$bmplist" "$out/bmplist.html" "$here/../fixtures" "$@"

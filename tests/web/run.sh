#!/usr/bin/env bash
# Tests the built page in each BROWSER against the command BMPLIST, with
# puppeteer-core from tests/web/node_modules (scripts/setup test installs it
# as package-lock.json pins it). It builds and installs nothing.
# usage: tests/web/run.sh BMPLIST PAGE BROWSER...
#   PAGE  the page bmplist.html, or a build directory that holds it as web/bmplist.html
set -euo pipefail
bmplist=$1 page=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$page" ] && page=$page/web/bmplist.html
missing=()
[ -f "$page" ] || missing+=("the page $page (a build where clang++ for wasm32 is found makes it; scripts/web builds one)")
[ -d "$here/node_modules/puppeteer-core" ] || missing+=("$here/node_modules (scripts/setup test runs npm ci there)")
command -v node >/dev/null || missing+=("node (scripts/setup test installs it)")
if [ ${#missing[@]} -gt 0 ]; then
    printf 'tests/web/run.sh: missing %s\n' "${missing[@]}" >&2
    exit 1
fi
node "$here/bytes.mjs" "$bmplist" "$page" "$here/../fixtures" "$@"  # the bytes of pictures and pastes, first
# The project, the editor and the page's other cases each run whatever the ones before gave, so that one run says all that fails.
status=0
node "$here/project.mjs" "$bmplist" "$page" "$@" || status=$?  # the project of many icons and its exports
node "$here/editor.mjs" "$bmplist" "$page" "$here/../fixtures" "$@" || status=$?  # the editor's cues and the work kept
node "$here/page.mjs" "$bmplist" "$page" "$here/../fixtures" "$@" || status=$?
exit "$status"

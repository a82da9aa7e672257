#!/usr/bin/env bash
# Fails when an include of the App library (zorvline/src) goes against its layers: core < kit <
# parts < features < shell < debug, a feature's service/ without UI, its desktop/ and mobile/ apart,
# and a feature reaching another only through that one's service/. The exceptions of the day the
# layers were drawn are listed in scripts/app-layers-allowlist.txt, which only shrinks. See
# scripts/check-app-layers.py and the README, "Layout".
# usage: bash scripts/check-app-layers.sh [source root]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-$here/..}" && pwd)
exec python3 "$here/check-app-layers.py" --root "$root"

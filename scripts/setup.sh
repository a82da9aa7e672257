#!/usr/bin/env bash
# Installs whatever the build and the tests need and is missing (Debian 12, as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t wanted < <(cat scripts/apt-packages.txt */deps/apt.txt 2>/dev/null | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages used as test peers or build-time assets, one list per package.
if ls */deps/npm.txt >/dev/null 2>&1; then
  mapfile -t npmwanted < <(cat */deps/npm.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
  if [ ${#npmwanted[@]} -gt 0 ]; then
    if ! command -v npm >/dev/null 2>&1; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
    fi
    mkdir -p "$root/.deps/npm"
    need=()
    for p in "${npmwanted[@]}"; do
      name=${p%@*}; [ -z "$name" ] && name=$p
      [ -d "$root/.deps/npm/node_modules/$name" ] || need+=("$p")
    done
    if [ ${#need[@]} -gt 0 ]; then
      (cd "$root/.deps/npm" && [ -f package.json ] || echo '{"private":true}' > package.json
       cd "$root/.deps/npm" && npm install --no-audit --no-fund --silent "${need[@]}")
    fi
  fi
fi

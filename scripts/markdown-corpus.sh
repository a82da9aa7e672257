#!/usr/bin/env bash
# Gathers real Markdown files into a folder for the Markdown reading benchmark
# (ZORV_MARKDOWN_CORPUS): every *.md and *.markdown file, plain or gzipped, below
# /usr/share/doc and below any further folder given (say, Debian packages unpacked with
# `apt-get download` and `dpkg -x`), each under its own path. Then, for example:
#   bash scripts/markdown-corpus.sh /tmp/md-corpus /tmp/unpacked
#   ZORV_MARKDOWN_CORPUS=/tmp/md-corpus build/bin/zorv_richtext_markdown_reading_bench
set -euo pipefail
out=${1:?usage: markdown-corpus.sh <folder> [more folders to search]}
shift
mkdir -p "$out"
for root in /usr/share/doc "$@"; do
  [ -d "$root" ] || continue
  find "$root" -type f \( -iname '*.md' -o -iname '*.markdown' -o -iname '*.md.gz' -o -iname '*.markdown.gz' \) -print0 |
    while IFS= read -r -d '' f; do
      rel=${f#/}
      target="$out/${rel%.gz}"
      mkdir -p "$(dirname "$target")"
      case $f in
        *.gz) gzip -dc "$f" > "$target" ;;
        *) cp "$f" "$target" ;;
      esac
    done
done
find "$out" -type f | wc -l

#!/usr/bin/env bash
# Fails on JSON parsed anywhere but through the bounded readers of zorvline_shared
# (zorv::parseOutsideJson / tryParseOutsideJson, zorv::OutsideJsonParser): the JSON type's
# parse and its binary readers, a simdjson parser, Qt's JSON and CBOR readers and other JSON
# libraries. Test code (tests/ folders, testsupport/) and zorvline_shared itself are not
# checked; a line that reads text this program wrote itself carries "// own data: <why>".
# See the README, "Conventions for outside data".
# usage: bash scripts/check-outside-json.sh [source root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

patterns=(
  # nlohmann's readers, under our alias or its own names.
  '\b(Json|json|ordered_json|basic_json|OrderedJson)[[:space:]]*(<[^>]*>)?[[:space:]]*::[[:space:]]*(parse|sax_parse|from_cbor|from_msgpack|from_bson|from_ubjson|from_bjdata)[[:space:]]*\('
  '\b(json_sax_dom_parser|json_sax_dom_callback_parser|detail::parser)\b'
  # simdjson's parsers.
  '\b(dom|ondemand)::parser\b'
  # Qt's readers of JSON and CBOR text.
  '\bQJsonDocument::fromJson\b'
  '\bQCbor(Value|Map|Array)::fromCbor\b'
  # Other JSON libraries.
  '\b(cJSON_Parse|cJSON_ParseWithOpts|json_tokener_parse|yyjson_read|rapidjson::(Document|Reader)|boost::json::parse|Json::Reader|Json::CharReader)\b'
)
args=()
for p in "${patterns[@]}"; do args+=(-e "$p"); done

dirs=()
for d in "$root"/*/; do
  case "$(basename "$d")" in
  zorvline_shared | testsupport | build* | node_modules) continue ;;
  esac
  dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || exit 0

found=$(grep -rnE --include='*.cpp' --include='*.cc' --include='*.cxx' --include='*.h' --include='*.hpp' \
  --include='*.ipp' --include='*.inl' --exclude-dir=tests --exclude-dir=node_modules --exclude-dir=.git \
  "${args[@]}" "${dirs[@]}" | grep -vE '// own data: *[^[:space:]]' || true)
[ -z "$found" ] && exit 0

echo "JSON parsed outside the bounded readers of zorvline_shared:" >&2
while IFS= read -r line; do
  line=${line#"$root"/}
  echo "  ${line//\/\//\/}" >&2
done <<<"$found"
cat >&2 <<'EOF'
Read outside text with zorv::parseOutsideJson / tryParseOutsideJson (zorvline_shared/outside_json.h)
or zorv::OutsideJsonParser (zorvline_shared/outside_simdjson.h); end a line that reads text this
program wrote itself with "// own data: <why>".
EOF
exit 1

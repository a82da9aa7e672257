#!/usr/bin/env bash
# The outside-JSON check on a small planted tree: each kind of parse it must find fails it
# with its place named; marked lines, test code and zorvline_shared pass.
# usage: check_outside_json_test.sh <path of check-outside-json.sh>
set -uo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

plant() { # <file> <line>
  mkdir -p "$(dirname "$tree/$1")"
  printf '%s\n' "$2" >"$tree/$1"
}
expect() { # <0|1> <what>
  local output rc
  output=$(bash "$check" "$tree" 2>&1)
  rc=$?
  if [ "$rc" -ne "$1" ]; then
    echo "FAIL: $2: exit $rc, expected $1"
    echo "$output"
    failures=$((failures + 1))
  fi
  last_output=$output
}

violations=(
  'Json value = Json::parse(text);'
  'auto v = nlohmann::ordered_json::parse(bytes, nullptr, false);'
  'const auto v = json::parse (text);'
  'Json v = Json::from_cbor(bytes);'
  'Json::sax_parse(text.begin(), text.end(), &builder);'
  'simdjson::dom::parser parser;'
  'simdjson::ondemand::parser parser;'
  'const QJsonDocument doc = QJsonDocument::fromJson(bytes);'
  'const QCborValue v = QCborValue::fromCbor(bytes);'
  'Json v = Json::parse(text); // own data:'
)
for v in "${violations[@]}"; do
  rm -rf "${tree:?}"/*
  plant pkg/src/reader.cpp "$v"
  expect 1 "$v"
  case "$last_output" in
  *"pkg/src/reader.cpp:1:"*) ;;
  *)
    echo "FAIL: $v: the place is not named"
    echo "$last_output"
    failures=$((failures + 1))
    ;;
  esac
done

rm -rf "${tree:?}"/*
plant pkg/src/settings.cpp 'Json v = Json::parse(text); // own data: the settings this program wrote'
plant pkg/include/pkg/reader.h 'Json v = zorv::parseOutsideJson(text);'
plant pkg/tests/reader_test.cpp 'Json v = Json::parse(text);'
plant testsupport/src/fake.cpp 'Json v = Json::parse(text);'
plant zorvline_shared/src/outside_json.cpp 'Json::sax_parse(text.begin(), text.end(), &builder);'
plant pkg/src/notes.txt 'Json::parse('
expect 0 "marked lines, tests, test support and zorvline_shared"

plant pkg/bench/reader_bench.cpp 'Json v = Json::parse(text);'
expect 1 "a benchmark"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"

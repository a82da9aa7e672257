/*
 * Parses one fixed JSON array into a fresh element list. A test can therefore hand one list to the
 * cache and compare the outcome with a second, untouched parse of the same text.
 */
#pragma once
// Elements of every kind, with every field of an image cell set, as the copy and
// paste tests hand them to the copy cache.
#include "editor_test_printers.h"
#include "zorv_editor/entity/block_json.h"

namespace zorv::editor::fixtures {

// The order matters to the tests: they treat entry 1 as a text with children and entry 4 as one
// they can drop, and they look for the rust code block in the HTML.
inline const char *copySampleJson() {
    return R"([{"type":"title","level":1,"text":"标题 Title 🗓️"},)"
           R"({"type":"text","level":0,"indent":1,"alignment":"center","text":"plain ","children":[)"
           R"({"type":"text","level":0,"text":"bold","bold":true,"color":4294198070},)"
           R"({"type":"text","level":0,"text":" 链接 😀","url":"https://example.com/?a=1&b='2'","underline":true}]},)"
           R"({"type":"line","level":0},)"
           R"({"type":"code","level":0,"code":"fn main() {\n  println!(\"<hi>\");\n}","language":"rust"},)"
           R"({"type":"table","level":0,"alignments":{"0":"center","1":"right"},"rows":[)"
           R"([{"type":"text","level":0,"text":"a"},{"type":"image","level":0,"indent":2,"alignment":"right",)"
           R"("childNote":"n-1","id":"6f1c0a52-3b2d-11ef-9a4c-0242ac120002","file":"/s/assets/x.png","width":800,)"
           R"("height":400,"showWidth":200.5,"showHeight":100.25}],)"
           R"([{"type":"text","level":0,"itemType":"check","checked":true,"text":"done"},{"type":"image","level":0,)"
           R"("id":"7f1c0a52-3b2d-11ef-9a4c-0242ac120002","file":"","width":1,"height":1}]]},)"
           R"({"type":"image","level":0,"id":"8f1c0a52-3b2d-11ef-9a4c-0242ac120002","file":"/s/p.png","width":3,"height":2,"showWidth":90.0},)"
           R"({"type":"quote","level":0,"text":"引用"},)"
           R"({"type":"futureKind","level":0,"payload":{"kept":[1,2]}}])";
}

// Parses again on each call and gives the list to the caller, so moving it into a service or
// changing it leaves later calls unaffected.
inline ElementList copySampleElements() { return parseElementsJson(copySampleJson()); }

} // namespace zorv::editor::fixtures

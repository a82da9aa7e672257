#pragma once
// Conversions between stored block-editor JSON, elements and CRDT documents whose root
// array "blocks" holds one block map per top-level block. None keeps state.
#include "zorv_editor/entity/element_json_error.h"
#include "zorv_editor/entity/zov_element.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace crdt {
class YDoc;
class YMap;
class YText;
} // namespace crdt

namespace zorv::editor {

class ZovTextElement;

// A new document (client id 1) holding the blocks of stored JSON (UTF-8). The empty
// text, and JSON that is not a list, give a document with no blocks. Throws
// ElementJsonError for text that is not JSON (or not UTF-8), nesting past
// kMaxElementJsonNesting, an entry that is not an object or values of the wrong kinds.
std::shared_ptr<crdt::YDoc> jsonToYDoc(std::string_view utf8);
std::shared_ptr<crdt::YDoc> jsonToYDoc(const QString &json);

// The stored JSON of a document. Throws ElementJsonError for block maps with values
// of the wrong kinds.
std::string yDocToJsonUtf8(crdt::YDoc &doc);
QString yDocToJson(crdt::YDoc &doc);

// A new document (random client id) holding the elements' blocks.
std::shared_ptr<crdt::YDoc> elementsToYDoc(const ElementList &elements);

// The elements of a document's blocks, in order; maps with a missing or non-text type
// are left out. Throws ElementJsonError.
ElementList yDocToZovElements(crdt::YDoc &doc);

// The element of one block map, or null for a map without a text type.
std::unique_ptr<ZovElement> createZovElementFromYMap(const crdt::YMap &map);
// Copies a block map's values into an existing element, by the element's kind.
void applyYMapToElement(const crdt::YMap &map, ZovElement &element);
// Replaces a text element's children by the runs of a CRDT text.
void applyYTextToTextElement(crdt::YText &text, ZovTextElement &element);

} // namespace zorv::editor

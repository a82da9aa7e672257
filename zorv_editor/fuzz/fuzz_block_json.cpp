// Feeds arbitrary bytes to the block-editor JSON readers: into a CRDT document and back
// (which must then be stable), and through the exports and run operations of every element.
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/utils/y_doc.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zorv::editor;

namespace {

// Run operations at offsets taken from the input.
void exerciseRuns(const ZovTextElement &element, const uint8_t *data, size_t size) {
    const int length = element.length;
    auto pick = [&](size_t i) { return size ? int(data[i % size]) % (length + 3) - 1 : 0; };
    const int a = pick(0), b = pick(1);
    (void)element.subElement(a, b);
    (void)element.getElement({a, TextAffinity::upstream});
    (void)element.getSpan({{a, TextAffinity::downstream}, {b, TextAffinity::upstream}});

    ZovTextElement head = element;
    const ZovTextElement tail = head.splitText(a);
    bool simple = !element.isLeafItem();
    for (const auto &child : element.children)
        simple = simple && child.children.empty();
    // Splitting a plain block keeps its text, in order.
    if (simple && head.getText() + tail.getText() != element.getText())
        __builtin_trap();

    ZovTextElement deleted = element;
    deleted.deleteRange(std::min(a, b), std::max(a, b));
    ZovTextElement inserted = element;
    inserted.insertElement(b, tail);
    ZovTextElement merged = element;
    merged.merge(element);
}

void exerciseExports(const ZovElement &element, const uint8_t *data, size_t size) {
    (void)element.getMarkDown();
    (void)element.getHtml();
    (void)element.getText();
    (void)element.clone();
    if (element.kind() == ElementKind::text)
        exerciseRuns(static_cast<const ZovTextElement &>(element), data, size);
    if (element.kind() == ElementKind::table) {
        const auto &table = static_cast<const ZovTableElement &>(element);
        if (table.rows)
            for (const auto &row : *table.rows)
                for (const auto &cell : row)
                    if (cell)
                        exerciseExports(*cell, data, size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    ElementList elements;
    try {
        elements = parseElementsJson(input);
    } catch (const ElementJsonError &) {
        return 0;
    }
    for (const auto &element : elements)
        exerciseExports(*element, data, size);
    // The directly written text is the JSON value's text.
    zorv::Json list = zorv::Json::array();
    for (const auto &element : elements)
        list.push_back(element->toJson());
    if (elementsToJson(elements) != dumpElementJson(list))
        __builtin_trap();

    // What the reader took goes into a document and back without error, and a second
    // pass changes nothing.
    auto doc = jsonToYDoc(input);
    const std::string stored = yDocToJsonUtf8(*doc);
    auto again = jsonToYDoc(stored);
    if (yDocToJsonUtf8(*again) != stored)
        __builtin_trap();
    for (const auto &element : yDocToZovElements(*doc))
        exerciseExports(*element, data, size);
    return 0;
}

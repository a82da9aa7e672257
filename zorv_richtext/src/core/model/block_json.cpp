/*
 * Forwards model values to the codec's toJson overloads and counts the blocks encoded to text.
 */
#include "core/model/block_json.h"

#include "core/model/json_text.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <atomic>

namespace zorv::richtext::detail {

Json textAttributesJson(const TextAttributes &attributes) { return toJson(attributes); }
Json blockAttributesJson(const BlockAttributes &attributes) { return toJson(attributes); }
Json inlineJson(const InlineNode &node) { return toJson(node); }
Json blockJson(const BlockNode &block) { return toJson(block); }
Json documentJson(const RichTextDocument &document) { return toJson(document); }

namespace {
std::atomic<quint64> encodeCount{0};
}

std::string blockJsonText(const BlockNode &block) {
    // Counted before encoding, so a call that throws counts too; blockJson is not counted. Relaxed
    // order suffices, as the atomic add loses no increments and no other data depends on the
    // counter.
    encodeCount.fetch_add(1, std::memory_order_relaxed);
    return jsonText(toJson(block));
}

quint64 blockJsonEncodeCount() { return encodeCount.load(std::memory_order_relaxed); }

} // namespace zorv::richtext::detail

/*
 * Tells stored JSON of the older block editor from document JSON by shape alone: a root array is
 * accepted at once, and otherwise the entries of "blocks" go through the element check until one
 * matches.
 */
#include "controller/legacy_json_root.h"

#include "zorv_richtext/model_enums.h"

#include "core/text/white_space.h"

namespace zorv::richtext::detail {

namespace {

bool hasLegacyKey(const Json &object, const char *key) { return object.contains(key); }

} // namespace

bool looksLikeLegacyZovBlock(const Json &block) {
    if (!block.is_object())
        return false;
    QString kind;
    // A missing or null "type" leaves kind empty, so the key checks that don't need a kind still
    // apply.
    if (auto it = block.find("type"); it != block.end() && !it->is_null())
        kind = trimmedWhiteSpace(jsonValueText(*it)).toLower();
    if (kind == QLatin1String("title") || kind == QLatin1String("text") || kind == QLatin1String("line"))
        return true;
    if (hasLegacyKey(block, "children") || hasLegacyKey(block, "itemType"))
        return true;
    if (hasLegacyKey(block, "text") && !hasLegacyKey(block, "content"))
        return true;
    if (kind == QLatin1String("quote"))
        return !hasLegacyKey(block, "content");
    if (kind == QLatin1String("table"))
        return hasLegacyKey(block, "rows") && !hasLegacyKey(block, "table");
    if (kind == QLatin1String("image") || kind == QLatin1String("video")) {
        // An "assetId" outranks the weaker keys: an image with both "assetId" and "width" is not
        // taken as legacy.
        if (hasLegacyKey(block, "assetId"))
            return false;
        return hasLegacyKey(block, "file") || hasLegacyKey(block, "width") || hasLegacyKey(block, "height");
    }
    if (kind == QLatin1String("code"))
        return !hasLegacyKey(block, "id") && hasLegacyKey(block, "code");
    return false;
}

bool isLegacyZovJsonRoot(const Json &root) {
    if (root.is_array())
        return true;
    if (!root.is_object())
        return false;
    auto blocks = root.find("blocks");
    if (blocks == root.end() || !blocks->is_array())
        return false;
    // One match decides for the whole root; an empty array gives false.
    for (const Json &element : *blocks)
        if (element.is_object() && looksLikeLegacyZovBlock(element))
            return true;
    return false;
}

} // namespace zorv::richtext::detail

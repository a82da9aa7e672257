#include "features/files/service/content_file_uuid_extractor.h"

#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/outside_simdjson.h"

#include <QSet>

#include <exception>
#include <string>
#include <vector>

namespace zorv {
// Helpers of this file only; named so that no other file of a unity batch meets them.
namespace content_uuid_reader {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr std::size_t kUuidLength = 36;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether a uuid is written at `at`: hexadecimal digits with "-" after the
// 8th, 12th, 16th and 20th digit.
bool uuidAt(std::string_view text, std::size_t at) {
    if (text.size() - at < kUuidLength)
        return false;
    for (std::size_t i = 0; i < kUuidLength; ++i) {
        const char c = text[at + i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!isHexDigit(c)) {
            return false;
        }
    }
    return true;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool isFileFieldKey(std::string_view key) {
    // Longer than any of the words: no need to look further.
    if (key.size() > 11)
        return false;
    static const char *const kWords[] = {"assetid", "file",     "downloadurl", "playbackurl", "coverurl",
                                         "src",     "url",      "path",        "localfile",   "thumbnail",
                                         "poster",  "cover",    "source",      "videourl",    "asset"};
    const std::string lower = lowerAscii(key);
    for (const char *word : kWords)
        if (lower == word)
            return true;
    return false;
}

bool isLegacyIdKey(std::string_view key) {
    const std::string lower = lowerAscii(key);
    return lower == "id" || lower == "videoid";
}

bool isMediaType(const std::string &type) { return type == "image" || type == "video" || type == "file"; }

// The value as an object or array; callers have checked its type.
simdjson::dom::object asObject(element value) {
    simdjson::dom::object object;
    const simdjson::error_code error = value.get_object().get(object);
    Q_UNUSED(error);
    return object;
}
simdjson::dom::array asArray(element value) {
    simdjson::dom::array array;
    const simdjson::error_code error = value.get_array().get(array);
    Q_UNUSED(error);
    return array;
}

// The insertion-ordered set every reader adds into.
class UuidCollector {
public:
    void scanText(std::string_view text) {
        std::size_t at = 0;
        while (at + kUuidLength <= text.size()) {
            if (uuidAt(text, at)) {
                add(QString::fromLatin1(text.data() + at, qsizetype(kUuidLength)));
                at += kUuidLength;
            } else {
                ++at;
            }
        }
    }
    void scanText(const QString &text) {
        if (text.size() >= qsizetype(kUuidLength)) {
            const QByteArray utf8 = text.toUtf8();
            scanText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        }
    }
    QStringList take() { return std::move(_out); }

private:
    void add(QString uuid) {
        if (_seen.contains(uuid))
            return;
        _seen.insert(uuid);
        _out.append(std::move(uuid));
    }
    QStringList _out;
    QSet<QString> _seen;
};

// ---- rich-text and block-editor JSON, read with simdjson (depth bounded by the parser)

// The "type" of an object in lower case; empty when it has none or it is no text.
std::string lowerTypeOf(simdjson::dom::object object) {
    std::string_view type;
    if (object["type"].get_string().get(type) != simdjson::SUCCESS)
        return {};
    return lowerAscii(type);
}

void collectFromValue(element value, UuidCollector &out) {
    switch (value.type()) {
    case element_type::STRING: {
        std::string_view text;
        if (value.get_string().get(text) == simdjson::SUCCESS)
            out.scanText(text);
        break;
    }
    case element_type::OBJECT:
        for (const auto field : asObject(value))
            collectFromValue(field.value, out);
        break;
    case element_type::ARRAY:
        for (const element item : asArray(value))
            collectFromValue(item, out);
        break;
    default:
        break;
    }
}

void extractKnownFileFields(simdjson::dom::object object, bool includeLegacyId, UuidCollector &out) {
    for (const auto field : object)
        if (isFileFieldKey(field.key) || (includeLegacyId && isLegacyIdKey(field.key)))
            collectFromValue(field.value, out);
}

void walkRichTextJson(element value, UuidCollector &out) {
    if (value.type() == element_type::ARRAY) {
        for (const element item : asArray(value))
            walkRichTextJson(item, out);
        return;
    }
    if (value.type() != element_type::OBJECT)
        return;
    const simdjson::dom::object object = asObject(value);
    bool known = isMediaType(lowerTypeOf(object));
    if (!known)
        for (const auto field : object)
            if (isFileFieldKey(field.key)) {
                known = true;
                break;
            }
    if (known)
        extractKnownFileFields(object, false, out);
    for (const auto field : object) {
        const element_type type = field.value.type();
        if (type == element_type::OBJECT || type == element_type::ARRAY)
            walkRichTextJson(field.value, out);
        else if (isFileFieldKey(field.key))
            collectFromValue(field.value, out);
    }
}

// One block-editor element: media by their fields (legacy ids too), text
// elements by their children only, anything else by every value in it.
void extractFromElement(simdjson::dom::object object, UuidCollector &out) {
    const std::string type = lowerTypeOf(object);
    if (isMediaType(type)) {
        extractKnownFileFields(object, true, out);
    } else if (type == "text") {
        simdjson::dom::array children;
        if (object["children"].get_array().get(children) != simdjson::SUCCESS)
            return;
        for (const element child : children) {
            simdjson::dom::object childObject;
            if (child.get_object().get(childObject) == simdjson::SUCCESS)
                extractFromElement(childObject, out);
        }
    } else {
        for (const auto field : object)
            collectFromValue(field.value, out);
    }
}

void extractFromRichTextRoot(element root, UuidCollector &out) {
    if (root.type() == element_type::ARRAY) {
        for (const element item : asArray(root)) {
            simdjson::dom::object object;
            if (item.get_object().get(object) == simdjson::SUCCESS)
                extractFromElement(object, out);
        }
    } else if (root.type() == element_type::OBJECT) {
        walkRichTextJson(root, out);
    }
}

// ---- mind maps, read as documents

void extractFromMindNodeInfo(const mindmap::MindNodeInfo &info, UuidCollector &out) {
    if (info.content && !info.content->isEmpty())
        out.scanText(*info.content);
    try {
        // The record's stored JSON text, read left to right: the same uuids, in
        // the same order, as its values, without building the map.
        std::string json;
        info.appendJson(json);
        out.scanText(std::string_view(json));
    } catch (const std::exception &) {
        // That node's fields only; its children are still read.
    }
}

void extractFromMindMap(const QString &content, UuidCollector &out) {
    const Json parsed = parseOutsideJson(content);
    const std::shared_ptr<mindmap::MindDocument> document = mindmap::MindDocument::fromJson(parsed);
    document->loadRoots();
    // Depth first, children in order, without recursion: synced maps may be deep chains.
    std::vector<const mindmap::MindNode *> stack;
    for (auto root = document->roots.rbegin(); root != document->roots.rend(); ++root)
        stack.push_back(root->get());
    while (!stack.empty()) {
        const mindmap::MindNode *node = stack.back();
        stack.pop_back();
        extractFromMindNodeInfo(*node->info, out);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            if (*child)
                stack.push_back(child->get());
    }
    // Records no root reaches (a parent that is missing or a cycle) still name
    // their files: the map keeps them and writes them back.
    for (const mindmap::MindNodeInfoPtr &info : document->detachedInfos)
        if (info)
            extractFromMindNodeInfo(*info, out);
}

bool isRichTextContentType(const QString &lowerType) {
    return lowerType.contains(QLatin1String("rich")) || lowerType.contains(QLatin1String("text"));
}

} // namespace
} // namespace content_uuid_reader

bool ContentFileUuidExtractor::isValidUuid(const QString &text) {
    if (text.size() != qsizetype(content_uuid_reader::kUuidLength))
        return false;
    const QByteArray latin = text.toLatin1();
    return content_uuid_reader::uuidAt(std::string_view(latin.constData(), std::size_t(latin.size())), 0);
}

QStringList ContentFileUuidExtractor::extractFileUuids(const QString &content, const QString &contentType) {
    using namespace content_uuid_reader;
    if (content.isEmpty())
        return {};
    UuidCollector out;
    const QString type = contentType.toLower();
    try {
        if (type.contains(QLatin1String("mind"))) {
            extractFromMindMap(content, out);
            return out.take();
        }
        const QByteArray utf8 = content.toUtf8();
        OutsideJsonParser parser;
        element root;
        if (parser.parse(utf8.constData(), std::size_t(utf8.size())).get(root) != simdjson::SUCCESS)
            return {};
        if (isRichTextContentType(type)) {
            extractFromRichTextRoot(root, out);
            return out.take();
        }
        // No known type: the content tells.
        if (root.type() == element_type::OBJECT) {
            const simdjson::dom::object object = asObject(root);
            if (object["nodes"].error() == simdjson::SUCCESS || object["primaryRootId"].error() == simdjson::SUCCESS) {
                extractFromMindMap(content, out);
            } else if (simdjson::dom::array blocks; object["blocks"].get_array().get(blocks) == simdjson::SUCCESS) {
                extractFromRichTextRoot(root, out);
            }
        } else if (root.type() == element_type::ARRAY) {
            extractFromRichTextRoot(root, out);
        }
    } catch (const std::exception &) {
        // What was found before the failure stands.
    }
    return out.take();
}

} // namespace zorv

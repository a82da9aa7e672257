/*
 * Converts a node's record to and from JSON. Reading goes through one template for both views:
 * each member's key is looked up in a table and the value is stored in the matching field, with
 * type errors thrown as exceptions. Writing either builds a Json object or appends compact text
 * directly to a string. The key table, the field enum and the sequence of calls in appendJson
 * share one order and must be changed together.
 */
#include "zorv_mindmap/data/mind_node_info.h"

#include "data/mind_json.h"
#include "zorv_editor/file_utils.h"

#include <nlohmann/detail/conversions/to_chars.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace zorv::mindmap {

// A key's position is its MindField number and also its place in appendJson. Inserting a name here
// without doing the same in both would silently assign values to the wrong fields.
const char *const MindNodeInfo::kKeys[MindNodeInfo::kKeyCount] = {
    "uuid",        "parentId", "nodeType",   "content",   "fontColor",      "backgroundColor", "borderColor",
    "fontSize",    "borderWidth", "borderRadius", "width", "height",         "padding",         "margin",
    "link",        "zorvLink", "expand",     "rootX",     "rootY",          "index",           "isTodo",
    "isChecked",   "note",     "linkTitle",  "image",     "imageWidth",     "imageHeight",     "imageShowWidth",
    "imageShowHeight", "formula", "formulaWidth", "formulaHeight"};

MindNodeInfo::MindNodeInfo() : uuid(editor::UuidUtils::v1()) {}

// Generates an id only when none is passed; a passed one is used as it is.
MindNodeInfo::MindNodeInfo(std::optional<QString> id) : uuid(id ? std::move(*id) : editor::UuidUtils::v1()) {}

MindNodeInfoPtr MindNodeInfo::copyWith(std::optional<qint64> newIndex, std::optional<QString> newParentId) const {
    auto copy = std::make_shared<MindNodeInfo>(*this);
    // The index is overwritten even when newIndex is empty, which clears it, while an empty
    // newParentId leaves the old parent id in place. The uuid is copied too, so the copy stands
    // for the same node.
    copy->index = newIndex;
    if (newParentId)
        copy->parentId = std::move(newParentId);
    return copy;
}

namespace detail {

void throwMindTypeError(std::string_view key, const char *expected) {
    // For fontSize and "a number" the text reads: mind map JSON: "fontSize" must be a number or
    // null.
    throw MindJsonTypeError("mind map JSON: \"" + std::string(key) + "\" must be " + expected + " or null");
}

void appendMindString(std::string &out, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        // Plain char may be signed, and UTF-8 bytes from 0x80 up would then be negative and pass
        // the test for control characters below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendMindInteger(std::string &out, qint64 value) {
    // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
    // of room and its error code is not examined.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendMindReal(std::string &out, double value) {
    // JSON has no notation for NaN or infinity. Such a value reads back as an unset field.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The JSON library's own shortest form, with ".0" on whole numbers.
    std::array<char, 64> buffer{};
    // Returns the end of the text and adds no terminating zero. The whole number 3 comes out as
    // 3.0, so it is parsed as a real again.
    char *end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), end);
}

namespace {

// Must list the fields in the order of kKeys, because the lookup table casts a position to this
// type.
enum class MindField {
    uuid, parentId, nodeType, content, fontColor, backgroundColor, borderColor, fontSize, borderWidth,
    borderRadius, width, height, padding, margin, link, zorvLink, expand, rootX, rootY, index, isTodo,
    isChecked, note, linkTitle, image, imageWidth, imageHeight, imageShowWidth, imageShowHeight, formula,
    formulaWidth, formulaHeight
};

const std::unordered_map<std::string_view, MindField> &mindFieldsByKey() {
    // Built once, on first use. The string views can serve as keys because they point at string
    // literals, which live as long as the program.
    static const std::unordered_map<std::string_view, MindField> fields = [] {
        std::unordered_map<std::string_view, MindField> m;
        for (int i = 0; i < MindNodeInfo::kKeyCount; ++i)
            m.emplace(MindNodeInfo::kKeys[i], MindField(i));
        return m;
    }();
    return fields;
}

// Stores one value in its field. A null resets the field, so when a key is repeated and the later
// value is null, the earlier value is lost.
template <typename V>
void readMindField(MindNodeInfo &info, MindField field, std::string_view key, const V &v, bool &hasUuid) {
    switch (field) {
    case MindField::uuid:
        if (auto id = readMindString(v, key)) {
            info.uuid = std::move(*id);
            hasUuid = true;
        } else {
            // The uuid is not optional, so a null is remembered in the flag instead. It also
            // cancels an id set by an earlier duplicate key, and the reader then generates a new
            // one.
            hasUuid = false;
        }
        break;
    case MindField::parentId: info.parentId = readMindString(v, key); break;
    case MindField::nodeType: info.nodeType = readMindString(v, key); break;
    case MindField::content: info.content = readMindString(v, key); break;
    // Colours must be integers, so a real is a type error here.
    case MindField::fontColor: info.fontColor = readMindInteger(v, key); break;
    case MindField::backgroundColor: info.backgroundColor = readMindInteger(v, key); break;
    case MindField::borderColor: info.borderColor = readMindInteger(v, key); break;
    // Accepts integers as well: 14 is stored as 14.0.
    case MindField::fontSize: info.fontSize = readMindNumber(v, key); break;
    case MindField::borderWidth: info.borderWidth = readMindNumber(v, key); break;
    case MindField::borderRadius: info.borderRadius = readMindNumber(v, key); break;
    case MindField::width: info.width = readMindNumber(v, key); break;
    case MindField::height: info.height = readMindNumber(v, key); break;
    case MindField::padding: info.padding = readMindNumber(v, key); break;
    case MindField::margin: info.margin = readMindNumber(v, key); break;
    case MindField::link: info.link = readMindString(v, key); break;
    case MindField::zorvLink: info.zorvLink = readMindString(v, key); break;
    case MindField::expand: info.expand = readMindBool(v, key); break;
    case MindField::rootX: info.rootX = readMindNumber(v, key); break;
    case MindField::rootY: info.rootY = readMindNumber(v, key); break;
    case MindField::index: info.index = readMindInteger(v, key); break;
    case MindField::isTodo: info.isTodo = readMindBool(v, key); break;
    case MindField::isChecked: info.isChecked = readMindBool(v, key); break;
    case MindField::note: info.note = readMindString(v, key); break;
    case MindField::linkTitle: info.linkTitle = readMindString(v, key); break;
    case MindField::image: info.image = readMindString(v, key); break;
    // The pixel size is whole numbers only, while the displayed size below may be fractional.
    case MindField::imageWidth: info.imageWidth = readMindInteger(v, key); break;
    case MindField::imageHeight: info.imageHeight = readMindInteger(v, key); break;
    case MindField::imageShowWidth: info.imageShowWidth = readMindNumber(v, key); break;
    case MindField::imageShowHeight: info.imageShowHeight = readMindNumber(v, key); break;
    case MindField::formula: info.formula = readMindString(v, key); break;
    case MindField::formulaWidth: info.formulaWidth = readMindNumber(v, key); break;
    case MindField::formulaHeight: info.formulaHeight = readMindNumber(v, key); break;
    }
}

} // namespace
} // namespace detail

struct MindNodeInfoReader {
    template <typename V>
    static MindNodeInfoPtr read(const V &map) {
        // A null or absent value also ends up here and throws.
        if (!map.isObject())
            throw MindJsonTypeError("mind map JSON: a node must be an object");
        // The id is settled after the members have been read.
        auto info = std::shared_ptr<MindNodeInfo>(new MindNodeInfo(MindNodeInfo::NoUuid{}));
        bool hasUuid = false;
        const auto &fields = detail::mindFieldsByKey();
        map.forEachMember([&](std::string_view key, const V &value) {
            // Unknown keys are skipped without an error and are not kept, so they disappear when
            // the record is written again.
            const auto it = fields.find(key);
            if (it != fields.end())
                detail::readMindField(*info, it->second, key, value, hasUuid);
        });
        // A missing or null uuid gets a new id, so reading the same text twice then gives two
        // different ids.
        if (!hasUuid)
            info->uuid = editor::UuidUtils::v1();
        return info;
    }
};

MindNodeInfoPtr detail::readMindNodeInfo(const MindLibraryView &map) { return MindNodeInfoReader::read(map); }
MindNodeInfoPtr detail::readMindNodeInfo(const MindSimdView &map) { return MindNodeInfoReader::read(map); }

// The view borrows the map only for the duration of the call; the strings are converted into the
// record's own.
MindNodeInfoPtr MindNodeInfo::fromJson(const Json &map) { return MindNodeInfoReader::read(detail::MindLibraryView(map)); }

namespace {

// An unset field becomes an explicit null rather than a missing key.
template <typename T>
Json mindJsonValue(const std::optional<T> &value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

// Writes every key, including those without a value. The key names are spelled out here, so a new
// field needs its own line.
Json MindNodeInfo::toJson() const {
    Json out = Json::object();
    out["uuid"] = uuid;
    out["parentId"] = mindJsonValue(parentId);
    out["nodeType"] = mindJsonValue(nodeType);
    out["content"] = mindJsonValue(content);
    out["fontColor"] = mindJsonValue(fontColor);
    out["backgroundColor"] = mindJsonValue(backgroundColor);
    out["borderColor"] = mindJsonValue(borderColor);
    out["fontSize"] = mindJsonValue(fontSize);
    out["borderWidth"] = mindJsonValue(borderWidth);
    out["borderRadius"] = mindJsonValue(borderRadius);
    out["width"] = mindJsonValue(width);
    out["height"] = mindJsonValue(height);
    out["padding"] = mindJsonValue(padding);
    out["margin"] = mindJsonValue(margin);
    out["link"] = mindJsonValue(link);
    out["zorvLink"] = mindJsonValue(zorvLink);
    out["expand"] = mindJsonValue(expand);
    out["rootX"] = mindJsonValue(rootX);
    out["rootY"] = mindJsonValue(rootY);
    out["index"] = mindJsonValue(index);
    out["isTodo"] = mindJsonValue(isTodo);
    out["isChecked"] = mindJsonValue(isChecked);
    out["note"] = mindJsonValue(note);
    out["linkTitle"] = mindJsonValue(linkTitle);
    out["image"] = mindJsonValue(image);
    out["imageWidth"] = mindJsonValue(imageWidth);
    out["imageHeight"] = mindJsonValue(imageHeight);
    out["imageShowWidth"] = mindJsonValue(imageShowWidth);
    out["imageShowHeight"] = mindJsonValue(imageShowHeight);
    out["formula"] = mindJsonValue(formula);
    out["formulaWidth"] = mindJsonValue(formulaWidth);
    out["formulaHeight"] = mindJsonValue(formulaHeight);
    return out;
}

namespace {

// The overloads are picked by the exact optional type, which is how the lambda in appendJson can
// pass it any field.
void appendMindValue(std::string &out, const std::optional<QString> &v) {
    if (v)
        detail::appendMindString(out, *v);
    else
        out += "null";
}
void appendMindValue(std::string &out, const std::optional<qint64> &v) {
    if (v)
        detail::appendMindInteger(out, *v);
    else
        out += "null";
}
void appendMindValue(std::string &out, const std::optional<double> &v) {
    if (v)
        detail::appendMindReal(out, *v);
    else
        out += "null";
}
void appendMindValue(std::string &out, const std::optional<bool> &v) {
    // Three outcomes: unset gives null, which reads back as unset and not as false.
    if (v)
        out += *v ? "true" : "false";
    else
        out += "null";
}

} // namespace

// Appends to out without clearing it, so several records can be written into one string. If the
// caller needs separators between records, it must add them.
void MindNodeInfo::appendJson(std::string &out) const {
    out += "{\"uuid\":";
    detail::appendMindString(out, uuid);
    // Starts at 1 because the uuid at position 0 has already been written. That first member also
    // lets each later one begin with a comma.
    int key = 1;
    const auto next = [&](const auto &value) {
        out += ",\"";
        // The name comes from the running position, not from the field passed in. Two swapped
        // calls below would store each value under the other's name without any error.
        out += kKeys[key++];
        out += "\":";
        appendMindValue(out, value);
    };
    next(parentId);
    next(nodeType);
    next(content);
    next(fontColor);
    next(backgroundColor);
    next(borderColor);
    next(fontSize);
    next(borderWidth);
    next(borderRadius);
    next(width);
    next(height);
    next(padding);
    next(margin);
    next(link);
    next(zorvLink);
    next(expand);
    next(rootX);
    next(rootY);
    next(index);
    next(isTodo);
    next(isChecked);
    next(note);
    next(linkTitle);
    next(image);
    next(imageWidth);
    next(imageHeight);
    next(imageShowWidth);
    next(imageShowHeight);
    next(formula);
    next(formulaWidth);
    // The 31st call uses position 31, the last of the 32 keys; one more would read past the table.
    next(formulaHeight);
    out += '}';
}

} // namespace zorv::mindmap

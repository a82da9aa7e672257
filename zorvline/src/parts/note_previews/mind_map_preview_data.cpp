/*
 * Reads loosely typed mind-map JSON into a small tree for a thumbnail. Tolerant readers turn
 * numbers, strings and nested rich text into plain values; the node list is then flattened into
 * infos, a root is picked, and children are attached by parent id under depth and count limits.
 * The finished tree gets a fingerprint over its titles, ids, sides, depths and styles. Input that
 * cannot be used ends in a fallback holding just a title. Separate shape checks judge whether some
 * JSON is a mind map at all.
 */
#include "parts/note_previews/mind_map_preview_data.h"

#include "zorvline_shared/json.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace zorv {

namespace mind_map_preview_readers {

namespace {

// Gives null for a missing key or a non-object, but a member holding JSON null comes back as a
// real pointer. The pointer refers into the map and lives no longer than it.
const Json *mindPreviewMember(const Json &map, const char *key) {
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// A value's text form: a string as it is, anything else as JSON.
QString mindPreviewTextForm(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

// Judged on the text form, so 0, false and even an empty object count as text ("0", "false",
// "{}"); missing, null and blank strings do not.
bool mindPreviewHasText(const Json *value) {
    return value && !value->is_null() && !mindPreviewTextForm(*value).trimmed().isEmpty();
}

// Casting a double outside the 64-bit range is undefined in C++, hence the two limits. The upper
// literal rounds to 2^63, the first value that no longer fits. NaN passes both comparisons, so
// callers must filter it out first.
qint64 mindPreviewSaturate(double v) {
    // Cut to an integer only inside the 64-bit range.
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

// Sixteen digits fill all 64 bits; with the top bit set the result turns negative, as
// "ffffffffffffffff" gives -1.
std::optional<qint64> mindPreviewParseHex(QStringView digits) {
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return qint64(v); // colours keep their low 32 bits
}

} // namespace

// Text outside the two word lists, like any array, object or null, gives none rather than false,
// so callers can tell "not said" from "no".
std::optional<bool> readBool(const Json *value) {
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        const double d = value->get<double>();
        return d != 0; // NaN is not 0
    }
    if (value->is_string()) {
        const QString t = value->get<QString>().trimmed().toLower();
        if (t == u"true" || t == u"1" || t == u"yes" || t == u"y")
            return true;
        if (t == u"false" || t == u"0" || t == u"no" || t == u"n")
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> readInt(const Json *value) {
    if (!value)
        return std::nullopt;
    // Tested before the signed case because the JSON library also reports unsigned numbers as
    // integers, and a value above the signed maximum has to be clamped here.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isnan(d))
            return std::nullopt;
        return mindPreviewSaturate(d);
    }
    if (!value->is_string())
        return std::nullopt;
    const QString t = value->get<QString>().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A decimal integer with an optional sign, or hexadecimal after "0x".
    {
        QStringView v(t);
        bool negative = false;
        // The sign is stripped from the view just to find the form: "-0x10" reads 16 and is
        // negated to -16, while a decimal is parsed from the whole text with its sign. Decimals
        // that fail here, such as "12.5", go on to the floating-point attempt and end as 12.
        if (v.startsWith(u'+') || v.startsWith(u'-')) {
            negative = v.startsWith(u'-');
            v = v.mid(1);
        }
        bool ok = false;
        if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            if (const std::optional<qint64> hex = mindPreviewParseHex(v.mid(2)))
                return negative ? -*hex : *hex;
        } else if (!v.isEmpty() && v.front().isDigit()) {
            const qlonglong n = t.toLongLong(&ok, 10);
            if (ok)
                return n;
        }
    }
    if (t.startsWith(u'#')) {
        QString digits = t.mid(1);
        // Six digits get "ff" in front, so "#ff8800" reads as ffff8800, or 4294936576. Other
        // lengths up to 16 digits are taken as written.
        if (digits.size() == 6)
            digits.prepend(QStringLiteral("ff"));
        if (const std::optional<qint64> hex = mindPreviewParseHex(digits))
            return hex;
    }
    // Last attempt, for forms such as "1e3" (1000) and integers too long for 64 bits, which
    // saturate.
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || std::isnan(d))
        return std::nullopt;
    return mindPreviewSaturate(d);
}

std::optional<double> readDouble(const Json *value) {
    if (!value)
        return std::nullopt;
    double d = 0;
    if (value->is_number()) {
        d = value->get<double>();
    } else if (value->is_string()) {
        bool ok = false;
        d = value->get<QString>().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Infinity and NaN are dropped so that they cannot reach the position comparisons or the style
    // sizes.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// Non-strings are accepted in their JSON form, which lets a numeric id 7 match a parent reference
// "7".
std::optional<QString> readString(const Json *value) {
    if (!value || value->is_null())
        return std::nullopt;
    const QString t = mindPreviewTextForm(*value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Walks nested rich text. Array entries are read one by one, blanks are dropped and the rest
// joined with a space, so [{"insert":"Plan"},{"insert":"A"}] gives "Plan A". In an object, the
// first listed key that yields text wins and the others are ignored.
std::optional<QString> readText(const Json *value) {
    if (!value)
        return std::nullopt;
    if (value->is_string() || value->is_number() || value->is_boolean())
        return readString(value);
    if (value->is_array()) {
        QStringList parts;
        for (const Json &entry : *value)
            if (std::optional<QString> t = readText(&entry); t && !t->trimmed().isEmpty())
                parts.append(*t);
        const QString joined = parts.join(u' ').trimmed();
        if (joined.isEmpty())
            return std::nullopt;
        return joined;
    }
    if (value->is_object()) {
        for (const char *key : {"text", "title", "content", "plainText", "label", "value", "insert"})
            if (std::optional<QString> t = readText(mindPreviewMember(*value, key)); t && !t->isEmpty())
                return t;
    }
    return std::nullopt;
}

std::optional<QString> readNodeTitle(const Json &node) {
    if (std::optional<QString> content = readText(mindPreviewMember(node, "content")))
        return content;
    for (const char *key : {"title", "text", "label", "name", "linkTitle", "note"})
        if (std::optional<QString> t = readText(mindPreviewMember(node, key)); t && !t->isEmpty())
            return t;
    // Without any text the node gets a word for its kind. Image is tested before formula, and
    // formula before to-do, so a node with both an image and a formula is titled as an image.
    const Json *type = mindPreviewMember(node, "nodeType");
    const QString nodeType = type && !type->is_null() ? mindPreviewTextForm(*type).trimmed().toLower() : QString();
    if (nodeType == u"image" || mindPreviewHasText(mindPreviewMember(node, "image")))
        return QStringLiteral("图片");
    if (nodeType == u"formula" || mindPreviewHasText(mindPreviewMember(node, "formula")))
        return QStringLiteral("公式");
    if (readBool(mindPreviewMember(node, "isTodo")) == true)
        return QStringLiteral("待办");
    return std::nullopt;
}

// Direct members win over nested objects, and an unreadable value falls through to the next key:
// {"x":"?","position":{"x":-40}} gives -40.
std::optional<double> readNodeX(const Json &node) {
    for (const char *key : {"rootX", "x", "dx", "offsetX", "positionX", "left"})
        if (std::optional<double> x = readDouble(mindPreviewMember(node, key)))
            return x;
    for (const char *objectKey : {"position", "offset", "rootPosition", "point"}) {
        const Json *object = mindPreviewMember(node, objectKey);
        if (!object || !object->is_object())
            continue;
        for (const char *key : {"x", "rootX", "dx", "left"})
            if (std::optional<double> x = readDouble(mindPreviewMember(*object, key)))
                return x;
    }
    return std::nullopt;
}

std::optional<MindMapPreviewSide> parseSide(const Json *value) {
    if (!value || value->is_null())
        return std::nullopt;
    // Numbers count by sign alone, so 0.5 means right and 0 leaves the side open.
    if (value->is_number()) {
        const double d = value->get<double>();
        if (d < 0)
            return MindMapPreviewSide::left;
        if (d > 0)
            return MindMapPreviewSide::right;
        return std::nullopt;
    }
    const QString t = mindPreviewTextForm(*value).trimmed().toLower();
    static const QSet<QString> left = {QStringLiteral("left"), QStringLiteral("l"), QStringLiteral("west"),
                                       QStringLiteral("negative"), QStringLiteral("-1"), QStringLiteral("左"),
                                       QStringLiteral("左侧")};
    static const QSet<QString> right = {QStringLiteral("right"), QStringLiteral("r"), QStringLiteral("east"),
                                        QStringLiteral("positive"), QStringLiteral("1"), QStringLiteral("右"),
                                        QStringLiteral("右侧")};
    if (left.contains(t))
        return MindMapPreviewSide::left;
    if (right.contains(t))
        return MindMapPreviewSide::right;
    return std::nullopt;
}

// isLeft is asked first and wins if both flags are true. A false flag says nothing about the other
// side. A "position" that holds coordinates as an object matches no side word, so the search
// simply moves on.
std::optional<MindMapPreviewSide> readExplicitSide(const Json &node) {
    if (readBool(mindPreviewMember(node, "isLeft")) == true)
        return MindMapPreviewSide::left;
    if (readBool(mindPreviewMember(node, "isRight")) == true)
        return MindMapPreviewSide::right;
    for (const char *key : {"side", "direction", "position", "branch", "layoutSide", "rootSide", "align", "placement"})
        if (std::optional<MindMapPreviewSide> side = parseSide(mindPreviewMember(node, key)))
            return side;
    return std::nullopt;
}

} // namespace mind_map_preview_readers



namespace {

struct MindPreviewNodeInfo {
    // Points into the decoded document, which must outlive this info.
    const Json *json = nullptr;
    MindMapPreviewNodeStyle style;
    std::optional<QString> id;
    std::optional<QString> parentId;
    std::optional<QString> title;
    std::optional<double> x;
    // Children are hidden just by an explicit false; an absent or unreadable value counts as
    // expanded.
    std::optional<bool> expand;

    static MindPreviewNodeInfo fromJson(const Json &node) {
        MindPreviewNodeInfo info;
        info.json = &node;
        info.style = MindMapPreviewNodeStyle::fromJson(node);
        // "uuid" takes precedence over "id", and children are matched against the chosen one: with
        // uuid "a" and id "1", a child must name "a" as its parent.
        info.id = mind_map_preview_readers::readString(node.contains("uuid") ? &node["uuid"] : nullptr);
        if (!info.id)
            info.id = mind_map_preview_readers::readString(node.contains("id") ? &node["id"] : nullptr);
        for (const char *key : {"parentId", "parentUuid", "parentUUID"}) {
            if (const auto it = node.find(key); it != node.end())
                info.parentId = mind_map_preview_readers::readString(&*it);
            if (info.parentId)
                break;
        }
        info.title = mind_map_preview_readers::readNodeTitle(node);
        info.x = mind_map_preview_readers::readNodeX(node);
        const auto expand = node.find("expand");
        info.expand = mind_map_preview_readers::readBool(expand == node.end() ? nullptr : &*expand);
        return info;
    }
};

struct MindPreviewBudget {
    // Shared by reference through the whole recursion; with the root, the tree holds at most 32
    // nodes.
    int remaining = 31;
};

QString mindPreviewNormalizeTitle(const std::optional<QString> &title, const std::optional<QString> &fallback) {
    const QString t = title.value_or(QString()).trimmed();
    if (!t.isEmpty())
        return t;
    const QString f = fallback.value_or(QString()).trimmed();
    if (!f.isEmpty())
        return f;
    return QStringLiteral("思维导图");
}

// Writes a node before its children. The depth is part of the text, so a node moved from sibling
// to child changes the fingerprint even when titles and ids stay the same.
void mindPreviewWriteChild(QString &text, const MindMapPreviewChild &child) {
    text += u';';
    text += child.title;
    text += u'|';
    text += child.id.value_or(QString());
    text += u'|';
    text += child.side == MindMapPreviewSide::left ? u'0' : u'1';
    text += u'|';
    text += QString::number(child.depth);
    text += u'|';
    text += QString::number(child.style.fingerprint());
    for (const MindMapPreviewChild &c : child.children)
        mindPreviewWriteChild(text, c);
}

QString mindPreviewFingerprint(const MindMapPreviewData &data) {
    QString text = data.title + u'|' + data.rootId.value_or(QString()) + u'|' + QString::number(data.rootStyle.fingerprint());
    for (const MindMapPreviewChild &c : data.children)
        mindPreviewWriteChild(text, c);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

using MindPreviewGroups = QHash<QString, QList<const MindPreviewNodeInfo *>>;

// Builds one level and recurses down to depth 3. "path" holds the ids from the root to the parent,
// "groups" the nodes by parent id. A parent without an id gets no children, since nothing can
// refer to it.
std::vector<MindMapPreviewChild> mindPreviewBuildChildren(MindPreviewBudget &budget, const MindPreviewGroups &groups,
                                                          int depth, std::optional<MindMapPreviewSide> inheritedSide,
                                                          const MindPreviewNodeInfo &parent,
                                                          const MindPreviewNodeInfo &root, const QSet<QString> &path) {
    std::vector<MindMapPreviewChild> out;
    if (depth > 3 || budget.remaining <= 0 || !parent.id)
        return out;
    const auto group = groups.constFind(*parent.id);
    if (group == groups.constEnd() || group->isEmpty())
        return out;
    for (const MindPreviewNodeInfo *node : *group) {
        if (budget.remaining <= 0)
            break;
        if (node->id && path.contains(*node->id))
            continue; // a cycle
        std::optional<MindMapPreviewSide> side = mind_map_preview_readers::readExplicitSide(*node->json);
        if (!side)
            side = inheritedSide;
        // With no explicit or inherited side, the position decides: root at 100 and node at 40
        // gives left. If the root has no x or both are equal, the sign of the node's x is used, so
        // -20 gives left. A node without x goes right.
        if (!side) {
            if (node->x && root.x && *node->x != *root.x)
                side = *node->x >= *root.x ? MindMapPreviewSide::right : MindMapPreviewSide::left;
            else if (!node->x)
                side = MindMapPreviewSide::right;
            else
                side = *node->x >= 0 ? MindMapPreviewSide::right : MindMapPreviewSide::left;
        }
        // A copy for each node, so siblings do not block one another; an id is refused just below
        // itself.
        QSet<QString> childPath = path;
        if (node->id)
            childPath.insert(*node->id);
        // Taken before descending, which makes the limit depth-first: a first child with 30
        // descendants uses all 31 and its later siblings are left out.
        --budget.remaining;
        MindMapPreviewChild child;
        if (node->expand != false && depth < 3)
            child.children = mindPreviewBuildChildren(budget, groups, depth + 1, side, *node, root, childPath);
        const QString title = node->title.value_or(QString()).trimmed();
        child.title = title.isEmpty() ? QStringLiteral("思维导图") : title;
        child.side = *side;
        child.id = node->id;
        child.depth = depth;
        child.style = node->style;
        out.push_back(std::move(child));
    }
    return out;
}

} // namespace

MindMapPreviewNodeStyle MindMapPreviewNodeStyle::fromJson(const Json &node) {
    auto member = [&node](const char *key) -> const Json * {
        if (!node.is_object())
            return nullptr;
        const auto it = node.find(key);
        return it == node.end() ? nullptr : &*it;
    };
    MindMapPreviewNodeStyle s;
    s.fontColor = mind_map_preview_readers::readInt(member("fontColor"));
    s.backgroundColor = mind_map_preview_readers::readInt(member("backgroundColor"));
    s.borderColor = mind_map_preview_readers::readInt(member("borderColor"));
    s.fontSize = mind_map_preview_readers::readDouble(member("fontSize"));
    s.borderWidth = mind_map_preview_readers::readDouble(member("borderWidth"));
    s.borderRadius = mind_map_preview_readers::readDouble(member("borderRadius"));
    s.width = mind_map_preview_readers::readDouble(member("width"));
    s.height = mind_map_preview_readers::readDouble(member("height"));
    s.padding = mind_map_preview_readers::readDouble(member("padding"));
    s.margin = mind_map_preview_readers::readDouble(member("margin"));
    return s;
}

size_t MindMapPreviewNodeStyle::fingerprint() const {
    // An absent value gets a constant of its own instead of being hashed as 0, keeping "not set"
    // apart from a stored zero.
    auto i = [](const std::optional<qint64> &v) { return v ? ::qHash(*v) ^ 0x9e37 : size_t(0x51ed); };
    auto d = [](const std::optional<double> &v) { return v ? ::qHash(*v) ^ 0x7f4a : size_t(0x2c1b); };
    return qHashMulti(0, i(fontColor), i(backgroundColor), i(borderColor), d(fontSize), d(borderWidth), d(borderRadius),
                      d(width), d(height), d(padding), d(margin));
}

int MindMapPreviewChild::nodeCount() const {
    int n = 1;
    for (const MindMapPreviewChild &c : children)
        n += c.nodeCount();
    return n;
}

// Counts the root too, so a fallback has 1 node.
int MindMapPreviewData::nodeCount() const {
    int n = 1;
    for (const MindMapPreviewChild &c : children)
        n += c.nodeCount();
    return n;
}

// Sorts by the side of the first level alone; deeper nodes stay with their parent whatever side
// they carry. The pointers refer into "children" and become invalid when that list changes or the
// data is destroyed.
std::vector<const MindMapPreviewChild *> MindMapPreviewData::leftChildren() const {
    std::vector<const MindMapPreviewChild *> out;
    for (const MindMapPreviewChild &c : children)
        if (c.side == MindMapPreviewSide::left)
            out.push_back(&c);
    return out;
}

std::vector<const MindMapPreviewChild *> MindMapPreviewData::rightChildren() const {
    std::vector<const MindMapPreviewChild *> out;
    for (const MindMapPreviewChild &c : children)
        if (c.side == MindMapPreviewSide::right)
            out.push_back(&c);
    return out;
}

MindMapPreviewData MindMapPreviewData::fallback(const std::optional<QString> &title) {
    MindMapPreviewData data;
    data.title = mindPreviewNormalizeTitle(title, QStringLiteral("思维导图"));
    data.fingerprint = mindPreviewFingerprint(data);
    return data;
}

MindMapPreviewData MindMapPreviewData::fromDecoded(const Json &decoded, const std::optional<QString> &title) {
    // Prepared first, so that each early return and the catch have a complete result to give.
    const MindMapPreviewData fallbackData = fallback(title);
    try {
        if (!decoded.is_object())
            return fallbackData;
        const auto nodesIt = decoded.find("nodes");
        if (nodesIt == decoded.end() || !nodesIt->is_array() || nodesIt->empty())
            return fallbackData;
        // Must be filled completely before the root and the groups are set: both keep pointers to
        // its elements, which a growing vector would move. Reading stops at 512 objects; entries
        // that are not objects are skipped and do not count.
        std::vector<MindPreviewNodeInfo> nodes;
        for (const Json &entry : *nodesIt) {
            if (!entry.is_object())
                continue;
            nodes.push_back(MindPreviewNodeInfo::fromJson(entry));
            if (nodes.size() == 512)
                break;
        }
        if (nodes.empty())
            return fallbackData;
        // The root is the node named by primaryRootId, else the first without a parent, else the
        // first in the list. An id that matches no node therefore falls through to the second
        // choice.
        const MindPreviewNodeInfo *root = nullptr;
        const auto primary = decoded.find("primaryRootId");
        if (std::optional<QString> primaryId = mind_map_preview_readers::readString(primary == decoded.end() ? nullptr : &*primary))
            for (const MindPreviewNodeInfo &n : nodes)
                if (n.id == primaryId) {
                    root = &n;
                    break;
                }
        if (!root)
            for (const MindPreviewNodeInfo &n : nodes)
                if (!n.parentId) {
                    root = &n;
                    break;
                }
        if (!root)
            root = &nodes.front();
        MindMapPreviewData data;
        data.title = mindPreviewNormalizeTitle(root->title, fallbackData.title);
        data.rootStyle = root->style;
        // Without an id no child can be attached, so the result is the root's title and style.
        if (!root->id) {
            data.fingerprint = mindPreviewFingerprint(data);
            return data;
        }
        // Each group keeps document order, which becomes the order of siblings. Nodes whose parent
        // is not reached from the root stay in their group and do not appear.
        MindPreviewGroups groups;
        for (const MindPreviewNodeInfo &n : nodes)
            if (n.parentId)
                groups[*n.parentId].append(&n);
        data.rootId = root->id;
        if (root->expand != false) {
            MindPreviewBudget budget;
            // The path starts with the root's id, so a root that is also listed as somebody's
            // child is not drawn again beneath itself.
            data.children = mindPreviewBuildChildren(budget, groups, 1, std::nullopt, *root, *root, {*root->id});
        }
        // Computed last because it covers the children; changing the data afterwards would leave
        // it stale.
        data.fingerprint = mindPreviewFingerprint(data);
        return data;
    } catch (...) {
        // A partly built tree is discarded in favour of the fallback.
        return fallbackData;
    }
}

// One non-blank member is enough, and non-strings count by their JSON form: {"id":0} passes,
// {"id":" "} does not.
bool MindMapPreviewData::looksLikeMindMapNode(const Json &value) {
    if (!value.is_object())
        return false;
    for (const char *key : {"uuid", "id", "content", "title", "parentId"}) {
        const auto it = value.find(key);
        if (it != value.end() && !it->is_null() &&
            !(it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump())).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool MindMapPreviewData::looksLikeMindMapJson(const Json &decoded) {
    if (!decoded.is_object())
        return false;
    auto hasText = [&decoded](const char *key) {
        const auto it = decoded.find(key);
        return it != decoded.end() && !it->is_null() &&
               !(it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump())).trimmed().isEmpty();
    };
    // A filled list needs one node-like entry, otherwise the checks below still get their turn. An
    // empty list passes with a non-blank primaryRootId, or when docId or noteId is merely present,
    // even as null.
    if (const auto nodes = decoded.find("nodes"); nodes != decoded.end() && nodes->is_array()) {
        if (!nodes->empty()) {
            for (const Json &entry : *nodes)
                if (looksLikeMindMapNode(entry))
                    return true;
        } else if (hasText("primaryRootId") || decoded.contains("docId") || decoded.contains("noteId")) {
            return true;
        }
    }
    // The first of these keys that is present and not null settles the answer:
    // {"root":{},"rootNode":{"id":"1"}} gives false without a look at rootNode.
    for (const char *key : {"root", "rootNode", "rootNodeInfo"}) {
        const auto it = decoded.find(key);
        if (it != decoded.end() && !it->is_null())
            return looksLikeMindMapNode(*it);
    }
    // The children list may be empty here; what counts is a non-blank title or content beside it.
    if (const auto children = decoded.find("children"); children != decoded.end() && children->is_array())
        return hasText("rootTitle") || hasText("title") || hasText("content");
    return false;
}

} // namespace zorv

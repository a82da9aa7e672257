/*
 * Reads, slices and builds the maps that stand for blocks and cells, whether or not they already
 * sit in a document. Most lookups go through value(), which picks between prelim and document
 * entries, while the peek functions walk the map's items directly and hand out pointers instead of
 * copies. The delta helpers share one way of counting: a UTF-16 unit of a string is one position
 * and an embed is one position, so an offset or count from one of them can be used with another.
 */
#include "editor/crdt/ys_map_utils.h"

#include "crdt/structs/content.h"
#include "crdt/structs/item.h"
#include "crdt/utils/y_doc.h"

#include <algorithm>

namespace zorv::editor::ys {

crdt::YValue value(const crdt::YMap &map, const QString &key) {
    // Without a document, a key that has no prelim entry still falls through to get(), so both
    // paths answer a missing key the same way.
    if (!map.doc && map.prelimContent.contains(key))
        return map.getPrelim(key);
    return map.get(key);
}

namespace {

// The first entry with the key settles the search. A deleted item can still be listed under its
// key, so it has to be turned into null here or removed values would show up again.
const crdt::Item *peekItem(const crdt::YMap &map, QLatin1String key) {
    for (const auto &[name, item] : map.map)
        if (name == key)
            return item && !item->deleted() ? item : nullptr;
    return nullptr;
}

} // namespace

// The kind is checked before the static_cast, which does no check of its own. The pointer refers
// into the item's content, so use it before the map changes and do not keep it.
const crdt::YValue *peekValue(const crdt::YMap &map, QLatin1String key) {
    const crdt::Item *item = peekItem(map, key);
    if (!item || item->contentKind() != crdt::ContentKind::Any)
        return nullptr;
    const auto &values = static_cast<const crdt::ContentAny *>(item->content.get())->content;
    // One item may carry several values; the last one is taken as the key's value.
    return values.empty() ? nullptr : &values.back();
}

const crdt::AbstractType *peekType(const crdt::YMap &map, QLatin1String key) {
    const crdt::Item *item = peekItem(map, key);
    if (!item || item->contentKind() != crdt::ContentKind::Type)
        return nullptr;
    return static_cast<const crdt::ContentType *>(item->content.get())->type.get();
}

// A missing type stays distinguishable from "text" here, which blockType() deliberately merges. A
// cell without a type is therefore not a text cell.
QString type(const crdt::YMap &map) {
    const auto v = value(map, QStringLiteral("type"));
    return v.isString() ? v.toString() : QString();
}

QString blockType(const crdt::YMap &map) {
    const auto v = value(map, QStringLiteral("type"));
    return v.isString() ? v.toString() : QStringLiteral("text");
}

bool isTextType(const QString &t) {
    return t == QLatin1String("text") || t == QLatin1String("quote") || t == QLatin1String("title");
}

std::shared_ptr<crdt::YText> text(const crdt::YMap &map, const QString &key) { return value(map, key).as<crdt::YText>(); }

int textLength(const crdt::YMap &map) {
    const auto t = text(map);
    return t ? int(t->length) : 0;
}

int codeLength(const crdt::YMap &map) {
    const auto t = map.get(QStringLiteral("code")).as<crdt::YText>();
    return t ? int(t->length) : 0;
}

std::optional<int> intValue(const crdt::YMap &map, const QString &key) {
    const auto v = value(map, key);
    // A number held as any other kind gives nullopt; nothing is converted.
    if (v.kind() == crdt::YValue::Kind::Int)
        return int(v.toInt());
    return std::nullopt;
}

std::vector<crdt::Delta> textDelta(const std::shared_ptr<crdt::YMap> &map, const QString &key) {
    if (!map)
        return {};
    if (map->doc) {
        const auto t = map->get(key).as<crdt::YText>();
        return t ? t->toDelta() : std::vector<crdt::Delta>();
    }
    const auto prelim = map->getPrelim(key).as<crdt::YText>();
    if (!prelim)
        return {};
    // A text is read once it is part of a document.
    crdt::YDoc scratch;
    scratch.getArray(QStringLiteral("scratch"))->insert(0, {crdt::YValue(prelim)});
    return prelim->toDelta();
}

std::vector<crdt::Delta> sliceDelta(const std::vector<crdt::Delta> &delta, int from, int to) {
    std::vector<crdt::Delta> out;
    // Counts positions over the whole delta. For "abc", an embed and "de", the slice 2 to 5 gives
    // "c", the embed and "d".
    int pos = 0;
    for (const auto &op : delta) {
        if (!op.insert)
            continue;
        const bool isString = op.insert->isString();
        const int len = isString ? int(op.insert->toString().size()) : 1;
        const int a = std::max(from, pos);
        const int b = to < 0 ? pos + len : std::min(to, pos + len);
        // An op outside the range has a >= b and is dropped. A string's cut is relative to its own
        // start, hence a - pos.
        if (a < b) {
            if (isString)
                out.push_back(crdt::Delta::makeInsert(op.insert->toString().mid(a - pos, b - a), op.attributes));
            else
                out.push_back(op);
        }
        pos += len;
    }
    return out;
}

int insertDelta(crdt::YText &target, int offset, const std::vector<crdt::Delta> &delta, bool keepPlain) {
    // Each run goes in where the previous one ended, so the runs keep their order and at - offset
    // is the total inserted.
    int at = offset;
    for (const auto &op : delta) {
        if (!op.insert)
            continue;
        if (op.insert->isString()) {
            const QString s = op.insert->toString();
            if (s.isEmpty())
                continue;
            if (op.attributes && !op.attributes->empty())
                target.insert(at, s, *op.attributes);
            else if (keepPlain)
                target.insert(at, s, crdt::AttributeMap());
            else
                target.insert(at, s);
            at += int(s.size());
        } else {
            target.insertEmbed(at, *op.insert);
            at += 1;
        }
    }
    return at - offset;
}

// An index into the result equals an offset in the text, even after an embed, so a caller can
// inspect the characters around a caret.
QString positionText(crdt::YText &text) {
    QString out;
    for (const auto &op : text.toDelta()) {
        if (!op.insert)
            continue;
        if (op.insert->isString())
            out += op.insert->toString();
        else
            out += QChar(0xFFFC);
    }
    return out;
}

std::shared_ptr<crdt::YMap> createEmptyTextYMap(const crdt::YMap *model) {
    auto map = std::make_shared<crdt::YMap>();
    map->set(QStringLiteral("level"), 0);
    map->set(QStringLiteral("type"), model && type(*model) == QLatin1String("quote") ? QStringLiteral("quote") : QStringLiteral("text"));
    map->set(QStringLiteral("text"), crdt::YValue(std::make_shared<crdt::YText>()));
    if (model) {
        for (const char *key : {"indent", "itemType"}) {
            const auto v = value(*model, QString::fromLatin1(key));
            // Null values are skipped so that the new block has no entry for a key the model
            // lacks.
            if (!v.isNull())
                map->set(QString::fromLatin1(key), v);
        }
    }
    return map;
}

std::shared_ptr<crdt::YMap> copyWithText(const crdt::YMap &source, const std::vector<crdt::Delta> &delta) {
    auto map = std::make_shared<crdt::YMap>();
    auto text = std::make_shared<crdt::YText>();
    bool textSet = false;
    const auto entries = source.doc ? source.typeMapEnumerateValues() : source.prelimContent;
    for (const auto &[key, v] : entries) {
        if (key == QLatin1String("text")) {
            map->set(key, crdt::YValue(text));
            textSet = true;
        } else if (!v.isType()) {
            // Plain values are copied; entries holding a shared type other than the text are left
            // out, so the new map does not refer to a type owned by the source.
            map->set(key, v);
        }
    }
    // A source without a text entry still yields a block with one.
    if (!textSet)
        map->set(QStringLiteral("text"), crdt::YValue(text));
    insertDelta(*text, 0, delta);
    return map;
}

} // namespace zorv::editor::ys

/*
 * Carries the properties that block elements have in common and gives the default output for them.
 * The base keys are written in three forms, as a Json value, as JSON text and as map entries, so a
 * property added to one has to be added to the others for the forms to agree. When unknownJson is
 * set, toJson and appendJson give back that stored value and ignore the fields. Subclasses begin
 * their own JSON with the base keys and add theirs after them.
 */
#include "zorv_editor/entity/zov_element.h"

#include "commons/entity/element_json_read.h"
#include "commons/entity/element_json_write.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/types/y_map.h"

#include <limits>

#include <QStringList>

namespace zorv::editor {

using namespace detail;

// The match is exact and case-sensitive; the list is built once, on the first call.
bool isKnownElementType(const QString &type) {
    static const QStringList known = {QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("quote"),
                                      QStringLiteral("image"), QStringLiteral("code"),  QStringLiteral("table"),
                                      QStringLiteral("line")};
    return known.contains(type);
}

// Copies as a plain ZovElement, so a subclass needs its own clone or its extra fields would be cut
// off.
std::unique_ptr<ZovElement> ZovElement::clone() const { return std::unique_ptr<ZovElement>(new ZovElement(*this)); }

// Replaces the type too, but leaves unknownJson alone: an element that has one still writes that
// stored JSON afterwards.
void ZovElement::copyProperties(const ZovElement &other) {
    offset = other.offset;
    newLine = other.newLine;
    type = other.type;
    level = other.level;
    url = other.url;
    indent = other.indent;
    alignment = other.alignment;
    childNote = other.childNote;
}

// type and level are written every time, the optional properties only when set, and a false
// newLine leaves no key. offset is not written at all.
void ZovElement::writeBaseKeys(Json &out) const {
    if (newLine)
        out["newLine"] = true;
    out["type"] = type.toStdString();
    out["level"] = level;
    if (url)
        out["url"] = url->toStdString();
    if (indent)
        out["indent"] = *indent;
    if (alignment)
        out["alignment"] = alignment->toStdString();
    if (childNote)
        out["childNote"] = childNote->toStdString();
}

void ZovElement::setBaseEntries(crdt::YMap &map) const {
    if (newLine)
        map.set(QStringLiteral("newLine"), true);
    map.set(QStringLiteral("type"), type);
    map.set(QStringLiteral("level"), level);
    if (url)
        map.set(QStringLiteral("url"), *url);
    if (indent)
        map.set(QStringLiteral("indent"), *indent);
    if (alignment)
        map.set(QStringLiteral("alignment"), *alignment);
    if (childNote)
        map.set(QStringLiteral("childNote"), *childNote);
}

Json ZovElement::toJson() const {
    if (unknownJson)
        return *unknownJson;
    Json out = Json::object();
    writeBaseKeys(out);
    return out;
}

// Opens the object but does not close it, so that subclasses can add keys. newLine carries its
// comma behind it and later keys carry theirs in front, which works because type is always written
// between them: {"newLine":true,"type":"code","level":1.
void ZovElement::appendBaseKeys(std::string &out) const {
    out += '{';
    if (newLine)
        out += "\"newLine\":true,";
    out += "\"type\":";
    appendJsonString(out, type);
    appendJsonKey(out, "level");
    appendJsonInt(out, level);
    if (url) {
        appendJsonKey(out, "url");
        appendJsonString(out, *url);
    }
    if (indent) {
        appendJsonKey(out, "indent");
        appendJsonInt(out, *indent);
    }
    if (alignment) {
        appendJsonKey(out, "alignment");
        appendJsonString(out, *alignment);
    }
    if (childNote) {
        appendJsonKey(out, "childNote");
        appendJsonString(out, *childNote);
    }
}

void ZovElement::appendJson(std::string &out) const {
    if (unknownJson) {
        out += dumpElementJson(*unknownJson);
        return;
    }
    appendBaseKeys(out);
    out += '}';
}

std::shared_ptr<crdt::YMap> ZovElement::getYMap() const {
    auto map = std::make_shared<crdt::YMap>();
    const Json json = toJson();
    // Each top-level key becomes one entry with its value handed over whole. toJson has to return
    // an object here, since only object members have a key().
    for (auto it = json.begin(); it != json.end(); ++it)
        map->set(QString::fromStdString(it.key()), crdt::YValue(it.value()));
    return map;
}

// An element without an export of its own gives an empty string, so inside a table it still fills
// its column.
QString ZovElement::getMarkDown(const FilePathBuilder &) const { return QString(); }
QString ZovElement::getHtml() const { return QString(); }
QString ZovElement::getText() const { return QString(); }

QString LineElement::getMarkDown(const FilePathBuilder &) const { return QStringLiteral("---"); }

} // namespace zorv::editor

#include "zorv_editor/entity/zov_element.h"

#include "commons/entity/element_json_read.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/types/y_map.h"

#include <limits>

namespace zorv::editor {

using namespace detail;

bool isKnownElementType(const QString &type) {
    static const QStringList known = {QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("quote"),
                                      QStringLiteral("image"), QStringLiteral("code"),  QStringLiteral("table"),
                                      QStringLiteral("line")};
    return known.contains(type);
}

std::unique_ptr<ZovElement> ZovElement::clone() const { return std::unique_ptr<ZovElement>(new ZovElement(*this)); }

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

void ZovElement::readBaseKeys(const Json &map) {
    const Json &newLineValue = jsonAt(map, "newLine");
    newLine = newLineValue.is_boolean() && newLineValue.get<bool>();
    type = requiredJsonString(map, "type");
    const auto levelValue = optionalTruncatedInt64(map, "level");
    if (!levelValue)
        throwWrongKind("level", "an integer");
    if (*levelValue < std::numeric_limits<int>::min() || *levelValue > std::numeric_limits<int>::max())
        throwWrongKind("level", "an integer in range");
    level = int(*levelValue);
    url = optionalJsonString(map, "url");
    indent = optionalJsonInt(map, "indent");
    alignment = optionalJsonString(map, "alignment");
    childNote = optionalJsonString(map, "childNote");
}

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

std::unique_ptr<ZovElement> ZovElement::fromJson(const Json &map) {
    if (!map.is_object())
        throwWrongKind("element", "an object");
    auto element = std::make_unique<ZovElement>();
    element->readBaseKeys(map);
    // Blocks of a kind this program does not know travel unchanged, so a newer
    // program's blocks survive an edit here.
    if (!isKnownElementType(element->type))
        element->unknownJson = map;
    return element;
}

std::unique_ptr<ZovElement> ZovElement::parseJson(const Json &map) {
    if (!map.is_object())
        throwWrongKind("element", "an object");
    const QString type = requiredJsonString(map, "type");
    if (type == QLatin1String("title") || type == QLatin1String("text") || type == QLatin1String("quote"))
        return std::make_unique<ZovTextElement>(ZovTextElement::fromJson(map));
    if (type == QLatin1String("image"))
        return std::make_unique<ZovImageElement>(ZovImageElement::fromJson(map));
    if (type == QLatin1String("code"))
        return std::make_unique<ZovCodeElement>(ZovCodeElement::fromJson(map));
    if (type == QLatin1String("table"))
        return std::make_unique<ZovTableElement>(ZovTableElement::fromJson(map));
    if (type == QLatin1String("line"))
        return std::make_unique<LineElement>();
    return fromJson(map);
}

Json ZovElement::toJson() const {
    if (unknownJson)
        return *unknownJson;
    Json out = Json::object();
    writeBaseKeys(out);
    return out;
}

std::shared_ptr<crdt::YMap> ZovElement::getYMap() const {
    auto map = std::make_shared<crdt::YMap>();
    const Json json = toJson();
    for (auto it = json.begin(); it != json.end(); ++it)
        map->set(QString::fromStdString(it.key()), crdt::YValue(it.value()));
    return map;
}

QString ZovElement::getMarkDown(const FilePathBuilder &) const { return QString(); }
QString ZovElement::getHtml() const { return QString(); }
QString ZovElement::getText() const { return QString(); }

QString LineElement::getMarkDown(const FilePathBuilder &) const { return QStringLiteral("---"); }

} // namespace zorv::editor

#include "zorv_draw/serialization/canvas_document.h"

#include "../utils/json_access.h"

namespace zorv::draw {

namespace {
void putText(Json &j, const char *key, const std::optional<QString> &v) {
    if (v)
        j[key] = json::text(*v);
}

Json customFrom(const Json &object) {
    const Json *c = json::member(object, "custom");
    return c && c->is_object() ? *c : Json::object();
}
} // namespace

Json DocumentMetadata::toJson() const {
    Json j = Json::object();
    putText(j, "title", title);
    putText(j, "description", description);
    if (createdAt)
        j["createdAt"] = *createdAt;
    if (updatedAt)
        j["updatedAt"] = *updatedAt;
    putText(j, "appId", appId);
    putText(j, "appVersion", appVersion);
    if (custom.is_object() && !custom.empty())
        j["custom"] = custom;
    return j;
}

DocumentMetadata DocumentMetadata::fromJson(const Json &o) {
    DocumentMetadata m;
    m.title = json::optString(o, "title");
    m.description = json::optString(o, "description");
    m.createdAt = json::optInteger(o, "createdAt");
    m.updatedAt = json::optInteger(o, "updatedAt");
    m.appId = json::optString(o, "appId");
    m.appVersion = json::optString(o, "appVersion");
    m.custom = customFrom(o);
    return m;
}

Json DocumentViewport::toJson() const {
    Json j = Json::object();
    if (scale)
        j["scale"] = json::real(*scale);
    if (centerX)
        j["centerX"] = json::real(*centerX);
    if (centerY)
        j["centerY"] = json::real(*centerY);
    return j;
}

DocumentViewport DocumentViewport::fromJson(const Json &o) {
    return {json::optNumber(o, "scale"), json::optNumber(o, "centerX"), json::optNumber(o, "centerY")};
}

Json DocumentAsset::toJson() const {
    Json j = Json::object();
    j["id"] = json::text(id);
    j["type"] = json::text(type);
    j["source"] = json::text(source);
    putText(j, "ref", ref);
    if (width)
        j["width"] = json::real(*width);
    if (height)
        j["height"] = json::real(*height);
    if (custom.is_object() && !custom.empty())
        j["custom"] = custom;
    return j;
}

DocumentAsset DocumentAsset::fromJson(const Json &o) {
    DocumentAsset a;
    a.id = json::string(o, "id", QString());
    a.type = json::string(o, "type", QStringLiteral("image"));
    a.source = json::string(o, "source", QStringLiteral("base64"));
    a.ref = json::optString(o, "ref");
    a.width = json::optNumber(o, "width");
    a.height = json::optNumber(o, "height");
    a.custom = customFrom(o);
    return a;
}

Json CanvasDocument::toJson() const {
    Json j = Json::object();
    j["schemaVersion"] = json::text(schemaVersion);
    j["metadata"] = metadata.toJson();
    if (!viewport.isEmpty())
        j["viewport"] = viewport.toJson();
    if (!assets.isEmpty()) {
        Json a = Json::array();
        for (const DocumentAsset &asset : assets)
            a.push_back(asset.toJson());
        j["assets"] = std::move(a);
    }
    Json l = Json::array();
    for (const CanvasLayer &layer : layers)
        l.push_back(layer.toJson());
    j["layers"] = std::move(l);
    Json e = Json::array();
    for (const ElementPtr &element : elements)
        e.push_back(element->toJson());
    j["elements"] = std::move(e);
    if (extras.is_object()) {
        for (auto it = extras.begin(); it != extras.end(); ++it)
            j[it.key()] = it.value();
    }
    return j;
}

QString toString(DocumentFormatSeverity) { return QStringLiteral("DocumentFormatSeverity.fatal"); }

QString DocumentFormatWarning::toString() const {
    QStringList parts{QStringLiteral("Warning: ") + message};
    if (elementType)
        parts << QStringLiteral("type=") + *elementType;
    if (elementId)
        parts << QStringLiteral("id=") + *elementId;
    if (field)
        parts << QStringLiteral("field=") + *field;
    return parts.join(u' ');
}

DocumentFormatException::DocumentFormatException(QString message, QString field, DocumentFormatSeverity severity)
    : _message(std::move(message)), _field(std::move(field)), _severity(severity), _what(toString().toStdString()) {}

QString DocumentFormatException::toString() const {
    return QStringLiteral("DocumentFormatException(%1): %2 field=%3").arg(draw::toString(_severity), _message, _field);
}

} // namespace zorv::draw

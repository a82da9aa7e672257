/*
 * Converts the document model, from its metadata, viewport and assets up to the whole canvas
 * document, to JSON and back, and formats the warnings and the exception that reading produces.
 * Optional values that are unset are left out when written, so a missing key and an unset field
 * stand for each other in both directions. CanvasDocument::toJson gathers the smaller toJson
 * results together with those of layers and elements, then lays the extra top-level keys over
 * them. The whole document is read back in CanvasSerializer, which calls the fromJson functions
 * here.
 */
#include "zorv_draw/serialization/canvas_document.h"

#include "../utils/json_access.h"

#include <algorithm>

namespace zorv::draw {

namespace {
void putText(Json &j, const char *key, const std::optional<QString> &v) {
    if (v)
        json::put(j, key, json::text(*v));
}

// Gives an empty object when "custom" is missing or is not an object. The writers skip an empty
// object, so "custom": {} disappears on the next save.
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
        json::put(j, "createdAt", *createdAt);
    if (updatedAt)
        json::put(j, "updatedAt", *updatedAt);
    putText(j, "appId", appId);
    putText(j, "appVersion", appVersion);
    if (custom.is_object() && !custom.empty())
        json::put(j, "custom", custom);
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
        json::put(j, "scale", json::real(*scale));
    if (centerX)
        json::put(j, "centerX", json::real(*centerX));
    if (centerY)
        json::put(j, "centerY", json::real(*centerY));
    return j;
}

DocumentViewport DocumentViewport::fromJson(const Json &o) {
    // The three values fill the struct by position and have the same type, so the compiler would
    // not notice if the order here stopped matching the order of the fields.
    return {json::optNumber(o, "scale"), json::optNumber(o, "centerX"), json::optNumber(o, "centerY")};
}

Json DocumentAsset::toJson() const {
    Json j = Json::object();
    // These three are written even when empty, while the optional fields below appear just when
    // set.
    json::put(j, "id", json::text(id));
    json::put(j, "type", json::text(type));
    json::put(j, "source", json::text(source));
    putText(j, "ref", ref);
    if (width)
        json::put(j, "width", json::real(*width));
    if (height)
        json::put(j, "height", json::real(*height));
    if (custom.is_object() && !custom.empty())
        json::put(j, "custom", custom);
    return j;
}

DocumentAsset DocumentAsset::fromJson(const Json &o) {
    DocumentAsset a;
    a.id = json::string(o, "id", QString());
    // An asset without "type" or "source" reads as "image" and "base64". The next save then writes
    // those values out explicitly.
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
    json::put(j, "schemaVersion", json::text(schemaVersion));
    json::put(j, "metadata", metadata.toJson());
    // An empty viewport or asset list leaves no key behind, whereas "metadata", "layers" and
    // "elements" are written even when they hold nothing.
    if (!viewport.isEmpty())
        json::put(j, "viewport", viewport.toJson());
    if (!assets.isEmpty()) {
        Json a = Json::array();
        for (const DocumentAsset &asset : assets)
            a.push_back(asset.toJson());
        json::put(j, "assets", std::move(a));
    }
    Json l = Json::array();
    for (const CanvasLayer &layer : layers)
        l.push_back(layer.toJson());
    json::put(j, "layers", std::move(l));
    Json e = Json::array();
    // get_ref reaches the array inside the value so that room is made once for all elements. It
    // throws if the value is not an array, so e must start as Json::array().
    e.get_ref<Json::array_t &>().reserve(static_cast<std::size_t>(elements.size()));
    // The list must hold no null pointer, as each entry is dereferenced.
    for (const ElementPtr &element : elements)
        e.push_back(element->toJson());
    json::put(j, "elements", std::move(e));
    if (extras.is_object()) {
        // Must name the keys put above, since it decides between replacing and appending.
        static const char *const written[] = {"schemaVersion", "metadata", "viewport", "assets", "layers", "elements"};
        for (auto it = extras.begin(); it != extras.end(); ++it) {
            // An extra under a key written above replaces its value; the others are appended.
            const bool known = std::any_of(std::begin(written), std::end(written), [&](const char *k) { return it.key() == k; });
            if (known)
                j[it.key()] = it.value();
            else
                json::put(j, it.key(), it.value());
        }
    }
    return j;
}

QString toString(DocumentFormatSeverity) { return QStringLiteral("DocumentFormatSeverity.fatal"); }

// Joins the parts that are set with single spaces, for example "Warning: Bad size type=rect id=a1
// field=rect". The source object a warning may carry is not printed.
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
    // The three-argument arg() fills all places in one pass, so a "%1" inside the message stays as
    // text.
    return QStringLiteral("DocumentFormatException(%1): %2 field=%3").arg(draw::toString(_severity), _message, _field);
}

} // namespace zorv::draw

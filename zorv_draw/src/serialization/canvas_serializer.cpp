/*
 * Reads canvas documents from JSON and writes them from a live canvas. decodeText turns text into
 * a value, and fromJsonWithWarnings takes that value apart into layers, elements, assets and
 * leftover keys. Trouble inside one element usually costs just that element, which is kept as an
 * UnknownElement with a warning, while a malformed top level throws. Nesting is limited both in
 * the text and in the value, because callers may pass in a value that never went through
 * decodeText. loadDocument hands the result to a view, and the toJson functions go the other way.
 */
#include "zorv_draw/serialization/canvas_serializer.h"

#include "../utils/json_access.h"
#include "json_text_decoder.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/serialization/document_migrator.h"
#include "zorvline_shared/outside_json.h"

#include <utility>
#include <vector>

namespace zorv::draw {

namespace detail {
// Defined next to elementFromJson and declared here for the fallback in readElementSafely. The two
// signatures must stay the same, or the link fails.
ElementCommon readCommonKeys(const Json &o, QString &id);
} // namespace detail

namespace {

// Shared by checkNesting and decodeText, so both limits report the same error.
[[noreturn]] void tooDeep() {
    throw DocumentFormatException(QStringLiteral("Document JSON is nested too deeply"), QStringLiteral("<root>"));
}

// Refuses nesting beyond the limit, walking without recursion: copying and writing a
// value recurse, so nothing deeper may get that far.
void checkNesting(const Json &root) {
    // Points into the tree being checked, which must not change during the walk. The root has
    // depth 1, so in {"elements": [{}]} the inner object has depth 3. Plain values add no depth.
    struct Level {
        const Json *value;
        int depth;
    };
    std::vector<Level> pending{{&root, 1}};
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        // Matters for the root alone, since children are filtered before they are pushed.
        if (!level.value->is_structured())
            continue;
        if (level.depth > CanvasSerializer::kMaxNesting)
            tooDeep();
        for (const Json &child : *level.value) {
            if (child.is_structured())
                pending.push_back({&child, level.depth + 1});
        }
    }
}

// The schema version the read document has after migration.
QString migratedSchemaVersion(const Json &document) {
    const QString version = DocumentMigrator::readVersion(document);
    // readVersion also accepts the older "version" key, so {"version": "1.1"} gives "2.0". An
    // unlisted version such as "3.1" under "schemaVersion" is returned unchanged.
    if (version == QLatin1String("1.0") || version == QLatin1String("1.1") || version == QLatin1String("2.0"))
        return QStringLiteral("2.0");
    return json::string(document, "schemaVersion", QStringLiteral("2.0"));
}

// Lets a warning name an element even when the key has the wrong type: an id of 7 becomes "7" and
// [1,2] becomes "[1,2]". Missing and null both give nothing.
std::optional<QString> textForm(const Json &o, const char *key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    return it->is_string() ? json::qstring(*it) : QString::fromStdString(it->dump());
}

// Looks at four element kinds; the others give no rect and so pass. A width of -5 counts as
// invalid, a width of 0 does not.
bool hasInvalidRect(const ElementPtr &e) {
    std::optional<Rect> r;
    if (const auto *rect = e->as<RectElement>())
        r = rect->rect();
    else if (const auto *ellipse = e->as<EllipseElement>())
        r = ellipse->rect();
    else if (const auto *shape = e->as<DrawioShapeElement>())
        r = shape->rect();
    else if (const auto *image = e->as<ImageElement>())
        r = image->rect();
    // A difference that is not a number does not count.
    return r && (r->width() < 0 || r->height() < 0);
}

// Tries the full read first and falls back to an UnknownElement holding the source object. A
// string in "borderRadius" therefore loses just the typed form, whereas a string in "opacity"
// throws again in the fallback and leaves this function.
ElementPtr readElementSafely(const Json &object, QList<DocumentFormatWarning> &warnings) {
    try {
        ElementPtr element = CanvasSerializer::elementFromJson(object);
        if (hasInvalidRect(element)) {
            warnings.append({QStringLiteral("Element rect has negative width or height; kept as-is"),
                             textForm(object, "id"), textForm(object, "type"), QStringLiteral("rect"), object});
        }
        return element;
    } catch (const std::exception &error) {
        warnings.append({QStringLiteral("Element could not be parsed (%1); preserved as UnknownElement")
                             .arg(QString::fromUtf8(error.what())),
                         textForm(object, "id"), textForm(object, "type"), std::nullopt, object});
    }
    // A wrong type among these keys fails the whole read.
    QString id;
    ElementCommon common = detail::readCommonKeys(object, id);
    return UnknownElement::create(id, object, std::move(common));
}

// Layers without an "id" get "default", the same id that readCommonKeys gives to elements without
// a "layerId", so the two still match. The opacity is taken as given, with no range check.
CanvasLayer layerFromJson(const Json &o) {
    CanvasLayer l;
    l.id = json::string(o, "id", QStringLiteral("default"));
    l.name = json::string(o, "name", QStringLiteral("Layer"));
    l.isVisible = json::boolean(o, "visible", true);
    l.isLocked = json::boolean(o, "locked", false);
    l.opacity = json::number(o, "opacity", 1.0);
    return l;
}

} // namespace

// Throws for a value that is not an object, an empty object, nesting that is too deep or a
// top-level list of the wrong type. These checks come before anything is copied from the input.
DocumentParseResult CanvasSerializer::fromJsonWithWarnings(const Json &object) {
    if (!object.is_object())
        throw JsonTypeError("the document must be an object");
    if (object.empty())
        throw DocumentFormatException(QStringLiteral("Document JSON is empty"), QStringLiteral("<root>"));
    checkNesting(object);
    // Migration changes only the top-level keys the reader takes apart below, so the
    // migrated version is worked out and the caller's object is read as it stands.

    const Json *layers = json::member(object, "layers");
    if (layers && !layers->is_array())
        throw DocumentFormatException(QStringLiteral("'layers' must be an array"), QStringLiteral("layers"));
    const Json *elements = json::member(object, "elements");
    if (elements && !elements->is_array())
        throw DocumentFormatException(QStringLiteral("'elements' must be an array"), QStringLiteral("elements"));
    const Json *assets = json::member(object, "assets");
    if (assets && !assets->is_array())
        json::typeError("assets", "an array");

    DocumentParseResult result;
    CanvasDocument &doc = result.document;
    // "version" is listed so that an old version key does not end up in the extras and get saved
    // again beside "schemaVersion". A new top-level key belongs both here and in the list in
    // CanvasDocument::toJson.
    static const char *const known[] = {"schemaVersion", "metadata", "viewport", "assets", "layers", "elements", "version"};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find_if(std::begin(known), std::end(known), [&](const char *k) { return it.key() == k; }) ==
            std::end(known))
            json::put(doc.extras, it.key(), it.value());
    }
    if (elements) {
        for (const Json &entry : *elements) {
            if (entry.is_object()) {
                doc.elements.append(readElementSafely(entry, result.warnings));
            } else {
                // [{...}, 5] gives one element and one warning. Entries of the wrong type in
                // "assets" and "layers" below are skipped without a warning.
                result.warnings.append({QStringLiteral("Element is not an object; skipped"), std::nullopt, std::nullopt,
                                        QStringLiteral("elements"), std::nullopt});
            }
        }
    }
    doc.schemaVersion = migratedSchemaVersion(object);
    // Metadata or a viewport that is not an object leaves the default in place and does not fail
    // the read.
    if (const Json *m = json::member(object, "metadata"); m && m->is_object())
        doc.metadata = DocumentMetadata::fromJson(*m);
    if (const Json *v = json::member(object, "viewport"); v && v->is_object())
        doc.viewport = DocumentViewport::fromJson(*v);
    if (assets) {
        for (const Json &entry : *assets) {
            if (entry.is_object())
                doc.assets.append(DocumentAsset::fromJson(entry));
        }
    }
    if (layers) {
        for (const Json &entry : *layers) {
            if (entry.is_object())
                doc.layers.append(layerFromJson(entry));
        }
    }
    return result;
}

// Drops the warnings; callers that want to show them need fromJsonWithWarnings.
CanvasDocument CanvasSerializer::fromJson(const Json &object) { return fromJsonWithWarnings(object).document; }

CanvasDocument CanvasSerializer::loadDocument(CanvasViewportTarget &view, const Json &object) {
    // Parsing finishes before the view is touched, so a document that throws leaves the current
    // content in place. Metadata, assets and extras are not passed to the view and reach the
    // caller through the returned document.
    CanvasDocument doc = fromJson(object);
    view.canvasController().loadDocument(doc.layers, doc.elements);
    view.applyViewport(doc.viewport);
    return doc;
}

// Takes layers and elements from the canvas and the rest from the arguments. Assets and extras
// keep their defaults, so a caller that needs them saved has to build a CanvasDocument itself.
Json CanvasSerializer::toJson(const CanvasDocumentTarget &canvas, const DocumentMetadata &metadata,
                              const DocumentViewport &viewport) {
    CanvasDocument doc;
    doc.schemaVersion = QStringLiteral("2.0");
    doc.metadata = metadata;
    doc.viewport = viewport;
    doc.layers = canvas.documentLayers();
    doc.elements = canvas.documentElements();
    return doc.toJson();
}

// The viewport written is the one passed in; it is not read from the view.
Json CanvasSerializer::toJsonWithView(CanvasViewportTarget &view, const DocumentMetadata &metadata,
                                      const DocumentViewport &viewport) {
    return toJson(view.canvasController(), metadata, viewport);
}

Json CanvasSerializer::decodeText(std::string_view text) {
    // The decoder keeps its own stack, but copying and writing a value recurse: refuse
    // deep nesting before decoding.
    int depth = 0;
    // Brackets inside strings are text and must not count, as in {"label": "[[["}, whose depth is
    // 1.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxNesting levels pass and one more throws, the same count as in
            // checkNesting.
            if (++depth > kMaxNesting)
                tooDeep();
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // An empty result means the fast decoder gave no value, and parseOutsideJson then has the
    // final say on the text.
    if (std::optional<Json> fast = detail::decodeWithSimdjson(text, kMaxNesting))
        return std::move(*fast);
    return parseOutsideJson(text, kMaxNesting);
}

} // namespace zorv::draw

// Element objects read back into elements: lenient about missing keys and the older
// arrow-head forms, strict about JSON types.
#include "zorv_draw/serialization/canvas_serializer.h"

#include "../elements/value_json.h"
#include "../utils/json_access.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/elements/widget_elements.h"

namespace zorv::draw {

namespace {

using json::member;

// A missing key reaches the values helpers as a null pointer, so the fallback point or rect is
// decided there.
QPointF pointAt(const Json &o, const char *key) { return values::pointFromJson(member(o, key)); }
Rect rectAt(const Json &o, const char *key) { return values::rectFromJson(member(o, key)); }

// A required paint style: not an object gives the default style.
PaintStyle styleAt(const Json &o, const char *key) {
    const Json *v = member(o, key);
    return v && v->is_object() ? PaintStyle::fromJson(*v) : PaintStyle();
}

// "fillStyle": not an object means no fill.
std::optional<PaintStyle> nullableStyleAt(const Json &o, const char *key) {
    const Json *v = member(o, key);
    if (!v || !v->is_object())
        return std::nullopt;
    return PaintStyle::fromJson(*v);
}

// The result is never null: a missing key or a value that is not an object gives an empty object.
// The entries are copied as they are, whether strings or not.
std::shared_ptr<const Json> stringMapAt(const Json &o, const char *key) {
    const Json *v = member(o, key);
    return std::make_shared<const Json>(v && v->is_object() ? *v : Json::object());
}

// The label background: anything but a number gives none.
std::optional<Argb> colorOrNoneAt(const Json &o, const char *key) {
    const Json *v = member(o, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return json::colorOf(*v);
}

// Gives nothing both when the key is missing and when fromName does not know the name, so callers
// cover the two cases with one value_or.
template <typename E>
std::optional<E> enumAt(const Json &o, const char *key, std::optional<E> (*fromName)(const QString &)) {
    const auto name = json::optString(o, key);
    return name ? fromName(*name) : std::nullopt;
}

// The key is never empty: " cylinder " gives "cylinder", while blank text gives "rectangle". Other
// JSON types are used in their written form, so 12 becomes "12". Strings avoid dump() because it
// would add quotes.
QString shapeKeyAt(const Json &o) {
    const Json *v = member(o, "shapeKey");
    if (!v)
        return QStringLiteral("rectangle");
    const QString text = (v->is_string() ? json::qstring(*v) : QString::fromStdString(v->dump())).trimmed();
    return text.isEmpty() ? QStringLiteral("rectangle") : text;
}

// Returns null for a missing key, which leaves the caller's list empty. A value of another type is
// an error, and readElementSafely then keeps the element as unknown.
const Json *arrayAt(const Json &o, const char *key) {
    const Json *v = member(o, key);
    if (v && !v->is_array())
        json::typeError(key, "an array");
    return v;
}

LineArrowStyle arrowHeadsOf(const Json &o) {
    const Json *source = member(o, "arrowStyle");
    // Without "arrowStyle" the element object itself is passed on, so that arrow-head keys written
    // directly on the element are still found.
    return LineArrowStyle::fromJson(source ? *source : o);
}

// Used by lines, polylines and arrows. A "labelBackground" of the wrong type just means no
// background, whereas a wrong type in "label" or "labelPosition" fails the element.
ConnectorLabel connectorLabelOf(const Json &o) {
    ConnectorLabel l;
    l.label = json::optString(o, "label");
    l.labelStyle = LineLabelPainter::styleFromJson(member(o, "labelStyle"));
    l.labelPosition = json::number(o, "labelPosition", 0.5);
    l.labelOffset = LineLabelPainter::offsetFromJson(member(o, "labelOffset"));
    l.labelBackground = colorOrNoneAt(o, "labelBackground");
    return l;
}

// Shared by the drawio shape, rect and ellipse readers, so a change to the label keys here affects
// all three.
ShapeLabel shapeLabelOf(const Json &o) {
    ShapeLabel l;
    l.label = json::optString(o, "label");
    l.labelStyle = ShapeLabelPainter::styleFromJson(member(o, "labelStyle"));
    l.labelAlign = ShapeLabelPainter::textAlignFromString(member(o, "labelAlign"));
    l.labelPadding = ShapeLabelPainter::paddingFromJson(member(o, "labelPadding"));
    return l;
}

ElementPtr readPath(const QString &id, const Json &o, ElementCommon common) {
    PathElement::Fields f;
    if (const Json *points = arrayAt(o, "points")) {
        for (const Json &p : *points) {
            // Entries that are not objects are dropped without a warning, so the path can have
            // fewer points than the array.
            if (!p.is_object())
                continue;
            // {"x": 3} becomes the point (3, 0) with pressure 0.5 and timestamp 0. A coordinate of
            // the wrong type fails the whole element and not just this point.
            f.points.append(PathPoint{QPointF(json::number(p, "x", 0), json::number(p, "y", 0)),
                                      json::number(p, "pressure", 0.5), json::number(p, "timestamp", 0)});
        }
    }
    f.style = styleAt(o, "style");
    return PathElement::create(id, std::move(f), std::move(common));
}

// Reads a control point besides the two ends, and no label keys.
ElementPtr readCurve(const QString &id, const Json &o, ElementCommon common) {
    CurveElement::Fields f;
    f.start = pointAt(o, "start");
    f.end = pointAt(o, "end");
    f.control = pointAt(o, "control");
    f.style = styleAt(o, "style");
    f.arrowStyle = arrowHeadsOf(o);
    f.startBinding = SnapBinding::fromJson(member(o, "startBinding"));
    f.endBinding = SnapBinding::fromJson(member(o, "endBinding"));
    return CurveElement::create(id, std::move(f), std::move(common));
}

ElementPtr readLine(const QString &id, const Json &o, ElementCommon common) {
    LineElement::Fields f;
    f.start = pointAt(o, "start");
    f.end = pointAt(o, "end");
    f.style = styleAt(o, "style");
    f.arrowStyle = arrowHeadsOf(o);
    f.startBinding = SnapBinding::fromJson(member(o, "startBinding"));
    f.endBinding = SnapBinding::fromJson(member(o, "endBinding"));
    f.label = connectorLabelOf(o);
    return LineElement::create(id, std::move(f), std::move(common));
}

ElementPtr readPolyline(const QString &id, const Json &o, ElementCommon common) {
    PolylineElement::Fields f;
    if (const Json *points = arrayAt(o, "points")) {
        // Every entry is passed to pointFromJson, objects or not, so there is no skipping as in
        // readPath.
        for (const Json &p : *points)
            f.points.append(values::pointFromJson(&p));
    }
    f.style = styleAt(o, "style");
    f.arrowStyle = arrowHeadsOf(o);
    f.startBinding = SnapBinding::fromJson(member(o, "startBinding"));
    f.endBinding = SnapBinding::fromJson(member(o, "endBinding"));
    f.label = connectorLabelOf(o);
    return PolylineElement::create(id, std::move(f), std::move(common));
}

ElementPtr readDrawioShape(const QString &id, const Json &o, ElementCommon common) {
    DrawioShapeElement::Fields f;
    f.shapeKey = shapeKeyAt(o);
    f.rect = rectAt(o, "rect");
    // A missing stroke gives the default style, but a missing fill on the next line means no fill.
    // Swapping the two helpers would fill shapes that were saved without one.
    f.strokeStyle = styleAt(o, "strokeStyle");
    f.fillStyle = nullableStyleAt(o, "fillStyle");
    f.properties = stringMapAt(o, "properties");
    f.label = shapeLabelOf(o);
    f.rotation = json::number(o, "rotation", 0);
    return DrawioShapeElement::create(id, std::move(f), std::move(common));
}

ElementPtr readRect(const QString &id, const Json &o, ElementCommon common) {
    RectElement::Fields f;
    // A negative width or height is not refused here; hasInvalidRect reports it after the element
    // is built.
    f.rect = rectAt(o, "rect");
    f.borderRadius = json::number(o, "borderRadius", 0);
    f.strokeStyle = styleAt(o, "strokeStyle");
    f.fillStyle = nullableStyleAt(o, "fillStyle");
    f.label = shapeLabelOf(o);
    f.rotation = json::number(o, "rotation", 0);
    return RectElement::create(id, std::move(f), std::move(common));
}

ElementPtr readEllipse(const QString &id, const Json &o, ElementCommon common) {
    EllipseElement::Fields f;
    f.rect = rectAt(o, "rect");
    f.strokeStyle = styleAt(o, "strokeStyle");
    f.fillStyle = nullableStyleAt(o, "fillStyle");
    f.label = shapeLabelOf(o);
    f.rotation = json::number(o, "rotation", 0);
    return EllipseElement::create(id, std::move(f), std::move(common));
}

ElementPtr readArrow(const QString &id, const Json &o, ElementCommon common) {
    ArrowElement::Fields f;
    f.start = pointAt(o, "start");
    f.end = pointAt(o, "end");
    // Takes a plain "headSize" number and does not go through arrowHeadsOf, so an "arrowStyle"
    // object has no effect on this kind.
    f.headSize = json::number(o, "headSize", LineArrowStyle::kDefaultHeadSize);
    f.style = styleAt(o, "style");
    f.startBinding = SnapBinding::fromJson(member(o, "startBinding"));
    f.endBinding = SnapBinding::fromJson(member(o, "endBinding"));
    f.label = connectorLabelOf(o);
    return ArrowElement::create(id, std::move(f), std::move(common));
}

ElementPtr readText(const QString &id, const Json &o, ElementCommon common) {
    TextElement::Fields f;
    f.position = pointAt(o, "position");
    f.text = json::string(o, "text", QString());
    f.maxWidth = json::optNumber(o, "maxWidth");
    f.boxSize = values::sizeFromJson(member(o, "boxSize"));
    // A missing or unknown name falls back to left, while a value that is not a string fails the
    // element.
    f.textAlign = enumAt(o, "textAlign", &textAlignFromName).value_or(TextAlign::left);
    f.rotation = json::number(o, "rotation", 0);
    f.style = values::textStyleFromJson(member(o, "style"), kTextFontSize);
    return TextElement::create(id, std::move(f), std::move(common));
}

ElementPtr readImage(const QString &id, const Json &o, ElementCommon common) {
    ImageElement::Fields f;
    f.rect = rectAt(o, "rect");
    f.fit = enumAt(o, "fit", &boxFitFromName).value_or(BoxFit::contain);
    f.rotation = json::number(o, "rotation", 0);
    // The three sources are read independently and may all be unset. Nothing is loaded or chosen
    // between them at this point.
    f.imageData = json::optString(o, "imageData");
    f.url = json::optString(o, "url");
    f.filePath = json::optString(o, "filePath");
    return ImageElement::create(id, std::move(f), std::move(common));
}

ElementPtr readWidget(const QString &id, const Json &o, ElementCommon common) {
    CanvasWidgetElement::Fields f;
    f.worldRect = rectAt(o, "worldRect");
    f.widgetType = json::string(o, "widgetType", QString());
    f.widgetData = stringMapAt(o, "widgetData");
    f.isLocked = json::boolean(o, "isLocked", false);
    f.interactive = json::boolean(o, "interactive", true);
    // An unrecognised name, like a missing one, ends in layoutScale, so a mode added to the enum
    // also needs a case here to be read back.
    const QString scale = json::string(o, "scaleMode", QString());
    f.scaleMode = scale == QLatin1String("paintScale")        ? CanvasWidgetScaleMode::paintScale
                  : scale == QLatin1String("fixedScreenSize") ? CanvasWidgetScaleMode::fixedScreenSize
                                                              : CanvasWidgetScaleMode::layoutScale;
    // Any text other than "live" gives snapshot.
    f.renderMode = json::string(o, "renderMode", QString()) == QLatin1String("live") ? CanvasWidgetRenderMode::live
                                                                                    : CanvasWidgetRenderMode::snapshot;
    f.minScreenSize = values::sizeFromJson(member(o, "minScreenSize"));
    f.maxScreenSize = values::sizeFromJson(member(o, "maxScreenSize"));
    f.clipBehavior = enumAt(o, "clipBehavior", &clipBehaviorFromName).value_or(ClipBehavior::hardEdge);
    return CanvasWidgetElement::create(id, std::move(f), std::move(common));
}

using KindReader = ElementPtr (*)(const QString &, const Json &, ElementCommon);

struct KindEntry {
    const char *type;
    KindReader read;
};

// Maps the "type" text to its reader. Names match exactly, including case, so "Rect" is not
// "rect". A kind without an entry is read as an UnknownElement.
constexpr KindEntry kKinds[] = {
    {"path", readPath},     {"curve", readCurve}, {"line", readLine},   {"polyline", readPolyline},
    {"drawioShape", readDrawioShape}, {"rect", readRect}, {"ellipse", readEllipse}, {"arrow", readArrow},
    {"text", readText},     {"image", readImage}, {"widget", readWidget},
};

} // namespace

namespace detail {

// The common keys: "id", "layerId", "visible", "opacity", "zIndex" and "groupId".
ElementCommon readCommonKeys(const Json &o, QString &id) {
    // The id goes out through the parameter because the create functions take it apart from the
    // common fields. It is an empty string when missing, and no check for duplicates is made here.
    id = json::string(o, "id", QString());
    ElementCommon c;
    // Must stay equal to the default layer id in layerFromJson, or elements without a "layerId"
    // would point at a layer that does not exist.
    c.layerId = json::string(o, "layerId", QStringLiteral("default"));
    c.visible = json::boolean(o, "visible", true);
    c.opacity = json::number(o, "opacity", 1.0);
    c.zIndex = json::optInteger(o, "zIndex").value_or(0);
    c.groupId = json::optString(o, "groupId");
    return c;
}

} // namespace detail

// Throws for a value that is not an object or for a key of the wrong type; readElementSafely turns
// most of these errors into warnings.
ElementPtr CanvasSerializer::elementFromJson(const Json &o) {
    if (!o.is_object())
        throw JsonTypeError("an element must be an object");
    QString id;
    // Runs before the type is looked at, so a bad common key throws even for an unknown type.
    ElementCommon common = detail::readCommonKeys(o, id);
    const std::optional<QString> type = json::optString(o, "type");
    if (type) {
        // Comparing a std::string with kind.type compares the text; two plain char pointers would
        // compare addresses.
        const std::string key = type->toStdString();
        for (const KindEntry &kind : kKinds) {
            if (key == kind.type)
                return kind.read(id, o, std::move(common));
        }
    }
    // Reached when "type" is missing or not in the table, and no warning is raised for it. common
    // is moved from just in the branch that returns, so it is still whole here.
    return UnknownElement::create(id, o, std::move(common));
}

} // namespace zorv::draw

// Every element kind written key by key and read back; the lenient and strict reads.
#include "draw_test_support.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/serialization/json_type_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorv::draw {
namespace {

using test::compact;

// Every common field differs from its default (default, true, 1.0, 0 and null), so a key that was
// dropped or written with the default shows up in the two cases that use it.
const ElementCommon kGrouped{QStringLiteral("layer-2"), false, 0.5, 7, QStringLiteral("group-1")};

PaintStyle stroke(Argb color, double width) { return PaintStyle{color, width, 1.0, StrokeJoin::round, PaintingStyle::stroke}; }
// A fill carries a stroke width too, and 2.0 is written with it; that is why the expected fill
// styles hold a strokeWidth.
PaintStyle fill(Argb color, double opacity) { return PaintStyle{color, 2.0, opacity, StrokeJoin::round, PaintingStyle::fill}; }

// One element and the full object it must write. Both sides are compared as compact text, so line
// breaks and blanks in the JSON literal do not count, but the form of a number does: 2 and 2.0 are
// different texts.
struct WrittenCase {
    const char *name;
    ElementPtr element;
    const char *json;
};

std::vector<WrittenCase> writtenCases() {
    // 0xFF112233 is 4279312947, above 2147483647, so a colour kept as a signed 32-bit number would
    // come out negative. The border radius and the sizes are given as whole numbers and still have
    // to be written as reals, 12 as 12.0.
    std::vector<WrittenCase> cases;
    // Everything set, colours beyond 2^31 and the CJK and emoji label.
    cases.push_back({"rect full",
                     RectElement::create(QStringLiteral("r1"),
                                         {.rect = {0, 0, 100, 50},
                                          .borderRadius = 12,
                                          .strokeStyle = stroke(0xFF112233, 2),
                                          .fillStyle = fill(0x80FFFFFF, 0.5),
                                          .label = {QStringLiteral("标签 🙂"),
                                                    TextStyle{0xFFFF0000, 18, 700, 1.5, QStringLiteral("Noto Sans CJK SC")},
                                                    TextAlign::right, EdgeInsets{1, 2, 3, 4}},
                                          .rotation = 0.5},
                                         kGrouped),
                     R"({"id":"r1","type":"rect","layerId":"layer-2","visible":false,"opacity":0.5,"zIndex":7,"groupId":"group-1",
                         "rect":{"left":0.0,"top":0.0,"right":100.0,"bottom":50.0},"borderRadius":12.0,
                         "strokeStyle":{"color":4279312947,"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "fillStyle":{"color":2164260863,"strokeWidth":2.0,"opacity":0.5,"paintingStyle":"fill"},
                         "label":"标签 🙂",
                         "labelStyle":{"color":4294901760,"fontSize":18.0,"fontWeight":700,"height":1.5,"fontFamily":"Noto Sans CJK SC"},
                         "labelAlign":"right","labelPadding":{"left":1.0,"top":2.0,"right":3.0,"bottom":4.0},"rotation":0.5})"});
    // Defaults: no fill (null), no label, no rotation, no group (null), opacity 1.0, and no
    // colour in the styles (unset: drawn in the canvas's ink).
    cases.push_back({"rect minimal", RectElement::create(QStringLiteral("r2"), {.rect = {1, 2, 3, 4}}),
                     R"({"id":"r2","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "rect":{"left":1.0,"top":2.0,"right":3.0,"bottom":4.0},"borderRadius":0.0,
                         "strokeStyle":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "fillStyle":null,
                         "labelStyle":{"fontSize":16.0,"fontWeight":400,"height":1.2},
                         "labelAlign":"center","labelPadding":{"left":8.0,"top":8.0,"right":8.0,"bottom":8.0}})"});
    // -0.0 compares equal to 0, so it counts as unrotated and no rotation key appears. Written
    // out, it would be the text -0.0, and the object would not match.
    cases.push_back({"ellipse, negative zero rotation not written",
                     EllipseElement::create(QStringLiteral("e1"), {.rect = {0, 0, 10, 20}, .rotation = -0.0}),
                     R"({"id":"e1","type":"ellipse","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "rect":{"left":0.0,"top":0.0,"right":10.0,"bottom":20.0},
                         "strokeStyle":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "fillStyle":null,
                         "labelStyle":{"fontSize":16.0,"fontWeight":400,"height":1.2},
                         "labelAlign":"center","labelPadding":{"left":8.0,"top":8.0,"right":8.0,"bottom":8.0}})"});
    // The properties are passed through as they were parsed, so radius stays the integer 4, while
    // the element's own numbers, such as the 80 of the rectangle, are written as reals. The label
    // is given as bare text and takes the default style of size 16.
    cases.push_back({"drawioShape with properties",
                     DrawioShapeElement::create(
                         QStringLiteral("s1"),
                         {.shapeKey = QStringLiteral("flowchart.process"),
                          .rect = {0, 0, 80, 40},
                          .fillStyle = fill(0xFFFFFFFF, 1),
                          .properties = std::make_shared<const Json>(Json::parse(R"({"flipH":true,"radius":4})")),
                          .label = {QStringLiteral("Go")},
                          .rotation = 1.5}),
                     R"({"id":"s1","type":"drawioShape","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "shapeKey":"flowchart.process","rect":{"left":0.0,"top":0.0,"right":80.0,"bottom":40.0},
                         "strokeStyle":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "fillStyle":{"color":4294967295,"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"fill"},
                         "properties":{"flipH":true,"radius":4},"label":"Go",
                         "labelStyle":{"fontSize":16.0,"fontWeight":400,"height":1.2},
                         "labelAlign":"center","labelPadding":{"left":8.0,"top":8.0,"right":8.0,"bottom":8.0},"rotation":1.5})"});
    // Properties that were not set leave no key at all, where a missing fill is written as null.
    // The shape key is written even when unset, as rectangle.
    cases.push_back({"drawioShape, empty properties not written",
                     DrawioShapeElement::create(QStringLiteral("s2"), {.rect = {0, 0, 1, 1}}),
                     R"({"id":"s2","type":"drawioShape","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "shapeKey":"rectangle","rect":{"left":0.0,"top":0.0,"right":1.0,"bottom":1.0},
                         "strokeStyle":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "fillStyle":null,
                         "labelStyle":{"fontSize":16.0,"fontWeight":400,"height":1.2},
                         "labelAlign":"center","labelPadding":{"left":8.0,"top":8.0,"right":8.0,"bottom":8.0}})"});
    // The line break in the raw literal is a JSON escape that the parser turns into a real line
    // feed, so it matches the one in the element's text. The font family is nullopt and gets no
    // key.
    cases.push_back({"text full",
                     TextElement::create(QStringLiteral("t1"),
                                         {.position = {10, 20},
                                          .text = QStringLiteral("第一行\nline two 👋"),
                                          .style = TextStyle{0xFF0000FF, 30, 600, 1.4, std::nullopt},
                                          .maxWidth = 200,
                                          .boxSize = QSizeF(200, 96),
                                          .textAlign = TextAlign::justify,
                                          .rotation = 0.25}),
                     R"({"id":"t1","type":"text","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "position":{"x":10.0,"y":20.0},"text":"第一行\nline two 👋","maxWidth":200.0,
                         "boxSize":{"width":200.0,"height":96.0},"textAlign":"justify","rotation":0.25,
                         "style":{"color":4278190335,"fontSize":30.0,"fontWeight":600,"height":1.4}})"});
    // The style itself carries no size, and the text element supplies one. The default depends on
    // the owner: 24 for a text, 16 for the label of a box and 14 for the label of a connector.
    cases.push_back({"text, style without size writes 24",
                     TextElement::create(QStringLiteral("t2"), {.style = TextStyle{}}),
                     R"({"id":"t2","type":"text","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "position":{"x":0.0,"y":0.0},"text":"","textAlign":"left",
                         "style":{"fontSize":24.0,"fontWeight":400,"height":1.2}})"});
    // The decoded image in memory has no key of its own: what is written are the three text
    // sources, side by side. The element read back is therefore compared by what it writes and not
    // by its pixels.
    cases.push_back({"image with every source",
                     ImageElement::create(QStringLiteral("i1"),
                                          {.rect = {0, 0, 40, 30},
                                           .image = QImage(4, 4, QImage::Format_ARGB32),
                                           .imageData = QStringLiteral("iVBORw0KGgo="),
                                           .url = QStringLiteral("https://example.org/a.png"),
                                           .filePath = QStringLiteral("/tmp/a.png"),
                                           .fit = BoxFit::cover,
                                           .rotation = 2}),
                     R"({"id":"i1","type":"image","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "rect":{"left":0.0,"top":0.0,"right":40.0,"bottom":30.0},"fit":"cover","rotation":2.0,
                         "imageData":"iVBORw0KGgo=","url":"https://example.org/a.png","filePath":"/tmp/a.png"})"});
    cases.push_back({"image without sources", ImageElement::create(QStringLiteral("i2"), {.rect = {0, 0, 1, 1}}),
                     R"({"id":"i2","type":"image","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "rect":{"left":0.0,"top":0.0,"right":1.0,"bottom":1.0},"fit":"contain"})"});
    // Each setting after the data has a value other than the one in the next case, so a forgotten
    // key cannot pass. The data are handed over untouched: the numbers in the list stay integers.
    // The box is called worldRect here where the shapes say rect.
    cases.push_back({"widget",
                     CanvasWidgetElement::create(QStringLiteral("w1"),
                                                 {.worldRect = {0, 0, 320, 188},
                                                  .widgetType = QStringLiteral("zorvline_note_card"),
                                                  .widgetData = std::make_shared<const Json>(Json::parse(R"({"noteId":"n1","n":[1,2]})")),
                                                  .isLocked = true,
                                                  .interactive = false,
                                                  .scaleMode = CanvasWidgetScaleMode::fixedScreenSize,
                                                  .renderMode = CanvasWidgetRenderMode::live,
                                                  .minScreenSize = QSizeF(10, 20),
                                                  .maxScreenSize = QSizeF(300, 400),
                                                  .clipBehavior = ClipBehavior::antiAlias}),
                     R"({"id":"w1","type":"widget","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "worldRect":{"left":0.0,"top":0.0,"right":320.0,"bottom":188.0},"widgetType":"zorvline_note_card",
                         "widgetData":{"noteId":"n1","n":[1,2]},"isLocked":true,"interactive":false,"scaleMode":"fixedScreenSize",
                         "renderMode":"live","minScreenSize":{"width":10.0,"height":20.0},
                         "maxScreenSize":{"width":300.0,"height":400.0},"clipBehavior":"antiAlias"})"});
    // Missing widget data are written as an empty object, whereas a shape's missing properties
    // leave no key. The two screen sizes are optional and disappear when unset.
    cases.push_back({"widget defaults", CanvasWidgetElement::create(QStringLiteral("w2"), {}),
                     R"({"id":"w2","type":"widget","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "worldRect":{"left":0.0,"top":0.0,"right":0.0,"bottom":0.0},"widgetType":"","widgetData":{},
                         "isLocked":false,"interactive":true,"scaleMode":"layoutScale","renderMode":"snapshot","clipBehavior":"hardEdge"})"});
    // The second point gives a position alone, and its pressure of 0.5 and timestamp of 0.0 are
    // written all the same, so a reader finds four numbers in each point.
    cases.push_back({"path",
                     PathElement::create(QStringLiteral("p1"),
                                         {.points = {PathPoint{{1, 2}, 0.75, 1700000000000.0}, PathPoint{{3, 4}}},
                                          .style = stroke(0xFF00FF00, 4)}),
                     R"({"id":"p1","type":"path","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "points":[{"x":1.0,"y":2.0,"pressure":0.75,"timestamp":1700000000000.0},
                                   {"x":3.0,"y":4.0,"pressure":0.5,"timestamp":0.0}],
                         "style":{"color":4278255360,"strokeWidth":4.0,"opacity":1.0,"paintingStyle":"stroke"}})"});
    // A head size below zero is raised to 0.0 in the arrow style of a line. The label background
    // 0xFFFFFF00 is written as 4294967040, again beyond the signed 32-bit range, and the label
    // offset uses dx and dy where points use x and y.
    cases.push_back({"line full",
                     LineElement::create(QStringLiteral("l1"),
                                         {.start = {0, 0},
                                          .end = {100, 0},
                                          .arrowStyle = {LineArrowType::normal, LineArrowType::normal, -5},
                                          .startBinding = SnapBinding{QStringLiteral("r1"), QStringLiteral("right")},
                                          .endBinding = SnapBinding{QStringLiteral("s1"), QStringLiteral("left")},
                                          .label = {QStringLiteral("是"), TextStyle::withDefaults(14), 0.25, {3, -4}, 0xFFFFFF00}},
                                         kGrouped),
                     R"({"id":"l1","type":"line","layerId":"layer-2","visible":false,"opacity":0.5,"zIndex":7,"groupId":"group-1",
                         "start":{"x":0.0,"y":0.0},"end":{"x":100.0,"y":0.0},
                         "style":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "arrowStyle":{"startArrowStyle":"normal","endArrowStyle":"normal","headSize":0.0},
                         "startBinding":{"elementId":"r1","anchorId":"right"},"endBinding":{"elementId":"s1","anchorId":"left"},
                         "label":"是","labelStyle":{"fontSize":14.0,"fontWeight":400,"height":1.2},
                         "labelPosition":0.25,"labelOffset":{"dx":3.0,"dy":-4.0},"labelBackground":4294967040})"});
    // Bindings, label text and label background are left out when unset, while label style,
    // position and offset are still written. A line has no top-level endArrow or headSize; the
    // polyline and the curve below do.
    cases.push_back({"line minimal", LineElement::create(QStringLiteral("l2"), {.end = {5, 5}}),
                     R"({"id":"l2","type":"line","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "start":{"x":0.0,"y":0.0},"end":{"x":5.0,"y":5.0},
                         "style":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "arrowStyle":{"startArrowStyle":"none","endArrowStyle":"none","headSize":14.0},
                         "labelStyle":{"fontSize":14.0,"fontWeight":400,"height":1.2},
                         "labelPosition":0.5,"labelOffset":{"dx":0.0,"dy":0.0}})"});
    // An empty label is not the same as none: it is set, so the key is written with an empty text.
    // The older keys endArrow and headSize repeat what arrowStyle says, here true and 20.0, so the
    // two places must agree.
    cases.push_back({"polyline",
                     PolylineElement::create(QStringLiteral("pl1"),
                                             {.points = {{0, 0}, {50, 0}, {50, 50}},
                                              .endBinding = SnapBinding{QStringLiteral("r1"), QStringLiteral("top")},
                                              .arrowStyle = {LineArrowType::none, LineArrowType::normal, 20},
                                              .label = {QStringLiteral("")}}),
                     R"({"id":"pl1","type":"polyline","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "points":[{"x":0.0,"y":0.0},{"x":50.0,"y":0.0},{"x":50.0,"y":50.0}],
                         "style":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "arrowStyle":{"startArrowStyle":"none","endArrowStyle":"normal","headSize":20.0},
                         "endArrow":true,"headSize":20.0,"endBinding":{"elementId":"r1","anchorId":"top"},"label":"",
                         "labelStyle":{"fontSize":14.0,"fontWeight":400,"height":1.2},
                         "labelPosition":0.5,"labelOffset":{"dx":0.0,"dy":0.0}})"});
    // Infinity cannot be written as a JSON number and gives way to the default 14.0. endArrow
    // speaks for the end alone, so it is false although the start has a head. A curve writes no
    // label keys.
    cases.push_back({"curve",
                     CurveElement::create(QStringLiteral("c1"),
                                          {.start = {0, 0},
                                           .end = {100, 0},
                                           .control = {50, -40},
                                           .arrowStyle = {LineArrowType::normal, LineArrowType::none, INFINITY},
                                           .startBinding = SnapBinding{QStringLiteral("a"), QStringLiteral("center")}}),
                     R"({"id":"c1","type":"curve","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "start":{"x":0.0,"y":0.0},"end":{"x":100.0,"y":0.0},"control":{"x":50.0,"y":-40.0},
                         "style":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "arrowStyle":{"startArrowStyle":"normal","endArrowStyle":"none","headSize":14.0},
                         "endArrow":false,"headSize":14.0,"startBinding":{"elementId":"a","anchorId":"center"}})"});
    // The arrow keeps its own headSize outside an arrow style, and nothing raises it to zero, so
    // -3 comes back as -3.0. The line above turned -5 into 0.0.
    cases.push_back({"arrow keeps a negative head size",
                     ArrowElement::create(QStringLiteral("a1"),
                                          {.start = {0, 0}, .end = {10, 10}, .headSize = -3, .label = {QStringLiteral("x")}}),
                     R"({"id":"a1","type":"arrow","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
                         "start":{"x":0.0,"y":0.0},"end":{"x":10.0,"y":10.0},"headSize":-3.0,
                         "style":{"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},
                         "label":"x","labelStyle":{"fontSize":14.0,"fontWeight":400,"height":1.2},
                         "labelPosition":0.5,"labelOffset":{"dx":0.0,"dy":0.0}})"});
    return cases;
}

TEST(WhiteboardElementJson, EveryKindIsWrittenKeyByKeyAndReadBackEqual) {
    for (const WrittenCase &c : writtenCases()) {
        SCOPED_TRACE(c.name);
        const std::string expected = compact(c.json);
        const Json written = c.element->toJson();
        EXPECT_EQ(written.dump(), expected);
        // Read back: the same kind writing the same object.
        const ElementPtr read = CanvasSerializer::elementFromJson(written);
        EXPECT_EQ(read->type(), c.element->type());
        // Comparing the second writing with the same expected text shows that an element can be
        // loaded and saved again without drifting: defaults that were filled in and values that
        // were clamped stay as they are. Fields without a key, such as an image's pixels, are
        // outside this check.
        EXPECT_EQ(read->toJson().dump(), expected);
    }
}

TEST(WhiteboardElementJson, NumbersKeepTheirForm) {
    // The stroke colour has to be set: an unset one leaves out its key, and reading a missing key
    // from the const object below is not allowed, as [] cannot add it there.
    const ElementPtr rect = RectElement::create(QStringLiteral("r"), {.rect = {0, 0, 1, 1}, .strokeStyle = stroke(kBlack, 2)});
    const Json j = rect->toJson();
    // The difference is visible in the written text: reals keep a decimal point even when whole,
    // integers have none, and colours count as unsigned because they can go beyond 2147483647.
    EXPECT_TRUE(j["opacity"].is_number_float());
    EXPECT_EQ(j["opacity"].dump(), "1.0");
    EXPECT_TRUE(j["zIndex"].is_number_integer());
    EXPECT_TRUE(j["strokeStyle"]["color"].is_number_unsigned());
    EXPECT_TRUE(j["labelStyle"]["fontWeight"].is_number_integer());
    EXPECT_TRUE(j["rect"]["left"].is_number_float());
}

// -16777216 is 2^24 below zero. Its low 32 bits are 2^32 minus 2^24, which is 4278190080 or
// 0xFF000000; -1 has all 32 bits set and becomes 4294967295.
TEST(WhiteboardElementJson, NegativeColourIsReadAsItsLow32BitsAndWrittenNonNegative) {
    const Json in = test::parse(R"({"id":"r","type":"rect","strokeStyle":{"color":-16777216},
        "labelBackground":-1,"labelStyle":{"color":-16777216}})");
    const Json out = CanvasSerializer::elementFromJson(in)->toJson();
    EXPECT_EQ(out["strokeStyle"]["color"].dump(), "4278190080");
    EXPECT_EQ(out["labelStyle"]["color"].dump(), "4278190080");
    const Json line = CanvasSerializer::elementFromJson(test::parse(R"({"type":"line","labelBackground":-1})"))->toJson();
    EXPECT_EQ(line["labelBackground"].dump(), "4294967295");
}

TEST(WhiteboardElementJson, SnapshotWritesAnEmptyObject) {
    // The rectangle and the text passed in do not show up in the output. Without a type key the
    // object would be read back as the unknown kind, so a snapshot does not survive a save and
    // load as itself.
    const auto snapshot = SnapshotWidgetElement::create({0, 0, 10, 10}, QImage(), QStringLiteral("w"));
    EXPECT_EQ(snapshot->toJson().dump(), "{}");
}

TEST(WhiteboardElementJson, UnknownKindIsWrittenBackWithItsOwnKeysAndOrder) {
    // The kind is not known, but the common keys are still read with their types, so a bad one
    // fails here as it would for a rectangle.
    const Json in = test::parse(R"({"zeta":1,"id":"u1","type":"hologram","zIndex":3,"nested":{"b":1,"a":[true,null]},"groupId":5})");
    // "groupId" 5 is no string: the read fails for the element (the document keeps it, see the document tests).
    EXPECT_THROW(CanvasSerializer::elementFromJson(in), JsonTypeError);

    // zIndex 3.9 is cut to 3 and stays in its place between type and nested. The keys that are not
    // there, layerId, visible and opacity, follow at the end with their defaults, but no null
    // groupId is added as the known kinds do.
    const Json ok = test::parse(R"({"zeta":1,"id":"u1","type":"hologram","zIndex":3.9,"nested":{"b":1,"a":[true,null]}})");
    const ElementPtr e = CanvasSerializer::elementFromJson(ok);
    ASSERT_NE(e->as<UnknownElement>(), nullptr);
    EXPECT_EQ(e->type(), QStringLiteral("hologram"));
    EXPECT_EQ(e->toJson().dump(),
              compact(R"({"zeta":1,"id":"u1","type":"hologram","zIndex":3,"nested":{"b":1,"a":[true,null]},
                          "layerId":"default","visible":true,"opacity":1.0})"));

    // Without a type the element takes the name unknown, and that name is then written as a real
    // type key. The groupId was given, so it keeps its place near the front.
    const ElementPtr untyped = CanvasSerializer::elementFromJson(test::parse(R"({"id":"u2","groupId":"g"})"));
    EXPECT_EQ(untyped->toJson().dump(),
              compact(R"({"id":"u2","groupId":"g","type":"unknown","layerId":"default","visible":true,"opacity":1.0,"zIndex":0})"));
}

// One row: an element object, then either the JSON pointer into what it writes back and
// the value expected there, or a read that must fail.
struct ReadCase {
    const char *name;
    const char *input;
    const char *pointer; // nullptr: the read throws
    // nullptr with a pointer set: the key must be missing from what is written.
    const char *expected;
};

// The rows follow a few rules. A missing or null key takes the default, and so does an unknown
// name, such as a fit of stretch. A value of the wrong JSON type throws in strict fields, such as
// a label, and is ignored in lenient ones, such as a label background. Weights and z-indexes out
// of range are cut to the nearest limit. When a field changes from strict to lenient, its row must
// trade the nullptr for a pointer, with an expected value if the key is written.
const ReadCase kReadCases[] = {
    // Older arrow keys and loose names (never throw).
    {"older line keys", R"({"type":"line","endArrow":true,"headSize":"18"})", "/arrowStyle",
     R"({"startArrowStyle":"none","endArrowStyle":"normal","headSize":18.0})"},
    {"older line keys are not written back", R"({"type":"line","endArrow":true})", "/endArrow", nullptr},
    {"loose names", R"({"type":"line","arrowStyle":{"startArrowStyle":"No-Arrow","endArrowStyle":"Standard","headSize":-3}})",
     "/arrowStyle", R"({"startArrowStyle":"none","endArrowStyle":"normal","headSize":0.0})"},
    {"arrow style as a text", R"({"type":"line","arrowStyle":"normal"})", "/arrowStyle",
     R"({"startArrowStyle":"none","endArrowStyle":"none","headSize":14.0})"},
    {"older names inside the arrow style", R"({"type":"curve","arrowStyle":{"start":true,"end":0,"headSize":"x"}})",
     "/arrowStyle", R"({"startArrowStyle":"normal","endArrowStyle":"none","headSize":14.0})"},
    {"loose texts", R"({"type":"polyline","arrowStyle":{"startArrowStyle":" TRUE ","endArrowStyle":"no_arrow"}})",
     "/arrowStyle", R"({"startArrowStyle":"normal","endArrowStyle":"none","headSize":14.0})"},
    {"unknown end name falls back to the older flag", R"({"type":"curve","endArrowStyle":"triangle","endArrow":1})",
     "/arrowStyle/endArrowStyle", R"("normal")"},
    {"non-finite head size", R"({"type":"line","arrowStyle":{"headSize":"Infinity"}})", "/arrowStyle/headSize", "14.0"},
    {"arrow head size as read", R"({"type":"arrow","headSize":-3})", "/headSize", "-3.0"},
    {"arrow head size is strict", R"({"type":"arrow","headSize":"18"})", nullptr, nullptr},
    // Shape keys and maps.
    {"blank shape key", R"({"type":"drawioShape","shapeKey":"   "})", "/shapeKey", R"("rectangle")"},
    {"numeric shape key", R"({"type":"drawioShape","shapeKey":5})", "/shapeKey", R"("5")"},
    {"properties not an object", R"({"type":"drawioShape","properties":[1]})", "/properties", nullptr},
    {"widget data not an object", R"({"type":"widget","widgetData":"x"})", "/widgetData", "{}"},
    // Text and its defaults.
    {"bare text", R"({"type":"text"})", "",
     R"({"id":"","type":"text","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"groupId":null,
         "position":{"x":0.0,"y":0.0},"text":"","textAlign":"left",
         "style":{"fontSize":24.0,"fontWeight":400,"height":1.2}})"},
    {"unknown alignment", R"({"type":"text","textAlign":"middle"})", "/textAlign", R"("left")"},
    {"alignment not a text", R"({"type":"text","textAlign":1})", nullptr, nullptr},
    // Font weights.
    {"weight 450", R"({"type":"text","style":{"fontWeight":450}})", "/style/fontWeight", "400"},
    {"weight 451", R"({"type":"text","style":{"fontWeight":451}})", "/style/fontWeight", "500"},
    {"weight 0", R"({"type":"text","style":{"fontWeight":0}})", "/style/fontWeight", "100"},
    {"weight 1000", R"({"type":"text","style":{"fontWeight":1000}})", "/style/fontWeight", "900"},
    {"weight as a text", R"({"type":"text","style":{"fontWeight":"bold"}})", "/style/fontWeight", "400"},
    {"weight huge", R"({"type":"rect","labelStyle":{"fontWeight":1e300}})", "/labelStyle/fontWeight", "900"},
    {"weight hugely negative", R"({"type":"rect","labelStyle":{"fontWeight":-1e300}})", "/labelStyle/fontWeight", "100"},
    // Colours.
    {"hex colour", R"({"type":"rect","strokeStyle":{"color":"#FF0000"}})", nullptr, nullptr},
    {"label background as a text", R"({"type":"line","labelBackground":"#fff"})", "/labelBackground", nullptr},
    {"colour as a real", R"({"type":"rect","strokeStyle":{"color":4278190080.75}})", "/strokeStyle/color", "4278190080"},
    {"colour beyond 64 bits saturates, then its low 32 bits", R"({"type":"rect","strokeStyle":{"color":1e30}})",
     "/strokeStyle/color", "4294967295"},
    {"colour below the 64-bit range", R"({"type":"rect","strokeStyle":{"color":-1e30}})", "/strokeStyle/color", "0"},
    {"colour beyond 2^63 as an integer", R"({"type":"rect","strokeStyle":{"color":18446744073709551615}})",
     "/strokeStyle/color", "4294967295"},
    // z-index cut to an integer, saturated.
    {"fractional z-index", R"({"type":"rect","zIndex":-2.7})", "/zIndex", "-2"},
    {"huge z-index", R"({"type":"rect","zIndex":1e300})", "/zIndex", "9223372036854775807"},
    {"hugely negative z-index", R"({"type":"rect","zIndex":-1e300})", "/zIndex", "-9223372036854775808"},
    // Value objects.
    {"border radius", R"({"type":"rect","borderRadius":12})", "/borderRadius", "12.0"},
    {"box size needs both", R"({"type":"text","boxSize":{"width":100}})", "/boxSize", nullptr},
    {"padding fills missing sides", R"({"type":"rect","labelPadding":{"left":2}})", "/labelPadding",
     R"({"left":2.0,"top":8.0,"right":8.0,"bottom":8.0})"},
    {"point with a text coordinate", R"({"type":"line","start":{"x":"1"}})", nullptr, nullptr},
    {"point that is not an object", R"({"type":"line","start":[1,2]})", "/start", R"({"x":0.0,"y":0.0})"},
    {"path skips entries that are not objects", R"({"type":"path","points":[{"x":1,"y":2},5]})", "/points",
     R"([{"x":1.0,"y":2.0,"pressure":0.5,"timestamp":0.0}])"},
    {"polyline reads every entry as a point", R"({"type":"polyline","points":[{"x":1,"y":2},5]})", "/points",
     R"([{"x":1.0,"y":2.0},{"x":0.0,"y":0.0}])"},
    {"points not an array", R"({"type":"path","points":{}})", nullptr, nullptr},
    {"pressure as a text", R"({"type":"path","points":[{"pressure":"hard"}]})", nullptr, nullptr},
    // Widgets.
    {"widget without render mode", R"({"type":"widget"})", "/renderMode", R"("snapshot")"},
    {"widget scale mode is exact", R"({"type":"widget","scaleMode":"PaintScale"})", "/scaleMode", R"("layoutScale")"},
    {"widget paint scale", R"({"type":"widget","scaleMode":"paintScale","renderMode":"live"})", "/scaleMode",
     R"("paintScale")"},
    {"widget unknown clip", R"({"type":"widget","clipBehavior":"round"})", "/clipBehavior", R"("hardEdge")"},
    {"widget locked as a text", R"({"type":"widget","isLocked":"yes"})", nullptr, nullptr},
    // Images.
    {"unknown fit", R"({"type":"image","fit":"stretch"})", "/fit", R"("contain")"},
    {"fit not a text", R"({"type":"image","fit":3})", nullptr, nullptr},
    // Bindings.
    {"half a binding", R"({"type":"line","startBinding":{"elementId":"a"}})", "/startBinding", nullptr},
    {"binding not an object", R"({"type":"line","startBinding":"a"})", "/startBinding", nullptr},
    {"binding with a numeric id", R"({"type":"line","startBinding":{"elementId":1,"anchorId":"a"}})", nullptr, nullptr},
    // Kind's own keys and the common keys.
    {"label as a number", R"({"type":"rect","label":5})", nullptr, nullptr},
    {"visible as a text", R"({"type":"rect","visible":"yes"})", nullptr, nullptr},
    {"null is absent", R"({"type":"rect","label":null,"opacity":null,"groupId":null})", "/opacity", "1.0"},
    {"type is case-sensitive", R"({"type":"Rect","rect":5})", "/type", R"("Rect")"},
};

// A weight goes to the nearest hundred, with a tie going down, so 450 gives 400 and 451 gives 500,
// and it stays within 100 to 900. A colour of 1e30 first saturates at 2^63 - 1, whose low 32 bits
// are all set, giving 4294967295; -1e30 saturates at -2^63, whose low 32 bits are 0. A z-index is
// cut towards zero, -2.7 to -2, and saturates at the same 64-bit limits.
TEST(WhiteboardElementJson, LenientAndStrictReads) {
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.name);
        // Parsed outside the throw checks, so a typing mistake in a row shows up as a parse error
        // and does not pass as the expected failure.
        const Json input = Json::parse(c.input);
        if (!c.pointer) {
            // An exception of an unrelated type also fails the row, so it is not enough for the
            // read to break off in some way. A hex text as a stroke colour and a text as a
            // coordinate belong here, while a whole point given as an array does not: it reads as
            // the origin.
            EXPECT_THROW(CanvasSerializer::elementFromJson(input), JsonTypeError);
            continue;
        }
        ElementPtr element;
        ASSERT_NO_THROW(element = CanvasSerializer::elementFromJson(input));
        const Json written = element->toJson();
        // An empty pointer names the whole object, which is how the bare text row checks a
        // complete element; a pointer such as /arrowStyle/endArrowStyle goes down one key at a
        // time.
        const Json::json_pointer pointer{std::string(c.pointer)};
        if (!c.expected) {
            // These rows hold input that is dropped rather than reported: half a binding, a box
            // size without a height, shape properties that are a list, and the older endArrow of a
            // line, whose meaning moves into arrowStyle. The row ends here because there is no
            // expected text for compact to parse.
            EXPECT_FALSE(written.contains(pointer)) << written.dump();
            continue;
        }
        // at() throws for a missing key, so its presence is checked first; a failed ASSERT ends
        // the test here and the rows after it are not run.
        ASSERT_TRUE(written.contains(pointer)) << written.dump();
        EXPECT_EQ(written.at(pointer).dump(), compact(c.expected));
    }
}

TEST(WhiteboardElementJson, LineArrowTypeFromLooseValues) {
    struct Case {
        const char *value;
        // In the rows where the value decides, the fallback is the opposite of the expected type,
        // so returning it by mistake fails. In the rows with diamond, {}, [] and null the two are
        // equal, because the value settles nothing.
        LineArrowType fallback;
        LineArrowType expected;
    } cases[] = {
        {"true", LineArrowType::none, LineArrowType::normal},   {"false", LineArrowType::normal, LineArrowType::none},
        {"0", LineArrowType::normal, LineArrowType::none},      {"2.5", LineArrowType::none, LineArrowType::normal},
        {R"("")", LineArrowType::normal, LineArrowType::none},  {R"("null")", LineArrowType::normal, LineArrowType::none},
        {R"("ARROW")", LineArrowType::none, LineArrowType::normal}, {R"("1")", LineArrowType::none, LineArrowType::normal},
        {R"("n o - a r r o w")", LineArrowType::normal, LineArrowType::none},
        {R"("diamond")", LineArrowType::normal, LineArrowType::normal}, {"{}", LineArrowType::normal, LineArrowType::normal},
        {"[]", LineArrowType::none, LineArrowType::none},       {"null", LineArrowType::normal, LineArrowType::normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const Json v = Json::parse(c.value);
        // Texts are compared without regard to case, blanks or hyphens, so "n o - a r r o w"
        // counts as "noarrow" and gives none. A number other than zero gives a head, as 2.5 does.
        // An empty text and the text "null" mean none, whereas a JSON null leaves the fallback in
        // force.
        EXPECT_EQ(lineArrowTypeFromJson(&v, c.fallback), c.expected);
    }
    // A null pointer stands for a key that is absent and gives the fallback, just as a JSON null
    // does.
    EXPECT_EQ(lineArrowTypeFromJson(nullptr, LineArrowType::normal), LineArrowType::normal);
}

} // namespace
} // namespace zorv::draw

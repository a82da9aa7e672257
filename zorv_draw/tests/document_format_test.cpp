// The whiteboard document: fatal reads, warnings, migration, extras and writing.
#include "draw_test_support.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/serialization/document_migrator.h"
#include "zorv_draw/serialization/json_type_error.h"

#include <gtest/gtest.h>

#include <string>

namespace zorv::draw {
namespace {

using test::compact;
using test::parse;

// Goes through fromJsonWithWarnings because even the reader that collects warnings has to throw
// for these documents. Only DocumentFormatException is caught, so an exception of another type
// leaves the helper and fails the test instead of passing as a fatal read.
void expectFatal(const char *document, const char *message, const char *field) {
    SCOPED_TRACE(document);
    try {
        CanvasSerializer::fromJsonWithWarnings(parse(document));
        ADD_FAILURE() << "no exception";
    } catch (const DocumentFormatException &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(message));
        EXPECT_EQ(e.field(), QString::fromUtf8(field));
        EXPECT_EQ(e.severity(), DocumentFormatSeverity::fatal);
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside the message
        // could not be taken for a placeholder.
        EXPECT_EQ(e.toString(), QStringLiteral("DocumentFormatException(DocumentFormatSeverity.fatal): %1 field=%2")
                                    .arg(QString::fromUtf8(message), QString::fromUtf8(field)));
    }
}

// An empty object is refused, yet an object holding nothing but an empty layer list is read; see
// OnePointOneIsMigratedAndOtherVersionsKept.
TEST(WhiteboardDocument, TheThreeFatalReads) {
    expectFatal("{}", "Document JSON is empty", "<root>");
    expectFatal(R"({"elements":{}})", "'elements' must be an array", "elements");
    // Both keys are wrong here and the error names 'layers', which pins the order of the checks:
    // layers before elements.
    expectFatal(R"({"layers":1,"elements":1})", "'layers' must be an array", "layers");
}

// Each bad entry costs one warning and leaves no placeholder behind, so two entries give two
// warnings and an empty element list. The rest of the document still comes out with its defaults.
TEST(WhiteboardDocument, EntriesThatAreNotObjectsAreSkippedWithWarnings) {
    const DocumentParseResult r = CanvasSerializer::fromJsonWithWarnings(parse(R"({"elements":[1,"x"]})"));
    EXPECT_EQ(r.document.schemaVersion, QStringLiteral("2.0"));
    EXPECT_TRUE(r.document.elements.isEmpty());
    EXPECT_TRUE(r.document.viewport.isEmpty());
    EXPECT_EQ(r.document.metadata.toJson().dump(), "{}");
    ASSERT_EQ(r.warnings.size(), 2);
    for (const DocumentFormatWarning &w : r.warnings) {
        EXPECT_EQ(w.message, QStringLiteral("Element is not an object; skipped"));
        EXPECT_EQ(w.field, QStringLiteral("elements"));
        // A number or a string has no "id" to report, so the warning's id stays unset, and
        // toString() leaves out the type and id parts as well.
        EXPECT_FALSE(w.elementId);
        EXPECT_EQ(w.toString(), QStringLiteral("Warning: Element is not an object; skipped field=elements"));
    }
}

TEST(WhiteboardDocument, WarningsCarryTheirFields) {
    const char *doc = R"({"elements":[
        {"id":"neg","type":"rect","rect":{"left":10,"right":0}},
        {"id":"bad","type":"rect","label":5,"mine":true},
        {"id":"hex","type":"ellipse","strokeStyle":{"color":"#ff0000"}},
        {"id":"typed","type":7}
    ]})";
    // Each of the four elements raises exactly one warning, so warnings[i] belongs to elements[i]
    // below. The sizes are asserted, not just expected, because the indexing that follows relies
    // on them.
    const DocumentParseResult r = CanvasSerializer::fromJsonWithWarnings(parse(doc));
    ASSERT_EQ(r.document.elements.size(), 4);
    ASSERT_EQ(r.warnings.size(), 4);

    // A negative rectangle is kept as read.
    const DocumentFormatWarning &negative = r.warnings[0];
    // left 10 and right 0 give a width of -10. The numbers are neither swapped nor clamped, and
    // the element stays a RectElement.
    EXPECT_EQ(negative.message, QStringLiteral("Element rect has negative width or height; kept as-is"));
    EXPECT_EQ(negative.elementId, QStringLiteral("neg"));
    EXPECT_EQ(negative.elementType, QStringLiteral("rect"));
    EXPECT_EQ(negative.field, QStringLiteral("rect"));
    // rawElement is optional, so it is asserted before it is dereferenced.
    ASSERT_TRUE(negative.rawElement);
    EXPECT_EQ(negative.rawElement->at("id"), "neg");
    EXPECT_EQ(negative.toString(),
              QStringLiteral("Warning: Element rect has negative width or height; kept as-is type=rect id=neg field=rect"));
    ASSERT_NE(r.document.elements[0]->as<RectElement>(), nullptr);
    EXPECT_EQ(r.document.elements[0]->as<RectElement>()->rect().left, 10);

    // A kind's own key of the wrong type: kept as an unknown element that writes the object back.
    const DocumentFormatWarning &unreadable = r.warnings[1];
    // Only the fixed ends of the message and the name of the offending key are compared. The
    // wording between them comes from the type error and may change without breaking this test.
    EXPECT_TRUE(unreadable.message.startsWith(QStringLiteral("Element could not be parsed (")));
    EXPECT_TRUE(unreadable.message.endsWith(QStringLiteral("); preserved as UnknownElement")));
    EXPECT_TRUE(unreadable.message.contains(QStringLiteral("'label'")));
    EXPECT_EQ(unreadable.elementId, QStringLiteral("bad"));
    EXPECT_EQ(unreadable.elementType, QStringLiteral("rect"));
    EXPECT_FALSE(unreadable.field);
    ASSERT_NE(r.document.elements[1]->as<UnknownElement>(), nullptr);
    // Comparing dumps makes key order part of the check. The keys that were read keep their
    // places, the unusable "label":5 included, and the common keys that were missing follow with
    // their defaults.
    EXPECT_EQ(r.document.elements[1]->toJson().dump(),
              compact(R"({"id":"bad","type":"rect","label":5,"mine":true,"layerId":"default","visible":true,
                          "opacity":1.0,"zIndex":0})"));

    // A hex colour makes the element unreadable.
    EXPECT_EQ(r.warnings[2].elementId, QStringLiteral("hex"));
    EXPECT_NE(r.document.elements[2]->as<UnknownElement>(), nullptr);

    // A "type" that is no text: its text form in the warning.
    EXPECT_EQ(r.warnings[3].elementType, QStringLiteral("7"));
    EXPECT_NE(r.document.elements[3]->as<UnknownElement>(), nullptr);
}

// The counterpart of the "label":5 case above: a bad key of one kind costs only that element its
// type, while a bad key shared by all kinds, such as "visible" or "groupId", is not turned into an
// unknown element and ends the read.
TEST(WhiteboardDocument, WrongTypeOfACommonKeyFailsTheWholeRead) {
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"elements":[{"type":"rect","visible":"yes"}]})")), JsonTypeError);
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"elements":[{"type":"rect","groupId":5}]})")), JsonTypeError);
    // Type errors outside the elements fail it too.
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"layers":[{"name":3}]})")), JsonTypeError);
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"metadata":{"title":1}})")), JsonTypeError);
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"viewport":{"scale":"2"}})")), JsonTypeError);
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"assets":{}})")), JsonTypeError);
    // A version that is no text is replaced on migration, unless another version keeps it.
    EXPECT_EQ(CanvasSerializer::fromJson(parse(R"({"schemaVersion":2.0})")).schemaVersion, QStringLiteral("2.0"));
    // "3.0" is a version that migration leaves alone, so the numeric schemaVersion is still there
    // when the reader wants text. In the line before, nothing names such a version, and migration
    // overwrites the number with "2.0".
    EXPECT_THROW(CanvasSerializer::fromJson(parse(R"({"schemaVersion":2,"version":"3.0"})")), JsonTypeError);
}

// A type name the reader does not know is ordinary input, unlike a known type that cannot be read,
// so it raises no warning. Common keys are still understood, which is why zIndex() gives 3, and
// only the three absent ones are appended.
TEST(WhiteboardDocument, UnknownElementsWithoutWarning) {
    const char *doc = R"({"schemaVersion":"2.0","elements":[{"mine":"first","id":"u","type":"sticker","zIndex":3}]})";
    const DocumentParseResult r = CanvasSerializer::fromJsonWithWarnings(parse(doc));
    EXPECT_TRUE(r.warnings.isEmpty());
    ASSERT_EQ(r.document.elements.size(), 1);
    EXPECT_EQ(r.document.elements[0]->zIndex(), 3);
    EXPECT_EQ(r.document.toJson()["elements"][0].dump(),
              compact(R"({"mine":"first","id":"u","type":"sticker","zIndex":3,"layerId":"default","visible":true,"opacity":1.0})"));
}

TEST(WhiteboardDocument, OnePointOneIsMigratedAndOtherVersionsKept) {
    EXPECT_EQ(CanvasSerializer::fromJson(parse(R"({"version":"1.1","elements":[]})")).schemaVersion, QStringLiteral("2.0"));
    // Migration removes the old "version" key. If it stayed, it would be collected as an unknown
    // key and written back next to schemaVersion.
    EXPECT_TRUE(CanvasSerializer::fromJson(parse(R"({"version":"1.1","elements":[]})")).extras.empty());
    EXPECT_EQ(CanvasSerializer::fromJson(parse(R"({"schemaVersion":"","version":"1.0"})")).schemaVersion,
              QStringLiteral("2.0"));
    EXPECT_EQ(CanvasSerializer::fromJson(parse(R"({"layers":[]})")).schemaVersion, QStringLiteral("2.0"));

    const Json old = parse(R"({"schemaVersion":"0.1.0","elements":[],"futureKey":{"a":1}})");
    const CanvasDocument doc = CanvasSerializer::fromJson(old);
    EXPECT_EQ(doc.schemaVersion, QStringLiteral("0.1.0"));
    // Top-level keys the reader has no field for are gathered in extras. Writing adds metadata and
    // layers even when they are empty, but leaves out an empty viewport and an empty asset list.
    EXPECT_EQ(doc.extras.dump(), compact(R"({"futureKey":{"a":1}})"));
    // Written back, the unknown key comes last and the version stays.
    EXPECT_EQ(doc.toJson().dump(),
              compact(R"({"schemaVersion":"0.1.0","metadata":{},"layers":[],"elements":[],"futureKey":{"a":1}})"));

    // Through a canvas the key is gone and the version is the current one.
    test::TestCanvas canvas;
    // The canvas takes over layers, elements and viewport, and toJsonWithView builds a new
    // document from the canvas. Neither the extras nor the old version number survive that route,
    // unlike doc.toJson() above.
    CanvasSerializer::loadDocument(canvas, old);
    const Json rewritten = CanvasSerializer::toJsonWithView(canvas, {}, {});
    EXPECT_FALSE(rewritten.contains("futureKey"));
    EXPECT_EQ(rewritten["schemaVersion"], "2.0");
}

// migrate() changes its argument in place. Existing keys keep their order, "version" is dropped,
// and schemaVersion, metadata, viewport and assets are appended in that order where absent.
TEST(WhiteboardDocument, MigrationKeyOrder) {
    Json doc = parse(R"({"version":"1.1","layers":[],"elements":[]})");
    DocumentMigrator::migrate(doc);
    EXPECT_EQ(doc.dump(), compact(R"({"layers":[],"elements":[],"schemaVersion":"2.0","metadata":{},"viewport":{},"assets":[]})"));

    Json kept = parse(R"({"version":"1.0","metadata":null,"viewport":{"scale":2}})");
    DocumentMigrator::migrate(kept);
    // A key that is present counts as present even when its value is null, so metadata is not
    // replaced by an empty object. Missing layers and elements are not filled in.
    EXPECT_EQ(kept.dump(), compact(R"({"metadata":null,"viewport":{"scale":2},"schemaVersion":"2.0","assets":[]})"));

    Json other = parse(R"({"version":"3.0","x":1})");
    DocumentMigrator::migrate(other);
    // A version that is not migrated leaves the object entirely alone: no defaults are added and
    // "version" is not renamed.
    EXPECT_EQ(other.dump(), compact(R"({"version":"3.0","x":1})"));
}

// migrate() works in place, so the reader has to work on a copy. The text brings together what
// could tempt it to write to the input: an old version, an unreadable rect, an entry to skip and
// an unknown key.
TEST(WhiteboardDocument, TheCallersObjectIsNeverChanged) {
    const char *text = R"({"version":"1.1","layers":[{"id":"a"}],"elements":[{"type":"rect","label":5},7],"z":[1]})";
    const Json original = parse(text);
    Json handedIn = original;
    CanvasSerializer::fromJsonWithWarnings(handedIn);
    EXPECT_EQ(handedIn.dump(), original.dump());
}

// The comparison is of exact text, so the fixture must already be in the writer's form: its key
// order, doubles such as 10.0, and the defaults spelled out. An integer scale, for example, would
// come back with a decimal point and fail the test without any loss of data.
TEST(WhiteboardDocument, WholeDocumentRoundTrip) {
    const char *text = R"({"schemaVersion":"2.0",
        "metadata":{"title":"白板 📝","description":"d","createdAt":1700000000000,"updatedAt":1700000000001,
                    "appId":"zorvline","appVersion":"1.0.0","custom":{"k":[1,2]}},
        "viewport":{"scale":1.5,"centerX":-20.0,"centerY":30.5},
        "assets":[{"id":"a1","type":"image","source":"base64","ref":"r","width":10.0,"height":20.0,"custom":{"x":1}},
                  {"id":"a2","type":"font","source":"url"}],
        "layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"},
                  {"id":"top","name":"上层","visible":false,"locked":true,"opacity":0.5,"blendMode":"srcOver"}],
        "elements":[
          {"id":"r","type":"rect","layerId":"top","visible":true,"opacity":1.0,"zIndex":2,"groupId":null,
           "rect":{"left":0.0,"top":0.0,"right":10.0,"bottom":10.0},"borderRadius":0.0,
           "strokeStyle":{"color":4278190080,"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"},"fillStyle":null,
           "labelStyle":{"color":4278190080,"fontSize":16.0,"fontWeight":400,"height":1.2},"labelAlign":"center",
           "labelPadding":{"left":8.0,"top":8.0,"right":8.0,"bottom":8.0}},
          {"kind":"from-the-future","id":"u","type":"sticker","layerId":"default","visible":true,"opacity":1.0,"zIndex":0}],
        "extra1":true,"extra2":null})";
    const CanvasDocument doc = CanvasSerializer::fromJson(parse(text));
    EXPECT_EQ(doc.toJson().dump(), compact(text));
}

TEST(WhiteboardDocument, ReadDefaultsAndConversions) {
    const CanvasDocument doc = CanvasSerializer::fromJson(parse(R"({
        "metadata":"nope","viewport":{"centerX":5},"assets":[3,{"width":2}],
        "layers":[5,{"opacity":0.25,"blendMode":"multiply"}],"elements":[]})"));
    // Metadata that is not an object is read as empty, while an object holding a title of the
    // wrong type throws, as tested above.
    EXPECT_EQ(doc.metadata.toJson().dump(), "{}");
    // The integer 5 becomes the double 5.0. The scale and centerY that were not given stay unset
    // and are not written as zeros.
    EXPECT_EQ(doc.viewport.toJson().dump(), compact(R"({"centerX":5.0})"));
    // The entry 3 is dropped and the object after it is kept, with defaults for its missing keys;
    // the layer list below treats its 5 the same way.
    ASSERT_EQ(doc.assets.size(), 1);
    EXPECT_EQ(doc.assets[0].toJson().dump(), compact(R"({"id":"","type":"image","source":"base64","width":2.0})"));
    ASSERT_EQ(doc.layers.size(), 1);
    // The blend mode that was read does not survive: "multiply" comes back as "srcOver", while the
    // opacity of 0.25 is kept.
    EXPECT_EQ(doc.layers[0].toJson().dump(),
              compact(R"({"id":"default","name":"Layer","visible":true,"locked":false,"opacity":0.25,"blendMode":"srcOver"})"));
    // Times are cut to integers, without undefined behaviour beyond the 64-bit range.
    const CanvasDocument times = CanvasSerializer::fromJson(parse(R"({"metadata":{"createdAt":12.9,"updatedAt":1e300}})"));
    // 12.9 is cut to 12, not rounded to 13, and 1e300 is held at the largest signed 64-bit value,
    // 2^63 - 1. Casting such a double directly would be undefined in C++.
    EXPECT_EQ(times.metadata.toJson().dump(), compact(R"({"createdAt":12,"updatedAt":9223372036854775807})"));
}

TEST(WhiteboardDocument, LoadingHandsLayersElementsAndViewportOn) {
    test::TestCanvas canvas;
    const CanvasDocument doc = CanvasSerializer::loadDocument(
        canvas, parse(R"({"viewport":{"scale":2},"layers":[{"id":"x","name":"X"},{"id":"y"}],
                          "elements":[{"id":"e","type":"ellipse"}]})"));
    EXPECT_EQ(doc.elements.size(), 1);
    EXPECT_EQ(canvas.ids(), QStringList{QStringLiteral("e")});
    EXPECT_EQ(canvas.layers.layers().size(), 2);
    // The first layer of the loaded list becomes the active one.
    EXPECT_EQ(canvas.layers.activeLayerId(), QStringLiteral("x"));
    ASSERT_TRUE(canvas.appliedViewport);
    EXPECT_EQ(canvas.appliedViewport->scale, 2.0);

    // An empty layer list keeps the canvas's layers.
    CanvasSerializer::loadDocument(canvas, parse(R"({"layers":[],"elements":[]})"));
    EXPECT_EQ(canvas.layers.layers().size(), 2);

    // Writing: schema 2.0, the given metadata and viewport, no assets, layers and elements in order.
    DocumentMetadata meta;
    meta.title = QStringLiteral("Board");
    meta.appId = QStringLiteral("zorvline");
    canvas.elements = {RectElement::create(QStringLiteral("r"), {.rect = {0, 0, 1, 1}})};
    // The middle value is centerX. Being unset it gets no key, so only scale and centerY appear in
    // the output.
    const Json written = CanvasSerializer::toJson(canvas, meta, DocumentViewport{1.0, std::nullopt, 3.0});
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The keys are collected by iterating, so this checks their order as well as their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "metadata", "viewport", "layers", "elements"}));
    EXPECT_EQ(written["metadata"].dump(), compact(R"({"title":"Board","appId":"zorvline"})"));
    EXPECT_EQ(written["viewport"].dump(), compact(R"({"scale":1.0,"centerY":3.0})"));
    EXPECT_EQ(written["elements"][0]["id"], "r");
}

TEST(WhiteboardDocument, DeepNestingIsRefusedBeforeItCanExhaustTheStack) {
    // Text: refused before decoding.
    const int depth = 100000;
    // The depth sits inside an element's own data, and closing brackets match the opening ones, so
    // the text is well formed and nesting is the only reason to refuse it.
    std::string deep = R"({"elements":[{"type":"sticker","data":)";
    deep += std::string(depth, '[') + std::string(depth, ']') + "}]}";
    try {
        CanvasSerializer::decodeText(deep);
        ADD_FAILURE() << "no exception";
    } catch (const DocumentFormatException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Document JSON is nested too deeply"));
        EXPECT_EQ(e.field(), QStringLiteral("<root>"));
    }
    // Brackets inside strings do not count.
    const Json quoted = CanvasSerializer::decodeText(R"({"elements":[],"note":")" + std::string(5000, '[') + R"(\"]"})");
    // The note ends in an escaped quote followed by a bracket. A scan that took \" for the end of
    // the string would count that bracket as structure.
    EXPECT_TRUE(quoted.contains("note"));
    // Malformed text fails with the decoder's error.
    EXPECT_ANY_THROW(CanvasSerializer::decodeText("{\"elements\":[}"));

    // A decoded value built elsewhere: the reader's copy refuses it without recursing.
    Json nested = Json::array();
    // Builds the nest from the inside out. Both steps move, since copying would duplicate the
    // whole tree built so far on every round. The count must stay above kMaxNesting, or the read
    // below would not throw.
    for (int i = 0; i < 2000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(nested));
        nested = std::move(outer);
    }
    Json doc = Json::object();
    doc["elements"] = Json::array();
    doc["extra"] = std::move(nested);
    EXPECT_THROW(CanvasSerializer::fromJson(doc), DocumentFormatException);

    // At the limit it reads.
    std::string atLimit = std::string(CanvasSerializer::kMaxNesting - 1, '[') + std::string(CanvasSerializer::kMaxNesting - 1, ']');
    // The object itself is one level, hence the kMaxNesting - 1 arrays. With a limit of 4 the text
    // would be {"x":[[[]]]}, exactly four levels deep.
    const Json ok = CanvasSerializer::decodeText(R"({"x":)" + atLimit + "}");
    EXPECT_NO_THROW(CanvasSerializer::fromJson(ok));
}

// The fast decoder gives what the JSON library's own decoder gives, value for value.
TEST(WhiteboardDocument, DecodedTextMatchesTheJsonLibrary) {
    // The texts gather inputs where two decoders could easily differ: repeated keys, negative
    // zero, both ends of the 64-bit range, a surrogate pair, a byte order mark, and roots that are
    // not objects.
    const char *texts[] = {
        R"({"b":1,"a":[1,-2,3.5,1e300,-0.0,18446744073709551615,-9223372036854775808],"b":{"x":[{"y":null}]}})",
        R"({"k":"\u00e9\ud83d\ude42\n\"tab\t","k":"last","e":{},"f":[],"t":true,"n":null})",
        "\xEF\xBB\xBF{\"bom\":1}",
        R"({"big":18446744073709551616,"neg":-9223372036854775809})", // beyond 64 bits: doubles
        R"([[[[{"deep":[1,[2,[3]]]}]]]])",
        R"("just a string")",
        "  {\"spaced\" :\t[ 1 , 2 ]\n}  ",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const Json expected = Json::parse(text);
        const Json decoded = CanvasSerializer::decodeText(text);
        // The dump shows differences that == hides, such as key order or -0.0 against 0.0.
        EXPECT_EQ(decoded.dump(), expected.dump());
        EXPECT_EQ(decoded, expected);
        if (decoded.is_object() && decoded.contains("a")) {
            // Neither comparison above tells a signed 1 from an unsigned 1, since both print alike
            // and compare equal, so the stored number types are checked on their own.
            EXPECT_TRUE(decoded["a"][0].is_number_unsigned());
            EXPECT_TRUE(decoded["a"][1].is_number_integer());
            EXPECT_TRUE(decoded["a"][2].is_number_float());
        }
    }
    // Objects of many keys with repeats, through both decoders (a 64-bit overflow takes the second).
    for (const std::string &tail : {std::string("0"), std::string("18446744073709551616")}) {
        std::string many = "{";
        for (int i = 0; i < 300; ++i)
            many += "\"k" + std::to_string(i % 120) + "\":{\"v\":" + std::to_string(i) + ",\"w\":[" + tail + "]},";
        many += "\"last\":" + tail + "}";
        const Json decoded = CanvasSerializer::decodeText(many);
        EXPECT_EQ(decoded.dump(), Json::parse(many).dump());
        // i % 120 yields the keys k0 to k119, and "last" makes 121; the 300 entries collapse
        // because repeats replace earlier values.
        EXPECT_EQ(decoded.size(), 121u);
        // k5 is written for i = 5, 125 and 245, and the last one wins.
        EXPECT_EQ(decoded["k5"]["v"], 245);
    }
    // Besides broken structure, the list has a lone high surrogate and a byte that is not valid
    // UTF-8; both must be refused, not replaced.
    const char *bad[] = {"{", R"({"a":})", "[1,]", R"({"s":"\ud800"})", "\xFF", ""};
    for (const char *text : bad)
        EXPECT_ANY_THROW(CanvasSerializer::decodeText(text)) << text;
}

TEST(WhiteboardDocument, HugeNumbersAndCjkTextRoundTrip) {
    const std::string text = R"({"schemaVersion":"2.0","elements":[
        {"id":"t","type":"text","zIndex":1e308,"opacity":1e308,"position":{"x":1.7976931348623157e308,"y":-1e-320},
         "text":"漢字かな🙂👨‍👩‍👧","maxWidth":1e300,"style":{"fontSize":1e300,"color":1e300}}]})";
    const CanvasDocument doc = CanvasSerializer::fromJson(CanvasSerializer::decodeText(text));
    const Json e = doc.toJson()["elements"][0];
    // Integer fields are clamped to their range: zIndex to 2^63 - 1 here, and the colour below to
    // the 32-bit maximum, 2^32 - 1. Coordinates are doubles and come back exactly.
    EXPECT_EQ(e["zIndex"].dump(), "9223372036854775807");
    EXPECT_EQ(e["position"]["x"].get<double>(), 1.7976931348623157e308);
    EXPECT_EQ(e["text"], "漢字かな🙂👨‍👩‍👧");
    EXPECT_EQ(e["style"]["color"].dump(), "4294967295");
    // Its geometry is still a rectangle, without a crash.
    const Rect b = doc.elements[0]->bounds();
    // x is already the largest finite double, so adding a width of 1e300 leaves the double range.
    // Only the left edge is checked, and only for not being NaN.
    EXPECT_FALSE(std::isnan(b.left));
    // A number beyond the double range is a decode error, not a crash.
    EXPECT_ANY_THROW(CanvasSerializer::decodeText(R"({"elements":[{"zIndex":1e400}]})"));
}

} // namespace
} // namespace zorv::draw

// Colours nobody chose: a stroke, a label or a text whose stored style has no colour is drawn
// in the canvas's ink (the theme's foreground, light on a dark board), also once the shape is
// drawn from its cached picture and after the theme changes; a colour that is stored, black
// included, is drawn as stored; and a save and a load keep an unset colour unset, while a
// file of an older writer, which always stored black, stays black.
#include "canvas_widget_fixtures.h"
#include "draw_test_support.h"

#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorv_draw/tools/brush_settings.h"
#include "zorv_draw/widgets/canvas_widget_gesture_controller.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

constexpr Argb kInkDarkBoard = 0xFF1A1A1Au;
constexpr Argb kInkForeground = 0xFFE6E6E6u;

// Two rectangles with labels and a text: the first rectangle and the text have no colour in
// their styles, the second rectangle stores black for its outline and its label.
const char *const kInkBoard = R"({"schemaVersion":"2.0","elements":[
  {"id":"unset","type":"rect","rect":{"left":20,"top":20,"right":180,"bottom":120},
   "strokeStyle":{"strokeWidth":6.0,"opacity":1.0,"paintingStyle":"stroke"},"fillStyle":null,
   "label":"WWWW","labelStyle":{"fontSize":30.0,"fontWeight":700,"height":1.2}},
  {"id":"black","type":"rect","rect":{"left":220,"top":20,"right":380,"bottom":120},
   "strokeStyle":{"color":4278190080,"strokeWidth":6.0,"opacity":1.0,"paintingStyle":"stroke"},"fillStyle":null,
   "label":"WWWW","labelStyle":{"color":4278190080,"fontSize":30.0,"fontWeight":700,"height":1.2}},
  {"id":"text","type":"text","position":{"x":20,"y":160},"text":"WWWWWW",
   "style":{"fontSize":30.0,"fontWeight":700,"height":1.2}}
]})";

struct InkRig {
    CanvasController canvas;
    InfiniteCanvasController view{&canvas};
    CanvasWidgetGestureController gestures;
    CanvasWidgetLayer layer;
    explicit InkRig(Argb background, Argb ink) : layer(&view, config(background, ink), &gestures) {
        view.setViewportSize(QSizeF(400, 240));
    }
    static InfiniteCanvasConfig config(Argb background, Argb ink) {
        InfiniteCanvasConfig c = InfiniteCanvasConfig::desktopEditor(background, true);
        c.showGrid = false;
        c.foregroundColor = ink;
        return c;
    }
    QImage paint() {
        QImage image(400, 240, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        layer.paint(p, QSizeF(400, 240));
        p.end();
        return image;
    }
};

// How many pixels of the box are within a few steps of the colour.
int pixelsNear(const QImage &image, const QRect &box, Argb colour) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= 8 && std::abs(qGreen(p) - qGreen(colour)) <= 8 &&
                std::abs(qBlue(p) - qBlue(colour)) <= 8)
                ++n;
        }
    return n;
}

// The places the board's parts are drawn at, at a scale of 1 with the world's origin at the
// view's top left.
const QRect kUnsetOutline(14, 60, 12, 20); // the left side of the first rectangle
const QRect kBlackOutline(214, 60, 12, 20);
const QRect kUnsetLabel(40, 40, 120, 60);
const QRect kBlackLabel(240, 40, 120, 60);
const QRect kText(20, 160, 180, 40);

TEST(DefaultInk, UnsetStrokesAndTextsAreDrawnInTheForegroundAndChosenBlackStaysBlack) {
    ElementRasterCache::setEnabled(true);
    InkRig rig(kInkDarkBoard, kInkForeground);
    const CanvasDocument doc = CanvasSerializer::fromJson(test::parse(kInkBoard));
    rig.canvas.loadDocument(doc.layers, doc.elements);
    // Painted often enough for the shapes to be drawn from their cached pictures too.
    for (int paint = 0; paint < 4; ++paint) {
        SCOPED_TRACE(paint);
        const QImage shot = rig.paint();
        EXPECT_GT(pixelsNear(shot, kUnsetOutline, kInkForeground), 60);
        EXPECT_EQ(pixelsNear(shot, kUnsetOutline, kBlack), 0);
        EXPECT_GT(pixelsNear(shot, kBlackOutline, kBlack), 60);
        EXPECT_EQ(pixelsNear(shot, kBlackOutline, kInkForeground), 0);
        EXPECT_GT(pixelsNear(shot, kUnsetLabel, kInkForeground), 40);
        EXPECT_EQ(pixelsNear(shot, kUnsetLabel, kBlack), 0);
        EXPECT_GT(pixelsNear(shot, kBlackLabel, kBlack), 40);
        EXPECT_GT(pixelsNear(shot, kText, kInkForeground), 40);
        EXPECT_EQ(pixelsNear(shot, kText, kBlack), 0);
        ElementRasterCache::makeWaitingImages(-1);
    }
    // The theme turns light: the same shapes, cached pictures and all, follow at once.
    rig.layer.setConfig(InkRig::config(0xFFFBFCFDu, kBlack));
    for (int paint = 0; paint < 3; ++paint) {
        SCOPED_TRACE(paint);
        const QImage shot = rig.paint();
        EXPECT_GT(pixelsNear(shot, kUnsetOutline, kBlack), 60);
        EXPECT_EQ(pixelsNear(shot, kUnsetOutline, kInkForeground), 0);
        EXPECT_GT(pixelsNear(shot, kText, kBlack), 40);
        ElementRasterCache::makeWaitingImages(-1);
    }
}

TEST(DefaultInk, SaveAndLoadKeepAnUnsetColourUnsetAndAStoredBlackBlack) {
    const CanvasDocument doc = CanvasSerializer::fromJson(test::parse(kInkBoard));
    ASSERT_EQ(doc.elements.size(), 3);
    const auto *unset = doc.elements[0]->as<RectElement>();
    const auto *black = doc.elements[1]->as<RectElement>();
    const auto *text = doc.elements[2]->as<TextElement>();
    ASSERT_TRUE(unset && black && text);
    EXPECT_FALSE(unset->strokeStyle().color.isSet());
    EXPECT_FALSE(unset->label().labelStyle.color.has_value());
    EXPECT_FALSE(text->style().color.has_value());
    EXPECT_TRUE(black->strokeStyle().color.isSet());
    EXPECT_EQ(Argb(black->strokeStyle().color), kBlack);
    EXPECT_EQ(black->label().labelStyle.color, std::optional<Argb>(kBlack));

    // Written without a colour, which any reader takes as its default; read back unset.
    const Json saved = doc.toJson();
    const Json &elements = saved.at("elements");
    EXPECT_FALSE(elements[0].at("strokeStyle").contains("color"));
    EXPECT_FALSE(elements[0].at("labelStyle").contains("color"));
    EXPECT_FALSE(elements[2].at("style").contains("color"));
    EXPECT_EQ(elements[1].at("strokeStyle").at("color"), Json(4278190080u));
    EXPECT_EQ(elements[1].at("labelStyle").at("color"), Json(4278190080u));
    // The other keys of a style stay where they were.
    EXPECT_EQ(elements[0].at("strokeStyle").dump(), R"({"strokeWidth":6.0,"opacity":1.0,"paintingStyle":"stroke"})");

    const CanvasDocument again = CanvasSerializer::fromJson(test::parse(saved.dump().c_str()));
    EXPECT_FALSE(again.elements[0]->as<RectElement>()->strokeStyle().color.isSet());
    EXPECT_FALSE(again.elements[0]->as<RectElement>()->label().labelStyle.color.has_value());
    EXPECT_FALSE(again.elements[2]->as<TextElement>()->style().color.has_value());
    EXPECT_TRUE(again.elements[1]->as<RectElement>()->strokeStyle().color.isSet());
    EXPECT_EQ(again.toJson().dump(), saved.dump());
}

// What the tools draw with until a colour is chosen is unset too; a chosen black is kept.
TEST(DefaultInk, TheBrushIsUnsetUntilAColourIsChosen) {
    const BrushSettings fresh;
    EXPECT_FALSE(fresh.strokeStyle().color.isSet());
    EXPECT_FALSE(fresh.strokeStyle().toJson().contains("color"));
    const BrushSettings chosen = fresh.copyWith(kBlack);
    EXPECT_TRUE(chosen.strokeStyle().color.isSet());
    EXPECT_EQ(chosen.strokeStyle().toJson().at("color"), Json(4278190080u));
    EXPECT_NE(fresh, chosen);
    {
        const ScopedCanvasInk ink(kInkForeground);
        EXPECT_EQ(fresh.strokeStyle().toPaint().color.rgb(), QColor::fromRgba(kInkForeground).rgb());
        EXPECT_EQ(chosen.strokeStyle().toPaint().color.rgb(), QColor::fromRgba(kBlack).rgb());
    }
    EXPECT_EQ(fresh.strokeStyle().toPaint().color.rgb(), QColor::fromRgba(kBlack).rgb());
}

} // namespace
} // namespace zorv::draw

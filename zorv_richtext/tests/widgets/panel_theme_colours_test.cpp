// The panels draw in their editor theme's colours, never in the application's palette: a dark
// editor standing in a light window shows its rows, lists, fields, labels and buttons on its
// own surfaces. And the touch link menu is a rounded menu surface, not a bare rectangle.
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/widgets/editor_context_menu.h"
#include "zorv_richtext/widgets/find_replace_panel.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorv_richtext/widgets/link_hover_overlay.h"
#include "zorv_richtext/widgets/outline_tree.h"
#include "zorv_richtext/widgets/slash_menu_overlay.h"

#include "controller/satellite_fixtures.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Takes the largest difference of a single channel, not the sum, and ignores alpha. Magenta
// against white gives 255, from green alone.
int panelColourDistance(const QColor &a, const QColor &b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Pixels of the rectangle within `tolerance` of the colour.
int panelPixelsNear(const QImage &image, const QRect &rect, const QColor &colour, int tolerance) {
    int n = 0;
    // Clipped to the picture, so a rectangle reaching outside counts only pixels that exist, and a
    // full count also proves that the area lies inside.
    const QRect r = rect.intersected(image.rect());
    // QRect's bottom and right are the last row and column inside it, hence the inclusive bounds:
    // a 4 by 4 rectangle gives 16 pixels, an empty one none.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (panelColourDistance(image.pixelColor(x, y), colour) <= tolerance)
                ++n;
    return n;
}

void panelPump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A light window (the application's palette is the light default here) holding dark panels.
struct LightWindow {
    QWidget window;
    // The window fills itself with the magenta, so whatever a panel leaves unpainted shows up in
    // the picture. Child widgets inherit this palette too, so a panel painting with the palette's
    // window colour is caught as well.
    LightWindow() {
        window.resize(900, 700);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(0xFF, 0x00, 0xFF)); // far from every theme colour
        window.setPalette(palette);
    }
    // Showing the window also shows the panels created in it beforehand. The events are handled
    // before the grab, so the layouts have settled in the picture and in the rectangles read
    // afterwards.
    QImage shot() {
        window.show();
        panelPump();
        return window.grab().toImage();
    }
    // Gives logical window coordinates, which match the pixels of the picture at a device pixel
    // ratio of 1.
    QRect in(const QWidget *w) const { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }
};

const EditorTheme &darkTheme() {
    static const EditorTheme theme = EditorTheme::dark();
    return theme;
}

} // namespace

TEST(PanelThemeColours, OutlineRowsSlashListAndToolbarRowShowTheirSurfaceNotThePalette) {
    // Guards the premise of the test: if the application's palette were close to the dark surface,
    // a panel wrongly using it would still pass. The distance asked for is ten times the tolerance
    // of the checks below.
    ASSERT_GT(panelColourDistance(QApplication::palette().color(QPalette::Window),
                                  darkTheme().surfaceContainer.value_or(darkTheme().surface)),
              60)
        << "the application's palette is light here";
    LightWindow w;
    // The outline: the area under its two rows is the tree's own surface.
    ControllerProbe probe({heading("h1", "第一章", 1), para("p1"), heading("h2", "第二节", 2)});
    ZorvOutlineController outline(probe.controller);
    auto *panel = new ZorvOutlinePanel(&outline, 300, [](QWidget *parent) { return new QLabel(parent); }, darkTheme(),
                                       &w.window);
    panel->setGeometry(0, 0, 300, 500);
    // The slash menu with a list.
    ControllerProbe slashProbe({para("s")});
    // Created before the slash is typed, so the controller is there when the edit happens. The
    // caret is placed first to give the text a position, and the insert options keep Markdown and
    // link rewriting out of it.
    SlashMenuController slash(slashProbe.controller, std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults()));
    slashProbe.controller.setSelection(caretAt("s", 0, 0));
    slashProbe.controller.insertText(QStringLiteral("/"), {.applyMarkdownShortcuts = false, .applyAutoLinkUrls = false});
    auto *overlay = new ZorvSlashMenuOverlay(&slash, 184, 320, 300, darkTheme(), &w.window);
    overlay->move(320, 0);
    // A touch toolbar.
    auto *toolbar = new ZorvMobileCaretToolbar({.canEdit = true, .canPaste = true}, darkTheme(), &w.window);
    toolbar->adjustSize();
    toolbar->move(320, 400);
    const QImage shot = w.shot();
    // Fatal, because with no open menu the gutter and border checks would measure nothing useful.
    ASSERT_TRUE(overlay->isShowingMenu());

    const QColor treeSurface = darkTheme().surfaceContainer.value_or(darkTheme().surface);
    const QRect rows = w.in(panel->tree()->rowsView());
    // Only the two headings make rows, so starting three row heights and 20 pixels down leaves
    // both of them behind. All 200 * 40 = 8000 pixels have to match.
    const QRect belowRows(rows.left() + 20, rows.top() + 3 * ZorvOutlineTree::rowHeight + 20, 200, 40);
    EXPECT_EQ(panelPixelsNear(shot, belowRows, treeSurface, 6), belowRows.width() * belowRows.height())
        << "the outline's rows do not cover the tree's surface";

    // Inside the border, in the list's 6 of inset: the menu's surface colour.
    const QRect menu = w.in(overlay->surface());
    // Columns 3 and 4 from the left edge lie past the border and before the list's content.
    // Leaving out 20 pixels at the top and bottom keeps the rounded corners out of the count.
    const QRect gutter(menu.left() + 3, menu.top() + 20, 2, menu.height() - 40);
    EXPECT_EQ(panelPixelsNear(shot, gutter, minimalMenuSurfaceColor(darkTheme()), 6), gutter.width() * gutter.height())
        << "the slash list does not cover the menu's surface";
    // Samples the outermost column at half height, where a list that covered the whole menu would
    // have painted over the border.
    EXPECT_GT(panelColourDistance(shot.pixelColor(menu.left(), menu.center().y()), minimalMenuSurfaceColor(darkTheme())),
              2)
        << "the border line stays visible beside the list";

    // Between the toolbar's buttons: its own surface.
    const QColor toolbarSurface = darkTheme().surfaceContainer.value_or(darkTheme().surface);
    QAbstractButton *select = toolbar->button(QStringLiteral("caret-select"));
    ASSERT_NE(select, nullptr);
    // A 4 by 4 patch just inside the button's corner, away from its label. It must show the
    // toolbar's surface, so the button may not lay a fill of its own there.
    const QRect corner(w.in(select).topLeft() + QPoint(1, 1), QSize(4, 4));
    EXPECT_EQ(panelPixelsNear(shot, corner, toolbarSurface, 6), 16) << "the button row does not cover the toolbar";
}

TEST(PanelThemeColours, FieldsLabelsAndTheFilledButtonTakeTheThemeColours) {
    LightWindow w;
    ControllerProbe probe({para("p", "foo bar foo")});
    ZorvFindReplaceController find(probe.controller);
    // The query occurs twice in the paragraph, which gives both the counter and the field
    // something to draw.
    find.setQuery(QStringLiteral("foo"));
    auto *panel = new ZorvFindReplacePanel(&find, false, [] {}, darkTheme(), &w.window);
    panel->setGeometry(0, 0, 640, 64);
    auto *dialog = new ZorvLinkEditDialog(QStringLiteral("https://a.example"), true, darkTheme(), &w.window);
    dialog->adjustSize();
    dialog->move(0, 100);
    auto *sheet = new ZorvLinkEditSheet(QStringLiteral("https://a.example"), true, darkTheme(), &w.window);
    sheet->setGeometry(0, 400, 420, sheet->sizeHint().height());
    const QImage shot = w.shot();

    const QColor text = darkTheme().onSurface;
    struct Text {
        const char *name;
        QWidget *widget;
    };
    QLabel *title = dialog->findChild<QLabel *>(QStringLiteral("zorv-link-edit-title"));
    ASSERT_NE(title, nullptr);
    // Smoothed glyph edges blend with the background, so few pixels carry the full text colour. A
    // wide tolerance and a low count allow for that.
    for (const Text &t : {Text{"counter", panel->counter()}, Text{"find field", panel->queryField()},
                          Text{"dialog title", title}, Text{"dialog field", dialog->field()}})
        EXPECT_GT(panelPixelsNear(shot, w.in(t.widget), text, 40), 4) << t.name << ": drawn in the theme's text colour";

    // A field has no fill of its own: inside its right end it shows what stands beside it.
    for (QLineEdit *field : {panel->queryField(), dialog->field(), sheet->field()}) {
        // Compares two points of the same row, 4 pixels inside the right end and 3 beyond it,
        // instead of a fixed colour, because each field stands on the surface of its own panel.
        const QRect r = w.in(field);
        const QColor inside = shot.pixelColor(r.right() - 4, r.center().y());
        const QColor beside = shot.pixelColor(r.right() + 3, r.center().y());
        EXPECT_LE(panelColourDistance(inside, beside), 6) << field->objectName().toStdString();
    }

    // The sheet's filled apply button: a dark label on the dark theme's light primary.
    ASSERT_GT(darkTheme().primary.lightness(), 160);
    const QRect apply = w.in(sheet->applyButton());
    // Within 40 of white means that each channel is at least 215, so even slightly blended white
    // glyphs would be counted.
    EXPECT_EQ(panelPixelsNear(shot, apply, Qt::white, 40), 0) << "no white label on a light fill";
    EXPECT_GT(panelPixelsNear(shot, apply, QColor(0x1F, 0x1F, 0x1F), 50), 4);
}

TEST(PanelThemeColours, TheTouchLinkMenuIsARoundedMenuSurface) {
    LightWindow w;
    // The window is shown before the menu opens, because the position is passed in global
    // coordinates and depends on where the window stands.
    w.window.show();
    panelPump();
    const quint64 route = showZorvLinkTouchContextMenu(&w.window, w.window.mapToGlobal(QPoint(100, 100)),
                                                       QStringLiteral("https://a.example"), {}, darkTheme());
    ASSERT_NE(route, 0u);
    QWidget *menu = EditorOverlayHost::of(&w.window)->routeContent(route);
    ASSERT_NE(menu, nullptr);
    const QImage shot = w.shot();
    const QRect r = w.in(menu);
    // The corner pixel belongs to the menu's rectangle but must still show the window's magenta,
    // which a square menu would cover.
    EXPECT_LE(panelColourDistance(shot.pixelColor(r.topLeft()), QColor(0xFF, 0x00, 0xFF)), 6)
        << "the corner is rounded off";
    // Two samples in the middle column: two pixels down is already the surface, while the top row
    // itself must differ from it as the border.
    EXPECT_LE(panelColourDistance(shot.pixelColor(r.center().x(), r.top() + 2), minimalMenuSurfaceColor(darkTheme())), 6);
    EXPECT_GT(panelColourDistance(shot.pixelColor(r.center().x(), r.top()), minimalMenuSurfaceColor(darkTheme())), 2)
        << "a border line runs along the edge";
    // Takes the menu down while the window it lies over is still alive.
    EditorOverlayHost::of(&w.window)->remove(route);
}

// The link hover card under real X input: the pointer entering and leaving the card.
#include "xinput/x_input.h"

#include "zorv_richtext/widgets/link_hover_overlay.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using test::XInput;

// Two counters fed by the card's callbacks are checked after each pointer move, so a missing,
// early or repeated report fails at the step that caused it.
TEST(LinkHoverCardXInput, PointerEnterAndExitAreReported) {
    if (!XInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    QWidget container;
    container.resize(600, 400);
    container.move(0, 0);
    int enters = 0, exits = 0;
    ZorvLinkHoverOverlay::Options options;
    options.anchor = QRectF(200, 200, 50, 20);
    options.containerWidth = 600;
    options.url = QStringLiteral("https://a.example");
    options.onHoverEnter = [&] { ++enters; };
    options.onHoverExit = [&] { ++exits; };
    auto *card = new ZorvLinkHoverOverlay(options, EditorTheme::light(), &container);
    container.show();
    // Pointer crossings reach only a mapped window, so no move is made before the window is
    // exposed.
    ASSERT_TRUE(XInput::waitUntil([&] { return container.windowHandle() && container.windowHandle()->isExposed(); }));
    XInput::settle();
    // Parking the pointer in the corner first makes the later move a real crossing into the card,
    // wherever the pointer was before the test.
    XInput::moveTo(container.mapToGlobal(QPoint(5, 5)));
    XInput::settle();
    ASSERT_EQ(enters, 0);
    XInput::moveTo(card->mapToGlobal(QPoint(3, card->height() / 2)));
    EXPECT_TRUE(XInput::waitUntil([&] { return enters == 1; }));
    EXPECT_EQ(exits, 0);
    XInput::moveTo(container.mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(XInput::waitUntil([&] { return exits == 1; }));
    // Checked again after leaving, so a second enter on the way out would fail.
    EXPECT_EQ(enters, 1);
}

} // namespace
} // namespace zorv::richtext

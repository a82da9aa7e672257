// The format toolbar's card over the real editor view, driven by pointer events: it follows a
// drag selection (hidden while the button is held), sits above the selection, and its bold
// toggle, colour palette and "more" menu act on the document.
#include "edit_widget_fixtures.h"

#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/edit_float_tool_card.h"
#include "zorv_ui/toggle_item.h"

#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace editortest {
namespace {

// Three blocks, so that the selected one, index 1, has a neighbour on both sides. The last text
// has five characters, which is the end offset expected after selecting everything.
const char *const kCardNote = R"([{"type":"text","level":0,"text":"开头的一行"},{"type":"text","level":0,"text":"选中中文 selection"},)"
                              R"({"type":"text","level":0,"text":"third"}])";

EditFloatToolCard *shownCard(WidgetFixture &f) {
    // Looks the card up afresh on each call and gives null while it is hidden or not yet made. The
    // tests call this again after an edit instead of trusting a pointer from before it.
    auto *card = f.view->viewport()->findChild<EditFloatToolCard *>();
    return card && card->isVisible() ? card : nullptr;
}

// A pointer event with the buttons held after it.
void sendFloatToolMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons held,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt separates the button that caused an event from the buttons held after it. A move has no
    // causing button even during a drag, and a release names the left button while held is already
    // empty.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, modifiers);
    QApplication::sendEvent(w, &event);
}

void clickCenter(QWidget *w) {
    const QPoint at = w->rect().center();
    // The pointer is moved over the widget before the click, as it would be with a real mouse. The
    // widget must have its final size, since the point is taken from its rectangle.
    QTest::mouseMove(w, at);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

// The palette that shows now (a closed one may wait for its deletion).
QWidget *shownPalette(WidgetFixture &f) {
    for (QWidget *panel : f.window->findChildren<QWidget *>(QStringLiteral("FloatToolPalette")))
        if (panel->isVisible())
            return panel;
    return nullptr;
}

// Gives 0 if no overlay exists yet. The tests compare with a count taken beforehand, so popups
// that are open for another reason do not disturb them.
int popupCount(WidgetFixture &f) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(f.view);
    return overlay ? int(overlay->popups().size()) : 0;
}

template <typename Predicate> bool waitUntil(WidgetFixture &f, Predicate done) {
    // Waits 200 times 5 ms at most, about a second plus the time spent pumping, and stops as soon
    // as the condition holds. The condition runs many times and once more at the end, so it has to
    // be repeatable.
    for (int i = 0; i < 200 && !done(); ++i) {
        f.pump();
        QTest::qWait(5);
    }
    return done();
}

} // namespace

TEST(FloatToolCard, FollowsADragSelectionAndItsButtonsActOnTheDocument) {
    WidgetFixture f(kCardNote);
    QWidget *vp = f.view->viewport();
    const QPoint from = f.pointAt(1, 0);
    const QPoint to = f.pointAt(1, 4);
    // The clock gives the same value on each call, so nothing that reads it depends on how fast
    // the test machine runs.
    f.c().clock = [] { return std::int64_t(5'000'000); };
    sendFloatToolMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendFloatToolMouse(vp, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    f.pump();
    EXPECT_TRUE(f.c().selectState.hasSelect());
    EXPECT_FALSE(shownCard(f)) << "hidden while the primary button is held";
    sendFloatToolMouse(vp, QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_TRUE(waitUntil(f, [&] { return shownCard(f) != nullptr; }))
        << EditFloatToolController::hiddenReason(f.c()).value_or(QStringLiteral("shows")).toStdString();
    EditFloatToolCard *card = shownCard(f);
    EXPECT_EQ(card->buttons().size(), 12u);
    // Centred above the selected words, inside the view.
    const QPoint top = f.pointAt(1, 0);
    EXPECT_LE(card->geometry().bottom(), top.y());
    EXPECT_GE(card->geometry().left(), 0);
    EXPECT_EQ(card->height(), 30);

    // Bold: inactive over plain text, a tap makes the selection bold and the toggle active.
    ui::ToggleItem *bold = card->button(FloatToolButtonKind::bold);
    ASSERT_TRUE(bold);
    EXPECT_FALSE(bold->value());
    clickCenter(bold);
    // Ends as soon as bold shows up in either place, the document's block map or the element of
    // the block in the view. The toggle itself is checked after this.
    ASSERT_TRUE(waitUntil(f, [&] { return f.tree().blockMap(1)->toJson().dump().find("\"bold\":true") != std::string::npos ||
                                          f.c().blockManager.blocks[1]->element().toJson().dump().find("bold") != std::string::npos; }));
    card = shownCard(f);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->button(FloatToolButtonKind::bold)->value());

    // The text colour palette: opens on a tap, a cell stores its colour and closes it.
    clickCenter(card->button(FloatToolButtonKind::fontColor));
    ASSERT_TRUE(waitUntil(f, [&] { return shownPalette(f) != nullptr; }));
    EXPECT_TRUE(card->isPaletteOpen(FloatToolButtonKind::fontColor));
    auto *panel = shownPalette(f);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->size(), QSize(270, 211));
    // Both positions are mapped to the window, since the panel and the button have different
    // parents. The 30 added to the button's top is the card height checked above.
    EXPECT_GE(panel->mapTo(f.window.get(), QPoint()).y(), card->button(FloatToolButtonKind::fontColor)->mapTo(f.window.get(), QPoint(0, 30)).y())
        << "below the button while there is room";
    // The cells are numbered from 0, so with 63 of them the last is PaletteCell62, which is used
    // below to remove a background.
    EXPECT_EQ(panel->findChildren<ui::ToggleItem *>().size(), 63);
    clickCenter(panel->findChild<ui::ToggleItem *>(QStringLiteral("PaletteCell29")));
    ASSERT_TRUE(waitUntil(f, [&] { return shownPalette(f) == nullptr; }));
    // The JSON holds the colour as a decimal number. to_string turns the unsigned constant into
    // 4293398819, and that is the text searched for.
    EXPECT_NE(f.c().blockManager.blocks[1]->element().toJson().dump().find(std::to_string(0xFFE81123u)), std::string::npos)
        << f.c().blockManager.blocks[1]->element().toJson().dump();

    // The background palette's last cell removes the background it set.
    card = shownCard(f);
    ASSERT_TRUE(card);
    // The order matters: the first cell sets a background and the second has to remove it.
    // Clearing first would prove nothing, as there would be no background to take away.
    for (const char *cell : {"PaletteCell17", "PaletteCell62"}) {
        clickCenter(card->button(FloatToolButtonKind::bgColor));
        ASSERT_TRUE(waitUntil(f, [&] { return shownPalette(f) != nullptr; }));
        panel = shownPalette(f);
        ASSERT_TRUE(panel);
        clickCenter(panel->findChild<ui::ToggleItem *>(QString::fromLatin1(cell)));
        ASSERT_TRUE(waitUntil(f, [&] { return shownPalette(f) == nullptr; }));
        const std::string json = f.c().blockManager.blocks[1]->element().toJson().dump();
        // Compares two truth values: the key has to be present after the first cell and absent
        // after the second.
        EXPECT_EQ(json.find("background") != std::string::npos, std::string(cell) == "PaletteCell17") << json;
        card = shownCard(f);
        ASSERT_TRUE(card);
    }

    // "more": four entries; "全选" selects the whole document.
    const int before = popupCount(f);
    clickCenter(card->button(FloatToolButtonKind::more));
    ASSERT_TRUE(waitUntil(f, [&] { return popupCount(f) == before + 1; }));
    // The menu was opened last, so it is the last popup in the overlay. The cast gives null if
    // that popup holds something else.
    auto *menu = qobject_cast<ui::DropMenuWidget *>(ui::PopupOverlay::find(f.view)->popups().last()->child());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->rows(0).size(), 4);
    std::vector<QString> labels;
    for (ui::ToggleItem *row : menu->rows(0))
        if (auto *face = row->findChild<QWidget *>(QStringLiteral("FloatToolMenuEntry")))
            labels.push_back(face->property("text").toString());
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("复制"), QStringLiteral("剪切"), QStringLiteral("粘贴"), QStringLiteral("全选")}));
    clickCenter(menu->rows(0).at(3));
    ASSERT_TRUE(waitUntil(f, [&] { return popupCount(f) == before; }));
    const auto start = f.c().selectState.realStart();
    const auto end = f.c().selectState.realEnd();
    ASSERT_TRUE(start && end);
    EXPECT_EQ(f.c().blockManager.indexOfBlockByBlock(*start->block), 0);
    EXPECT_EQ(start->offset(), 0);
    EXPECT_EQ(f.c().blockManager.indexOfBlockByBlock(*end->block), 2);
    // Five is the length of "third", so the selection reaches the very end of the last block,
    // index 2. The start is block 0 at offset 0.
    EXPECT_EQ(end->offset(), 5);
}

TEST(FloatToolCard, APaletteWithoutRoomBelowItsButtonOpensAboveIt) {
    std::string note = R"([{"type":"text","level":0,"text":"line"})";
    for (int i = 0; i < 8; ++i)
        note += R"(,{"type":"text","level":0,"text":"line"})";
    note += R"(,{"type":"text","level":0,"text":"底部的文字"}])";
    WidgetFixture f(note, {}, QSize(600, 420));
    // One line, eight from the loop and the last one make ten blocks, so the Chinese text at the
    // bottom has index 9.
    f.c().setSelection(f.position(9, 0), f.position(9, 3));
    f.view->requestRebuild();
    EditFloatToolCard *card = nullptr;
    // The condition also stores the card it found, so card is set once the wait succeeds. The same
    // pattern fetches the panel below.
    ASSERT_TRUE(waitUntil(f, [&] { return (card = shownCard(f)) != nullptr; }));
    ui::ToggleItem *button = card->button(FloatToolButtonKind::bgColor);
    const QRect buttonRect(button->mapTo(f.window.get(), QPoint()), button->size());
    // 420 - 211 - 8 = 201. With the button's bottom beyond 201, a panel 211 high placed beneath it
    // would end past 412 and come within 8 of the window's lower edge. The check guards the setup:
    // without it, a layout change could leave room below and the test would check the wrong side.
    ASSERT_GT(buttonRect.bottom(), 420 - 211 - 8) << "the button sits low enough";
    clickCenter(button);
    QWidget *panel = nullptr;
    ASSERT_TRUE(waitUntil(f, [&] { return (panel = shownPalette(f)) != nullptr; }));
    const QRect panelRect(panel->mapTo(f.window.get(), QPoint()), panel->size());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. The
    // panel then ends 4 above the button's top.
    EXPECT_EQ(panelRect.bottom() + 1, buttonRect.top() - 4);
    // Centred on the button, but never nearer than 4 to the window's left edge.
    EXPECT_EQ(panelRect.left(), std::max(4, int(std::lround(buttonRect.x() + buttonRect.width() / 2.0 - 135))));
    // The button's own tap closes it again.
    clickCenter(card->button(FloatToolButtonKind::bgColor));
    EXPECT_TRUE(waitUntil(f, [&] { return shownPalette(f) == nullptr; }));
}

TEST(FloatToolCard, ItsMoreMenuGoesWithTheEditor) {
    WidgetFixture f(kCardNote);
    f.c().setSelection(f.position(1, 0), f.position(1, 4));
    f.view->requestRebuild();
    EditFloatToolCard *card = nullptr;
    ASSERT_TRUE(waitUntil(f, [&] { return (card = shownCard(f)) != nullptr; }));
    const int before = popupCount(f);
    // Opened by a direct call instead of a click, and the count is checked at once, so the popup
    // has to be in the overlay when the call returns.
    card->showMoreMenu();
    ASSERT_EQ(popupCount(f), before + 1);
    // A QPointer becomes null when its object is deleted. The menu may therefore be gone or merely
    // closed at the end, and both count as success.
    QPointer<ui::PopupWindowWidget> menu = ui::PopupOverlay::find(f.view)->popups().last();
    // The page with the editor closes while its menu is open: the menu goes too.
    delete f.view;
    // Leaves no dangling pointer to the deleted view in the fixture.
    f.view = nullptr;
    // Objects handed to deleteLater are destroyed when this event is delivered. No event loop runs
    // here, so the pending ones are sent by hand before the menu is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!menu || menu->isClosed());
}

TEST(FloatToolCard, InANarrowWindowTheRowScrollsSidewaysToItsLastButton) {
    WidgetFixture f(kCardNote, {}, QSize(320, 320));
    f.c().setSelection(f.position(1, 0), f.position(1, 4));
    f.view->requestRebuild();
    EditFloatToolCard *card = nullptr;
    ASSERT_TRUE(waitUntil(f, [&] { return (card = shownCard(f)) != nullptr; }));
    // Twelve buttons of 30 need 360, which makes scrolling necessary in a window 320 wide. The
    // card itself must still fit the viewport.
    ASSERT_GT(card->sizeHint().width(), f.view->viewport()->width()) << "twelve buttons of 30 are wider than 320";
    EXPECT_LE(card->width(), f.view->viewport()->width());
    EXPECT_GE(card->x(), 0);
    ui::ToggleItem *more = card->button(FloatToolButtonKind::more);
    ASSERT_NE(more, nullptr);
    auto shownInCard = [&] {
        const QRect r(more->mapTo(card, QPoint()), more->size());
        // The button's rectangle is taken in the card's coordinates and must lie inside it
        // completely; a button cut off at the edge counts as not shown.
        return card->rect().contains(r);
    };
    EXPECT_FALSE(shownInCard());
    // Wheel turns over the row bring the last button into the card.
    for (int i = 0; i < 10 && !shownInCard(); ++i) {
        const QPointF at(card->strip()->viewport()->rect().center());
        // An angle of -120 is one notch of an ordinary wheel, turned vertically. The row has to
        // translate it into sideways movement. The loop stops when the button is in view and gives
        // up after ten notches.
        QWheelEvent wheel(at, card->strip()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(card->strip()->viewport(), &wheel);
    }
    EXPECT_TRUE(shownInCard());
    const int before = popupCount(f);
    clickCenter(more);
    // After scrolling, the button must also react at its new place, not merely be visible there.
    EXPECT_TRUE(waitUntil(f, [&] { return popupCount(f) == before + 1; }));
}

TEST(FloatToolCard, HidesForShiftAndASelectionScrolledOut) {
    std::string note = R"([{"type":"text","level":0,"text":"选中的文字"})";
    for (int i = 0; i < 80; ++i)
        note += R"(,{"type":"text","level":0,"text":"line"})";
    note += "]";
    WidgetFixture f(note, {}, QSize(600, 320));
    // Selects in the first of 81 blocks, so that scrolling down later can move the selection out
    // of a view 320 high.
    f.c().setSelection(f.position(0, 0), f.position(0, 3));
    f.view->requestRebuild();
    ASSERT_TRUE(waitUntil(f, [&] { return shownCard(f) != nullptr; }));
    // The pointer moving with Shift held (a selection being extended) hides it; without, it returns.
    QWidget *vp = f.view->viewport();
    // No button is held, so what hides the card here is Shift alone and not the rule about a held
    // button from the drag test.
    sendFloatToolMouse(vp, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::ShiftModifier);
    f.view->requestRebuild();
    EXPECT_TRUE(waitUntil(f, [&] { return shownCard(f) == nullptr; }));
    // The position differs by 10 from the one before, which makes it a real move, and it carries
    // no modifier, so the card may come back for the unchanged selection.
    sendFloatToolMouse(vp, QEvent::MouseMove, QPoint(300, 210), Qt::NoButton);
    f.view->requestRebuild();
    EXPECT_TRUE(waitUntil(f, [&] { return shownCard(f) != nullptr; }));
    // Scrolls far past the first block. The selection still exists but has no visible place for
    // the card to sit above, so the card has to hide.
    f.c().scrollController.jumpTo(1500);
    f.view->requestRebuild();
    EXPECT_TRUE(waitUntil(f, [&] { return shownCard(f) == nullptr; }));
}

} // namespace editortest

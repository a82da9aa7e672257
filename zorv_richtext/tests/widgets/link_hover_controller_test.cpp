// Links in the editor: the extent of a link, the hover card's life on a clock of the test's
// own (300 ms hide, kept while the pointer is on the card, replaced at once by another link),
// editing the whole link, opening it, and the touch long press on phone-sized layouts.
#include "editor_fixtures.h"
#include "manual_timers.h"
#include "widgets/link_hover_controller.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorv_richtext/widgets/link_hover_overlay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;
using zorv::Json;

namespace {

const QString kUrlA = QStringLiteral("https://example.com/a");
const QString kUrlB = QStringLiteral("https://example.com/b");

TextAttributes urlAttributes(const QString &url, bool bold = false) {
    // Runs can share an address and still differ in style, which lets the tests check that a
    // link's extent does not break at a change of style.
    TextAttributes a = bold ? boldAttrs() : TextAttributes{};
    a.url = url;
    return a;
}

// "go " | "there" (A, bold) | " now" (A) | "x" (B) | " tail": A covers 3..12, B 12..13.
std::vector<BlockPtr> linkedNote() {
    // In the second block "see " covers 0..4, the embed counts as one offset, 4..5, and "more"
    // covers 5..9, so its link is 4..9. The third block has no link and serves as the place to
    // move the pointer off one. The offsets in the tests below depend on these exact texts.
    return {TextBlockNode::paragraph(QStringLiteral("p"),
                                     InlineList{TextRun::create(QStringLiteral("go ")),
                                                TextRun::create(QStringLiteral("there"), urlAttributes(kUrlA, true)),
                                                TextRun::create(QStringLiteral(" now"), urlAttributes(kUrlA)),
                                                TextRun::create(QStringLiteral("x"), urlAttributes(kUrlB)),
                                                TextRun::create(QStringLiteral(" tail end of the line"))}),
            TextBlockNode::paragraph(QStringLiteral("q"),
                                     InlineList{TextRun::create(QStringLiteral("see ")),
                                                InlineEmbed::create(QStringLiteral("mention"), Json{{"name", "m"}},
                                                                    urlAttributes(kUrlA)),
                                                TextRun::create(QStringLiteral("more"), urlAttributes(kUrlA)),
                                                TextRun::create(QStringLiteral(" plain"))}),
            para(QStringLiteral("r"), QStringLiteral("nothing linked here at all"))};
}

// Puts an editor holding the linked note on a hand-driven clock, so that time passes only through
// timers.advance(). Tests steer it with pointer events and read the state back through links().
struct HoverHarness {
    explicit HoverHarness(QSize size = QSize(800, 600), std::function<void(const QString &)> opener = {})
        : h(linkedNote(), size, [opener](EditorHarness &, ZorvRichTextEditorSettings &s) {
              // Without an opener the setting is left untouched, which is the case where the
              // card's open button must be disabled.
              if (opener)
                  s.onOpenLink = opener;
          }) {
        h.focus();
        // Both replacements have to be in place before the first pointer or touch event; a wait
        // started on a real timer would not react to advance(). The long press takes its timer
        // separately from the hover factory.
        links().timerFactory = timers.factory();
        links().longPress()->setTimer(timers.make());
    }
    LinkHoverController &links() { return *h.editor->privateState().linkHover; }
    void hover(const QString &blockId, int offset) {
        // The 3 pixels to the right move the point off the boundary and into the character that
        // starts at the offset. At offset 12, for example, the pointer lands on "x" and not on the
        // end of the link before it.
        sendViewportMouse(h, QEvent::MouseMove, caretCentreIn(h, blockId, offset) + QPointF(3, 0), Qt::NoButton,
                          Qt::NoButton);
    }
    void enterCard() {
        ZorvLinkHoverOverlay *card = links().card();
        // A failing ASSERT in a helper returns from the helper alone and the calling test goes on,
        // so callers should have a card showing.
        ASSERT_NE(card, nullptr);
        // The real cursor does not move in these tests, so the card is told of the pointer by an
        // event sent straight to it, handled before sendEvent returns.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), card->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(card, &enter);
    }
    void leaveCard() {
        ZorvLinkHoverOverlay *card = links().card();
        ASSERT_NE(card, nullptr);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
    }
    // Declared before the editor harness, so the clock exists first and is destroyed last. The
    // editor's hover controller holds a factory and a timer obtained from it.
    ManualTimers timers;
    EditorHarness h;
};

} // namespace

TEST(LinkHover, ALinkIsItsSameUrlRunWithEmbedsAndItsEndOffsetIsOffIt) {
    HoverHarness l;
    const auto info = [&](const QString &id, int index, int offset) {
        return linkInfoAtPosition(l.h.editor->privateState(), DocumentPosition::text(id, index, offset));
    };
    struct Case {
        QString id;
        int index;
        int offset;
        // Empty when no link is expected. A range is half open: offset 12 is the end of 3..12 and
        // the start of 12..13, and it resolves to the second.
        std::optional<TextOffsetRange> range;
        QString url;
    };
    const Case cases[] = {
        {"p", 0, 3, TextOffsetRange{3, 12}, kUrlA}, // the first offset is on it; styles differ
        {"p", 0, 10, TextOffsetRange{3, 12}, kUrlA},
        {"p", 0, 12, TextOffsetRange{12, 13}, kUrlB}, // the next link starts at A's end
        {"p", 0, 13, std::nullopt, {}},                // B's end offset
        {"p", 0, 2, std::nullopt, {}},
        {"q", 1, 4, TextOffsetRange{4, 9}, kUrlA}, // the embed counts one offset
        {"q", 1, 8, TextOffsetRange{4, 9}, kUrlA},
        {"q", 1, 9, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const std::optional<LinkProbeResult> link = info(c.id, c.index, c.offset);
        // Comparing presence first lets the rows without a link stop at the continue, before
        // anything is dereferenced.
        ASSERT_EQ(link.has_value(), c.range.has_value()) << c.id.toStdString() << c.offset;
        if (!link)
            continue;
        EXPECT_EQ(link->range, *c.range) << c.offset;
        EXPECT_EQ(link->url, c.url);
        EXPECT_FALSE(link->rect.isEmpty());
    }
}

TEST(LinkHover, TheCardHides300MsAfterThePointerLeftUnlessItReachedTheCard) {
    HoverHarness l;
    l.hover("p", 5);
    ASSERT_TRUE(l.links().hoveredLink());
    EXPECT_EQ(l.links().hoveredLink()->range, (TextOffsetRange{3, 12}));
    ZorvLinkHoverOverlay *card = l.links().card();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->addressLabel()->text(), kUrlA);

    // Off the link: the card waits 300 ms.
    l.hover("r", 5);
    EXPECT_TRUE(l.links().isHidePending());
    // The steps of 299 and 1 pin the limit exactly: the card must still be there at 299 ms and be
    // gone at 300.
    l.timers.advance(299);
    EXPECT_NE(l.links().card(), nullptr);
    l.timers.advance(1);
    EXPECT_FALSE(l.links().hoveredLink());
    EXPECT_EQ(l.links().card(), nullptr);

    // Back on the link, then onto the card within the delay: it stays.
    l.hover("p", 5);
    l.hover("r", 5);
    // Only 200 of the 300 ms have passed when the pointer reaches the card. The 1000 ms that
    // follow would run out the remaining 100 if the hide were merely paused and not cancelled.
    l.timers.advance(200);
    l.enterCard();
    EXPECT_FALSE(l.links().isHidePending());
    l.timers.advance(1000);
    EXPECT_NE(l.links().card(), nullptr);
    // Leaving the card starts a new 300 ms.
    l.leaveCard();
    // Surviving 299 ms shows that leaving begins a full wait and does not resume the 100 ms left
    // over from the earlier one.
    l.timers.advance(299);
    EXPECT_NE(l.links().card(), nullptr);
    l.timers.advance(1);
    EXPECT_EQ(l.links().card(), nullptr);
}

TEST(LinkHover, ASecondLinkReplacesTheCardAtOnceAndTheSameLinkKeepsIt) {
    HoverHarness l;
    l.hover("p", 5);
    ZorvLinkHoverOverlay *first = l.links().card();
    ASSERT_NE(first, nullptr);
    // Offsets 5 and 7 both lie in 3..12, and the same pointer shows that the card was not rebuilt.
    // Offset 12 belongs to the other address.
    l.hover("p", 7);
    EXPECT_EQ(l.links().card(), first);
    l.hover("p", 12);
    ASSERT_TRUE(l.links().hoveredLink());
    EXPECT_EQ(l.links().hoveredLink()->url, kUrlB);
    EXPECT_NE(l.links().card(), first);
    // The clock was never advanced here, so the switch cannot come from the hide delay. A hide
    // still pending from the first link would later take the new card away.
    EXPECT_FALSE(l.links().isHidePending());
    EXPECT_EQ(l.links().card()->addressLabel()->text(), kUrlB);
}

TEST(LinkHover, EditingWithAnEmptyAddressTakesTheLinkOffTheWholeRange) {
    HoverHarness l;
    l.hover("p", 5);
    ZorvLinkHoverOverlay *card = l.links().card();
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->editButton(), Qt::LeftButton);
    l.h.pump();
    EXPECT_EQ(l.links().card(), nullptr);
    // The pointer was at offset 5, inside the bold run, yet the selection has to span both runs of
    // the link, 3..12. That is what makes the edit reach the whole of it.
    EXPECT_EQ(l.h.controller.selection(), (DocumentSelection{DocumentPosition::text("p", 0, 3), DocumentPosition::text("p", 0, 12)}));
    EditorOverlayHost *host = EditorOverlayHost::existingFor(l.h.editor);
    auto *dialog = dynamic_cast<LinkEditForm *>(host->routeContent(l.links().editRoute()));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), kUrlA);
    dialog->field()->clear();
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    l.h.pump();
    const auto *text = l.h.controller.document()->blockOrNull(0)->as<TextBlockNode>();
    for (const InlinePtr &node : text->content())
        if (const TextRun *run = node->asTextRun()) {
            // Judged run by run on the text: "x" must keep its address and the others must have
            // none. The check holds however the unlinked text is divided into runs.
            EXPECT_EQ(run->attributes().url.has_value(), run->text() == u"x") << run->text().toStdString();
        }

    // Cancelling changes nothing; a new address replaces B's.
    l.hover("p", 12);
    ASSERT_NE(l.links().card(), nullptr);
    QTest::mouseClick(l.links().card()->editButton(), Qt::LeftButton);
    // Looked up again because the first dialog ended with its apply button. There is no pump
    // before this, so the new route must be in place as soon as the click returns.
    auto *second = dynamic_cast<LinkEditForm *>(host->routeContent(l.links().editRoute()));
    ASSERT_NE(second, nullptr);
    second->field()->setText(QStringLiteral("https://example.com/c"));
    QTest::mouseClick(second->applyButton(), Qt::LeftButton);
    l.h.pump();
    EXPECT_EQ(linkInfoAtPosition(l.h.editor->privateState(), DocumentPosition::text("p", 0, 12))->url,
              QStringLiteral("https://example.com/c"));
}

TEST(LinkHover, OpeningGoesThroughTheHostOpenerAndClosesTheCard) {
    QStringList opened;
    // The opener refers to the list, which is declared first and therefore outlives the harness
    // that calls it.
    HoverHarness l(QSize(800, 600), [&opened](const QString &url) { opened << url; });
    l.hover("p", 5);
    ASSERT_NE(l.links().card(), nullptr);
    ASSERT_TRUE(l.links().card()->openButton()->isEnabled());
    QTest::mouseClick(l.links().card()->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{kUrlA});
    // No time has been advanced, so the card is closed by opening the link and not by the hide
    // delay.
    EXPECT_EQ(l.links().card(), nullptr);
    // Without an opener the card's open stays off.
    HoverHarness plain;
    plain.hover("p", 5);
    ASSERT_NE(plain.links().card(), nullptr);
    EXPECT_FALSE(plain.links().card()->openButton()->isEnabled());
}

TEST(LinkHover, ATouchPressHeld500MsOnALinkOpensTheTouchMenuOnlyOnPhoneLayouts) {
    QStringList opened;
    // Declared ahead of the harnesses so that the touch device outlives the editors that receive
    // its events.
    std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    HoverHarness l(QSize(400, 500), [&opened](const QString &url) { opened << url; });
    QWidget *viewport = l.h.editor->viewport();
    const QPoint onLink = caretCentreIn(l.h, "p", 5).toPoint() + QPoint(3, 0);
    // The host may be null, which counts as no menu; otherwise the menu has to be the topmost
    // route.
    const auto touchMenuShown = [&] {
        EditorOverlayHost *host = EditorOverlayHost::existingFor(l.h.editor);
        return host && host->topRouteName() == kLinkTouchMenuRouteName;
    };
    // Released early, moved away, or on plain text: nothing.
    QTest::touchEvent(viewport, device.get()).press(0, onLink, viewport);
    l.timers.advance(499);
    QTest::touchEvent(viewport, device.get()).release(0, onLink, viewport);
    // This brings the total to 599 ms, past the 500 ms limit, so an early release has to cancel
    // the wait and not just come before it.
    l.timers.advance(100);
    EXPECT_FALSE(touchMenuShown());
    QTest::touchEvent(viewport, device.get()).press(0, onLink, viewport);
    QTest::touchEvent(viewport, device.get()).move(0, onLink + QPoint(0, 19), viewport);
    l.timers.advance(600);
    QTest::touchEvent(viewport, device.get()).release(0, onLink + QPoint(0, 19), viewport);
    EXPECT_FALSE(touchMenuShown());
    const QPoint plain = caretCentreIn(l.h, "r", 5).toPoint();
    QTest::touchEvent(viewport, device.get()).press(0, plain, viewport);
    l.timers.advance(600);
    QTest::touchEvent(viewport, device.get()).release(0, plain, viewport);
    EXPECT_FALSE(touchMenuShown());

    QTest::touchEvent(viewport, device.get()).press(0, onLink, viewport);
    // A drift of (10, 10) is about 14.1 pixels in a straight line and must still count as holding,
    // while the 19 pixels straight down above must not. The sum of both axes would rank them the
    // other way round, 20 against 19, so it cannot serve as the measure.
    QTest::touchEvent(viewport, device.get()).move(0, onLink + QPoint(10, 10), viewport);
    l.timers.advance(500);
    // The menu must appear while the finger is still down; the release comes afterwards.
    ASSERT_TRUE(touchMenuShown());
    QTest::touchEvent(viewport, device.get()).release(0, onLink + QPoint(10, 10), viewport);
    EditorOverlayHost *host = EditorOverlayHost::existingFor(l.h.editor);
    auto *open = host->window()->findChild<QAbstractButton *>(QStringLiteral("zorv-link-touch-open"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    l.h.pump();
    // Comparing the whole list also shows that none of the earlier presses opened anything.
    EXPECT_EQ(opened, QStringList{kUrlA});

    // A desktop-sized window: the long press shows no link menu.
    HoverHarness wide(QSize(900, 700));
    QWidget *wideViewport = wide.h.editor->viewport();
    const QPoint wideLink = caretCentreIn(wide.h, "p", 5).toPoint() + QPoint(3, 0);
    QTest::touchEvent(wideViewport, device.get()).press(0, wideLink, wideViewport);
    // Each harness has its own clock, so this one must be advanced for the press to reach 500 ms.
    // A missing host is accepted below as no menu.
    wide.timers.advance(600);
    QTest::touchEvent(wideViewport, device.get()).release(0, wideLink, wideViewport);
    EditorOverlayHost *wideHost = EditorOverlayHost::existingFor(wide.h.editor);
    EXPECT_FALSE(wideHost && wideHost->topRouteName() == kLinkTouchMenuRouteName);
}

// The phone note card and its previews: the complete-line clip at 84 and 105 pixels, the video
// heights, texts and tags, the action sheet, a rebuilt card handing its thumbnail and running
// load over, and edit events reloading from the editor's unsaved copy.
#include "mobile_note_fixture.h"

#include "core/config/config_service.h"
#include "core/utils/zorv_date_utils.h"
#include "core/event/data_change_notifier.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "features/note/mobile/history/note_history_controller.h"
#include "features/note/mobile/history/note_history_pages.h"
#include "kit/theme/color_scheme.h"
#include "kit/table/scheme_colors.h"
#include "features/note/mobile/widgets/mobile_note_card_previews.h"
#include "kit/mobile/mobile_settings_style.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QImage>
#include <QTextDocument>

#include <cstdlib>
#include <memory>

using namespace zorv;
using namespace zorv::mobilenotetest;

namespace {

// The smallest map with branches: "r" is named as the primary root, and the two other nodes hang
// from it by parentId.
QString mindMapJson() {
    return QStringLiteral(R"({"docId":"d","primaryRootId":"r","nodes":[{"uuid":"r","content":"中心"},)"
                          R"({"uuid":"c1","content":"分支一","parentId":"r"},{"uuid":"c2","content":"分支二","parentId":"r"}]})");
}

// Each list holds the bottoms of the lines, measured from the top of the child, and 96 is the
// limit. A child of 84 fits and keeps its height. One of 105 is cut to the greatest bottom within
// the limit, 84, and to 0 when no line ends within it. The bottoms need not be sorted.
TEST(MobileNoteClipTest, WholeLinesOnlyWithin96Pixels) {
    struct Case {
        const char *name;
        double child;
        QList<double> lines;
        double expected;
    };
    const QList<Case> cases{
        {"four lines of 21 fit whole", 84, {21, 42, 63, 84}, 84},
        {"the fifth line would end at 105", 105, {21, 42, 63, 84, 105}, 84},
        {"a first line ending below 96", 120, {100, 120}, 0},
        {"a line ending exactly at 96", 110, {48, 96, 110}, 96},
        {"lines out of order", 200, {63, 21, 84, 42, 105}, 84},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(mobileCompleteLineClipHeight(c.child, c.lines, 96), c.expected) << c.name;
}

TEST(MobileNoteClipTest, TheRenderedPreviewEndsAfterItsLastWholeLine) {
    MobileCompactMarkdownPreview four(QStringLiteral("一\n\n二\n\n三\n\n四"));
    const QList<double> lines = four.lineBottoms(300);
    ASSERT_EQ(lines.size(), 4);
    // The content fits the limit, so the height is the content's own, rounded up to a whole pixel
    // and not padded to 96.
    EXPECT_LE(four.heightForWidth(300), 96);
    EXPECT_EQ(four.heightForWidth(300), int(std::ceil(four.contentHeight(300)))) << "shown whole";

    MobileCompactMarkdownPreview six(QStringLiteral("一\n\n二\n\n三\n\n四\n\n五\n\n六"));
    const QList<double> bottoms = six.lineBottoms(300);
    ASSERT_EQ(bottoms.size(), 6);
    ASSERT_GT(six.contentHeight(300), 96);
    // The expected height is worked out from the widget's own line bottoms, so the check does not
    // depend on the metrics of the font in use.
    double expected = 0;
    for (double b : bottoms)
        if (b <= 96)
            expected = std::max(expected, b);
    EXPECT_EQ(six.heightForWidth(300), int(std::ceil(expected))) << "cut after a whole line, not at 96";
    EXPECT_LT(six.heightForWidth(300), 96);

    // A Markdown image takes no space; the text around it stays.
    MobileCompactMarkdownPreview image(QStringLiteral("前![图](assets/a.png)后"));
    EXPECT_EQ(image.document()->toPlainText(), QStringLiteral("前后"));
    MobileCompactMarkdownPreview plain(QStringLiteral("前后"));
    // Equal height to the same text without a picture shows that the image leaves no gap behind,
    // beyond being absent from the plain text.
    EXPECT_EQ(image.heightForWidth(300), plain.heightForWidth(300));
    // Qt then delivers mouse events as if the preview were not there, so a tap on it reaches the
    // card below.
    EXPECT_TRUE(image.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Task-list boxes, quote borders and rules are drawn in the theme's colours: in dark the
// ticked box is the primary colour and the open one the muted text colour, not dark on dark.
TEST(MobileNoteClipTest, TaskBoxesAndRulesTakeTheThemeColoursInEitherMode) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        kit_test::KitWindow window(QSize(320, 200), dark ? Brightness::dark : Brightness::light);
        // Made before it has a window, as a list makes its cards.
        auto *preview = new MobileCompactMarkdownPreview(QStringLiteral("- [x] 完成评审\n- [ ] 整理清单\n\n> 引用一句"));
        // setParent leaves a widget hidden, so it has to be shown explicitly before the grab.
        preview->setParent(&window.window);
        preview->setGeometry(0, 0, 320, 120);
        preview->show();
        test::pump(std::chrono::milliseconds(30));
        const MobileKitColors colours = MobileKitColors::of(preview);
        // The muted text must be light on a dark ground and dark on a light one, so this one
        // comparison covers both modes.
        EXPECT_EQ(colours.onSurfaceVariant.lightness() > 128, dark);
        const QList<MobileCompactMarkdownPreview::TaskBox> boxes = preview->taskBoxes();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_TRUE(boxes[0].checked);
        EXPECT_FALSE(boxes[1].checked);
        for (const auto &b : boxes) {
            EXPECT_EQ(b.box.size(), QSizeF(20, 21));
            EXPECT_GE(b.box.left(), 0) << "the box lies inside the preview";
        }
        EXPECT_EQ(preview->document()->toPlainText(), QStringLiteral("完成评审\n整理清单\n引用一句")) << "no marker text";
        // The window is grabbed, not the preview alone, so the ground behind the text is in the
        // picture. As the preview sits at (0, 0), its box coordinates can be used directly as
        // pixel positions.
        const QImage shot = window.window.grab(preview->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        // The three channel differences are added and must stay below 40: 10, 15 and 14 match, 10,
        // 15 and 15 do not. This leaves room for softened edges.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
        };
        auto count = [&](const QRectF &area, const QColor &colour) {
            int n = 0;
            // The area is widened to whole pixels and cut to the picture, so pixelColor is not
            // asked for a point outside it. QRect's right and bottom are the last pixels inside,
            // hence the <= in the loops.
            const QRect r = area.toAlignedRect().intersected(shot.rect());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += near(shot.pixelColor(x, y), colour);
            return n;
        };
        // The two thresholds tell a fill from an outline: the ticked box needs more than 60
        // matching pixels, the open one more than 20, and the open one may hold none of the
        // primary colour.
        EXPECT_GT(count(boxes[0].box, colours.primary), 60) << "a filled box in the primary colour";
        EXPECT_GT(count(boxes[1].box, colours.onSurfaceVariant), 20) << "an outlined box in the muted colour";
        EXPECT_EQ(count(boxes[1].box, colours.primary), 0);
        // The text in the theme's text colour at 80 %, the quote's border in the outline colour at 55 %.
        const QColor ground = shot.pixelColor(300, 110);
        // Mixes a see-through colour with the sampled ground, channel by channel: black at 0.8
        // over white gives 1 × 0.2 + 0 × 0.8 = 0.2. The ground is taken near the lower right
        // corner, away from the text.
        auto over = [&](const QColor &colour, float alpha) {
            return QColor::fromRgbF(ground.redF() * (1 - alpha) + colour.redF() * alpha, ground.greenF() * (1 - alpha) + colour.greenF() * alpha,
                                    ground.blueF() * (1 - alpha) + colour.blueF() * alpha);
        };
        EXPECT_GT(count(QRectF(24, 0, 60, 20), over(colours.onSurface, 0.8f)), 0);
        EXPECT_GT(count(QRectF(0, 48, 3, 18), over(schemeOf(preview).outline.toQColor(), 0.55f)), 10) << "the quote's left border";
    }
}

// The height is the width divided by the ratio, with the ratio held within 1 to 2.4 and the result
// within 132 to 180. So 360 at ratio 3 gives 360 / 2.4 = 150, and 300 at ratio 0.5 gives 300 / 1,
// cut to 180. The third argument stands in for the width only when that is missing.
TEST(MobileNoteClipTest, VideoHeightsFollowTheClampedRatio) {
    EXPECT_DOUBLE_EQ(mobileNoteVideoPreviewHeight(360.0, std::nullopt, 390), 180) << "16:9 on 360 is 202.5, clamped";
    EXPECT_DOUBLE_EQ(mobileNoteVideoPreviewHeight(200.0, 16.0 / 9.0, 390), 132) << "112.5, clamped";
    EXPECT_DOUBLE_EQ(mobileNoteVideoPreviewHeight(360.0, 3.0, 390), 150) << "ratio 3.0 counts as 2.4";
    EXPECT_DOUBLE_EQ(mobileNoteVideoPreviewHeight(300.0, -1.0, 390), 168.75) << "a bad ratio is 16:9";
    EXPECT_DOUBLE_EQ(mobileNoteVideoPreviewHeight(std::nullopt, 2.0, 320), 160) << "unbounded: the screen width";
    EXPECT_DOUBLE_EQ(mobileNoteVideoPreviewHeight(300.0, 0.5, 390), 180) << "tall videos count as square";
}

class MobileNoteCardTest : public MobileNoteSpaceTest {
protected:
    // Gives the first card with that title, or null if there is none. A note without a title
    // matches the empty string.
    MobileNoteCard *cardOf(MobileNotePage *page, const QString &title) {
        for (MobileNoteCard *c : page->cards())
            if (c->cardController()->note.title.value_or(QString()) == title)
                return c;
        return nullptr;
    }
};

TEST_F(MobileNoteCardTest, TitlesTextsAndTagsFollowTheNote) {
    // The tag string mixes outer blanks, an empty entry and a tag that already has its "#": the
    // card has to trim, drop the empty one and not double the sign.
    ZorvNote blank = addNote(QStringLiteral("   "), Moment::local(2024, 3, 5, 9, 7), QStringLiteral(" 读书 , ,#工作"));
    QStringList ten;
    // An empty string follows each line, so the joined text has blank lines between the ten. The
    // card's preview must skip those and keep the first six lines with text, ending at "第6行".
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("第%1行").arg(i) << QString();
    addNote(QStringLiteral("十行"), Moment::local(2024, 3, 4), {}, QStringLiteral("richtext"), std::nullopt, ten.join(u'\n'));
    ZorvNote preview = addNote(QString(), Moment::local(2024, 3, 3));
    // Written straight to the table, so that the row has an empty textContent beside a filled
    // previewContent. The preview then has to fall back to the latter and trim it.
    test::run(database()->execute(
        QStringLiteral("UPDATE zorv_note SET textContent = '', previewContent = '  预览文字  ' WHERE uuid = '%1'").arg(preview.uuid)));
    MobileNotePage *page = openTab();
    // The creation dates, 5, 4 and 3 March, put the newest note first, and the indexes below rely
    // on that order.
    ASSERT_EQ(page->cards().size(), 3);
    MobileNoteCard *spaces = page->cards()[0];
    EXPECT_FALSE(spaces->titleText()->isVisible()) << "a blank title shows no title line";
    EXPECT_EQ(spaces->tagLabels(), (QStringList{QStringLiteral("#读书"), QStringLiteral("#工作")}));
    EXPECT_EQ(spaces->timeText()->text(), ZorvDateUtils::getDateTimeString(*blank.updateTime)) << "the update time";
    MobileNoteCardController *lines = page->cards()[1]->cardController();
    EXPECT_EQ(lines->richTextCardPreview().split(u'\n').size(), 6);
    EXPECT_EQ(lines->richTextCardPreview().split(u'\n').last(), QStringLiteral("第6行"));
    ASSERT_NE(page->cards()[1]->textPreview(), nullptr);
    EXPECT_LE(page->cards()[1]->textPreview()->height(), 96);
    EXPECT_EQ(page->cards()[2]->cardController()->richTextCardPreview(), QStringLiteral("预览文字"));

    // The sheet's title: the title as it is, "未命名笔记" only when empty.
    fireAndForget(spaces->showActionSheet());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    // The first text in the sheet is its title. Three blanks are not an empty title, so they stay,
    // although the card itself hides such a title.
    EXPECT_EQ(openSheet()->findChildren<MobileKitText *>().first()->text(), QStringLiteral("   "));
    EXPECT_EQ(rowLabels(openSheet()), (QStringList{QStringLiteral("编辑"), QStringLiteral("复制"), QStringLiteral("导出"),
                                                   QStringLiteral("历史版本"), QStringLiteral("分享笔记"), QStringLiteral("移动到文档"),
                                                   QStringLiteral("发送到AI员工"), QStringLiteral("删除")}));
    // The copy sheet opens after the first has closed.
    chooseRow(QStringLiteral("复制"));
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(rowLabels(openSheet()),
              (QStringList{QStringLiteral("复制纯文本"), QStringLiteral("复制富文本"), QStringLiteral("复制 Markdown")}));
    chooseRow(QStringLiteral("复制 Markdown"));

    fireAndForget(page->cards()[2]->showActionSheet());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(openSheet()->findChildren<MobileKitText *>().first()->text(), QStringLiteral("未命名笔记"));
    chooseRow(QStringLiteral("删除"));
    answerAlert(QStringLiteral("取消"));
    EXPECT_TRUE(test::run(notes().queryNoteByUuid(preview.uuid))) << "a cancelled confirmation deletes nothing";
    fireAndForget(page->cards()[2]->showActionSheet());
    chooseRow(QStringLiteral("删除"));
    answerAlert(QStringLiteral("删除"));
    // The delete and the refresh run on after the alert is answered, so the shorter list is waited
    // for before the cards are read.
    ASSERT_TRUE(test::waitUntil([&] { return tab->notes.size() == 2; })) << "the list refreshes after a delete";
    window->settle();
    ASSERT_EQ(page->cards().size(), 2);
    // The cards are fetched from the page again, as the refresh may have replaced them. The first
    // is still the blank-titled note, whose uuid the share route must carry.
    fireAndForget(page->cards()[0]->showActionSheet());
    chooseRow(QStringLiteral("分享笔记"));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/note/share/") + blank.uuid);
}

TEST_F(MobileNoteCardTest, HistoryVersionsOpensTheNotesHistoryList) {
    installMobileNoteHistoryPages();
    const ZorvNote note = addNote(QStringLiteral("周报"));
    MobileNotePage *page = openTab();
    ASSERT_EQ(page->cards().size(), 1);
    fireAndForget(page->cards()[0]->showActionSheet());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    chooseRow(QStringLiteral("历史版本"));
    NoteHistoryListPage *list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The page can exist in the window before it is shown, so the wait asks for it to be
        // visible too.
        list = window->window.findChild<NoteHistoryListPage *>();
        return list && list->isVisible();
    }));
    ASSERT_NE(list->historyController(), nullptr);
    EXPECT_EQ(list->historyController()->noteId, note.uuid);
}

TEST_F(MobileNoteCardTest, AMindMapThumbnailLoadsWhenTheListIsStillAndARebuiltCardAdoptsTheRunningLoad) {
    ZorvNote mind = addNote(QStringLiteral("导图"), Moment::local(2024, 4, 1), {}, QStringLiteral("mindmap"), mindMapJson());
    MobileNotePage *page = openTab();
    ASSERT_EQ(page->cards().size(), 1);
    MobileNoteCard *card = page->cards().first();
    // Held by QPointer because the card may delete a controller once it is replaced; the end of
    // the test checks it before use.
    QPointer<MobileNoteCardController> first = card->cardController();
    EXPECT_FALSE(first->note.noteContent.has_value() && !first->note.noteContent->isEmpty()) << "the list carries no content";
    EXPECT_FALSE(first->structuredPreviewReady);
    EXPECT_EQ(tab->previewScheduler->candidates(), QStringList{mind.uuid});

    // The list is still for 140 ms: the load starts; the card is rebuilt while it runs.
    clock->advance(140);
    // Moving the manual clock starts the load, yet it is still unfinished at the next line. That
    // gap is what lets the card be rebuilt in the middle of a load.
    ASSERT_EQ(first->structuredLoadsStarted(), 1);
    ASSERT_TRUE(first->pendingStructuredPreview && !first->pendingStructuredPreview->done);
    // The second controller starts from the first one's note, which has no content, so it can only
    // become ready through the load it takes over.
    auto *second = new MobileNoteCardController(first->note, tab->previewScheduler, card);
    card->setController(second);
    EXPECT_FALSE(first->isLive);
    EXPECT_TRUE(second->isLive);
    // Both point to the same pending object, not to two loads of the same note. The count of 0
    // below confirms that the second started none itself.
    EXPECT_EQ(second->pendingStructuredPreview, first->pendingStructuredPreview) << "the running load is adopted";
    ASSERT_TRUE(test::waitUntil([&] { return second->structuredPreviewReady; }));
    EXPECT_EQ(second->structuredLoadsStarted(), 0) << "no second load";
    EXPECT_TRUE(second->note.noteContent && !second->note.noteContent->isEmpty());
    EXPECT_FALSE(second->mindMapPreviewContent().isEmpty());
    test::pump(30ms);
    window->settle();
    ASSERT_NE(card->mindMapPreview(), nullptr);
    MindMapCardController *thumbnail = second->mindMapCardController;
    ASSERT_NE(thumbnail, nullptr);

    // A later rebuild hands the thumbnail controller on and starts nothing.
    auto *third = new MobileNoteCardController(second->note, tab->previewScheduler, card);
    // By now the content and the thumbnail exist, so the third is ready as soon as it is set,
    // without any wait in between.
    card->setController(third);
    EXPECT_TRUE(third->structuredPreviewReady);
    EXPECT_EQ(third->mindMapCardController.data(), thumbnail);
    EXPECT_EQ(third->structuredLoadsStarted(), 0);
    if (first)
        first->retire();
    second->retire();
}

TEST_F(MobileNoteCardTest, AnEditEventReloadsTheNoteFromTheEditorsUnsavedCopy) {
    ZorvNote a = addNote(QStringLiteral("甲"), Moment::local(2024, 4, 2), {}, QStringLiteral("richtext"), std::nullopt,
                         QStringLiteral("旧的正文"));
    ZorvNote b = addNote(QStringLiteral("乙"), Moment::local(2024, 4, 1), {}, QStringLiteral("richtext"), std::nullopt,
                         QStringLiteral("乙的正文"));
    MobileNotePage *page = openTab();
    MobileNoteCard *cardA = cardOf(page, QStringLiteral("甲"));
    ASSERT_NE(cardA, nullptr);
    // Text and title both differ from the stored note, so the reload shows which of them is taken
    // from the unsaved copy: the text changes and the title stays "甲".
    ZorvNote cached = a;
    cached.textContent = QStringLiteral("缓存里的新正文");
    cached.title = QStringLiteral("不该改标题");
    // The copy is stored as JSON under "note.cache." and the note's uuid, the place from which the
    // edit event below picks it up.
    configService().writeConfig<QString>(QStringLiteral("note.cache.") + a.uuid,
                                         QString::fromStdString(cached.toJson().dump()));
    // An event for another note changes nothing on this card.
    test::run(cardA->cardController()->onEditEvent(EditEvent(EditEventType::noteUpdated, b.uuid, spaceId)));
    // A copy for this card's note is already waiting here, so the old text proves that the event's
    // uuid is compared before anything is reloaded.
    EXPECT_EQ(cardA->cardController()->note.textContent, std::optional<QString>(QStringLiteral("旧的正文")));
    test::run(cardA->cardController()->onEditEvent(EditEvent(EditEventType::noteUpdated, a.uuid, spaceId)));
    MobileNoteCardController *c = cardA->cardController();
    EXPECT_EQ(c->note.textContent, std::optional<QString>(QStringLiteral("缓存里的新正文")));
    EXPECT_EQ(c->note.title, std::optional<QString>(QStringLiteral("甲"))) << "a rich-text copy keeps the listed title";
    // An unreadable copy is skipped: the store answers.
    configService().writeConfig<QString>(QStringLiteral("note.cache.") + a.uuid, QStringLiteral("{not json"));
    test::run(c->onEditEvent(EditEvent(EditEventType::noteUpdated, a.uuid, spaceId)));
    // The old text comes back, which also shows that the earlier reload changed the card's note
    // and did not write the unsaved text to the store.
    EXPECT_EQ(c->note.textContent, std::optional<QString>(QStringLiteral("旧的正文")));
}

} // namespace

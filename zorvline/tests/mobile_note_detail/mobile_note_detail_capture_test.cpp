// The phone note detail as screenshot components: a rich-text note, a mind map and a drawboard,
// the action menu of the rich text and the board, the tag picker and the drawboard title sheet,
// captured at 390 × 844 through the screenshot service in light and dark, with a look at
// 320 × 320. With ZORV_MOBILE_NOTE_SHOTS_DIR set, the images are kept in that folder.
#include "mobile_note_detail_fixture.h"

#include "kit/theme/theme_service.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_sheets.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "debug/mobile/mobile_shell_debug_pages.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

#include <vector>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::mobilenotedetailtest;

namespace {

// Stores a rich-text note, a mind map and a drawboard, opens them in the phone detail view and
// saves images of the page alone or under a sheet. Three builders supply the note bodies that
// addNote() stores. The test registers a factory per scene and theme; when a capture asks for one,
// it calls prepare(), which loads the view, waits for it and places any sheet in a DetailShot. The
// saved files are then checked for size, and the mind map also for the lightness of its canvas.
QString detailShotRichText() {
    std::vector<richtext::BlockPtr> blocks;
    richtext::BlockAttributes a;
    a.level = 1;
    blocks.push_back(richtext::TextBlockNode::create(QStringLiteral("h"), richtext::BlockType::heading,
                                                     richtext::InlineList({richtext::TextRun::create(QStringLiteral("本周进展"))}), a));
    // The lines mix Chinese with Latin words, and the second holds an emoji that takes two UTF-16
    // units in a QString.
    const QStringList lines{QStringLiteral("本周完成了需求评审，下一步整理风险清单并同步给全组。Latin words mixed in 中文。"),
                            QStringLiteral("里程碑：三月七日前完成第一阶段 🚀"), QStringLiteral("下周一前同步给全组。")};
    // Gives the ids p0, p1 and p2, which differ from each other and from the heading's h.
    for (int i = 0; i < lines.size(); ++i)
        blocks.push_back(richtext::TextBlockNode::paragraph(QStringLiteral("p%1").arg(i),
                                                            richtext::InlineList({richtext::TextRun::create(lines[i])})));
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// Each parentId must name a uuid in the same list. Only r has none, and primaryRootId points at
// it; d under b adds a third level.
QString detailShotMindMap() {
    return QStringLiteral(R"({"docId":"d","primaryRootId":"r","nodes":[{"uuid":"r","content":"产品路线图"},)"
                          R"({"uuid":"a","content":"目标与范围","parentId":"r"},{"uuid":"b","content":"里程碑","parentId":"r"},)"
                          R"({"uuid":"c","content":"风险清单","parentId":"r"},{"uuid":"d","content":"第一阶段","parentId":"b"}]})");
}

// Both elements refer to the layer "default" declared in layers. The first rectangle is 200 × 120
// at (40, 80), the second 220 × 140 at (120, 260), so they do not overlap and their coordinates
// stay within 390 × 844.
QString detailShotBoard() {
    return QStringLiteral(
        R"({"schemaVersion":"2.0","layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"}],"elements":[)"
        R"({"id":"r1","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"rect":{"left":40,"top":80,"right":240,"bottom":200},"style":{"color":4280391411,"strokeWidth":3.0,"opacity":1.0,"paintingStyle":"stroke"}},)"
        R"({"id":"r2","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":1,"rect":{"left":120,"top":260,"right":340,"bottom":400},"style":{"color":4294198070,"strokeWidth":3.0,"opacity":1.0,"paintingStyle":"stroke"}}]})");
}

// The page with, when given, a sheet's card at the bottom over the dimmed barrier, as the
// window's popup layer shows it.
class DetailShot : public QWidget {
public:
    // Takes ownership of the page. It is parented before the shot is shown, so it appears together
    // with it, and place() sets its geometry in the absence of a layout.
    explicit DetailShot(QWidget *page) : _page(page) { page->setParent(this); }
    // Called once the shot is visible, when Qt no longer shows new children by itself, so the card
    // and the barrier each need show(). No resize follows either, hence the direct place(). Meant
    // for one call per shot: a second would leave the first card and barrier in the widget.
    void setCard(QWidget *card) {
        _barrier = new QWidget(this);
        // A plain child widget does not paint its palette background unless this is set, and the
        // page would not be dimmed.
        _barrier->setAutoFillBackground(true);
        QPalette p = _barrier->palette();
        // The alpha is int(86.7) = 86 of 255, so about two thirds of the page's colour still comes
        // through.
        p.setColor(QPalette::Window, QColor(0, 0, 0, int(0.34 * 255)));
        _barrier->setPalette(p);
        _card = card;
        card->setParent(this);
        card->show();
        _barrier->show();
        // The stack from the bottom is page, barrier, card. The barrier is created after the page
        // and so lies over it; raising the card keeps it undimmed.
        _card->raise();
        place();
    }

protected:
    // The capture may ask for another size than prepare() used, such as 320 × 320, so the parts
    // are placed again on each resize.
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place() {
        _page->setGeometry(rect());
        if (_barrier)
            _barrier->setGeometry(rect());
        if (_card) {
            // The card keeps to the bottom edge and takes at most 82% of the height. At 844 the
            // limit is 692: a hint of 300 gives a top of 544, and a hint of 800 is cut to 692 with
            // a top of 152.
            const int h = std::min(_card->sizeHint().height(), int(height() * 0.82));
            _card->setGeometry(0, height() - h, width(), h);
        }
    }
    QWidget *_page;
    // Both stay null for a scene without a sheet, and place() can run before setCard(), so it
    // checks them.
    QWidget *_barrier = nullptr;
    QWidget *_card = nullptr;
};

class MobileNoteDetailCaptureTest : public MobileNoteDetailTest {
protected:
    // The hook and the factories hold this fixture, and the hook dereferences window, so they are
    // dropped before the base class tears down.
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        MobileNoteDetailTest::TearDown();
    }
    // The scene loaded before it is captured: the page, then the sheet of the action.
    QWidget *prepare(const QString &id, const QString &action, bool dark) {
        // This runs inside the capture, from the registered factory, so the waits below are nested
        // in captureAndSave().
        auto *c = new MobileNoteDetailController(id);
        auto *v = new MobileNoteDetailView(c);
        c->setParent(v);
        auto *shot = new DetailShot(MobileShellDebugPages::themedFrame(v, dark));
        // Takes the size of the main capture, so the page and the sheet are laid out at that size
        // while they load.
        shot->resize(390, 844);
        shot->show();
        // The later steps need the loaded note: the title sheet dereferences c->note, and the menu
        // is built from the view's content.
        test::waitUntil([&] { return !c->isLoading() && c->note.has_value(); });
        test::pump(100ms);
        if (action == u"menu") {
            QString title;
            // Kept apart from the card's construction because title is passed to both. As
            // arguments of one call they would be evaluated in no fixed order, and the card could
            // take the title too early.
            const QList<MobileActionSheetItem> items = v->contentActionItems(title);
            shot->setCard(new MobileActionSheetCard(title, items, v));
        } else if (action == u"tags") {
            // The refresh runs to its end before the sheet is built on the same controller.
            test::run(c->tagPopupController()->refresh());
            shot->setCard(new MobileNoteTagPickerSheet(c->tagPopupController(), v));
        } else if (action == u"title") {
            shot->setCard(new MobileDrawBoardTitleSheet(c->note->title.value_or(QString()), {}, {}, v));
        }
        test::pump(50ms);
        // The shot has no parent and was a window of its own until now, so it is hidden before
        // being handed over. Hiding the parent does not mark its children as hidden; the card and
        // barrier appear again when it is shown.
        shot->hide();
        return shot;
    }
};

} // namespace

TEST_F(MobileNoteDetailCaptureTest, TheDetailOfEachKindIsCapturedWithItsMenuAndSheets) {
    // Carries 阅读, a tag the rich note does not have, so the space holds more tags than the note in
    // the picker scene.
    addNote(QStringLiteral("其他"), std::nullopt, QStringLiteral("项目,规划,阅读"));
    const ZorvNote rich = addNote(QStringLiteral("第三季度产品路线图评审纪要：跨部门协作安排与后续跟进事项"), std::nullopt,
                                  QStringLiteral("项目,规划"), QStringLiteral("richtext"), detailShotRichText());
    const ZorvNote mind = addNote(QStringLiteral("产品路线图"), std::nullopt, {}, QStringLiteral("mindmap"), detailShotMindMap());
    const ZorvNote board = addNote(QStringLiteral("系统架构草图"), std::nullopt, {}, QStringLiteral("drawboard"), detailShotBoard());
    // An empty action means the page alone. Otherwise it must be "menu", "tags" or "title", the
    // words prepare() compares with; another word would capture the page without a sheet.
    struct Scene {
        QString name;
        QString id;
        QString action;
    };
    const QList<Scene> scenes{
        {QStringLiteral("rich"), rich.uuid, {}},
        {QStringLiteral("mind"), mind.uuid, {}},
        {QStringLiteral("board"), board.uuid, {}},
        {QStringLiteral("rich_menu"), rich.uuid, QStringLiteral("menu")},
        {QStringLiteral("board_menu"), board.uuid, QStringLiteral("menu")},
        {QStringLiteral("tags"), rich.uuid, QStringLiteral("tags")},
        {QStringLiteral("title"), board.uuid, QStringLiteral("title")},
    };
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_NOTE_SHOTS_DIR");
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    ScreenshotRegistry::resetForTests();
    for (const Scene &s : scenes)
        for (const bool dark : {false, true}) {
            const QString name = QStringLiteral("mobile_note_detail_") + s.name + (dark ? QStringLiteral("_dark") : QString());
            // The scene and theme are copied into the factory, which runs after the loop variables
            // are gone. The name registered here must equal the one built in the capture loop.
            ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机笔记详情：") + s.name, 390, 844,
                                                         [this, s, dark](QWidget *) { return prepare(s.id, s.action, dark); }});
        }
    int captured = 0;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        window = std::make_unique<kit_test::KitWindow>(QSize(420, 900), brightness);
        // Set after the window is made, because the hook dereferences whatever window holds at the
        // time of the call.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (const Scene &s : scenes) {
            const QString name = QStringLiteral("mobile_note_detail_") + s.name + (dark ? QStringLiteral("_dark") : QString());
            SCOPED_TRACE(name.toStdString());
            const std::optional<QString> saved =
                test::run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral(".png"), 390, 844, 1));
            ASSERT_TRUE(saved);
            EXPECT_EQ(QImage(*saved).size(), QSize(390, 844));
            if (s.name == u"mind") {
                // The canvas takes the theme's surface: dark in dark, light in light.
                const int ground = QImage(*saved).pixelColor(12, 700).lightness();
                // Compares two truths, so it works in both themes: a lightness of 30 passes only
                // in dark and 240 only in light.
                EXPECT_EQ(ground < 80, dark) << "canvas lightness " << ground;
            }
            ++captured;
            // Only the three scenes without a sheet get a small image, and only in light. They are
            // not counted in captured.
            if (!dark && s.action.isEmpty()) {
                const std::optional<QString> small = test::run(ScreenshotService::captureAndSave(
                    name, dir + u'/' + name + QStringLiteral("_320.png"), 320, 320, 1));
                ASSERT_TRUE(small);
                EXPECT_EQ(QImage(*small).size(), QSize(320, 320));
            }
        }
        // Destroys this window before the next pass creates one, so the two themes never have
        // windows alive together.
        window.reset();
    }
    // Seven scenes in two themes make 14.
    EXPECT_EQ(captured, 2 * scenes.size());
}

// The rich-text note views offscreen over real controllers on a real space: the width
// rules, the tag count, the menu rows, the layouts of both toolbar modes while loading and
// loaded, the empty hint, the phone header and toolbar, and which scrolls are reported.
#include "note_editor_fixtures.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "kit/theme/theme_service.h"
#include "testsupport/drawn_text_sizes.h"
#include "testsupport/test_support.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "../desktop_kit/kit_test_window.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/widget/note_more_menu.h"
#include "parts/editor/widget/note_view_slots.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_configuration.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/split_layout.h"

#include <QScopeGuard>
#include <QApplication>
#include <QImage>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRectF>
#include <QScrollBar>
#include <QTest>

#include <limits>
#include <optional>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// A note provider whose load waits until the test lets it go.
class GatedNoteProvider : public ZorvNoteProvider {
public:
    using ZorvNoteProvider::ZorvNoteProvider;
    QTimer gate;
    QCoro::Task<> fetchContent() override {
        gate.setSingleShot(true);
        co_await qCoro(&gate, &QTimer::timeout);
        co_await ZorvNoteProvider::fetchContent();
    }
    void release() { gate.start(0); }
};

class RichContentViewTest : public NoteEditorTest {
protected:
    std::shared_ptr<ZorvNoteProvider> providerFor(const ZorvNote &note) {
        return std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId);
    }
    template <typename View>
    void waitLoaded(ZorvRichContentController &controller, View &view) {
        for (int i = 0; i < 100 && !controller.richTextBootstrap(); ++i)
            test::pump(std::chrono::milliseconds(10));
        test::pump(std::chrono::milliseconds(20));
        (void)view;
    }
    // A loaded desktop view of the note in the mode, `width` wide.
    std::unique_ptr<ZorvRichContentView> desktopView(ZorvRichContentController &controller, int width,
                                                     richtext::ZorvDesktopToolbarMode mode) {
        if (controller.desktopToolbarMode() != mode)
            controller.setDesktopToolbarMode(mode);
        auto view = std::make_unique<ZorvRichContentView>(&controller);
        view->resize(width, 700);
        view->show();
        waitLoaded(controller, *view);
        return view;
    }
    void TearDown() override {
        // The toolbar mode is a stored setting: the next test starts from the default.
        configService().resetForTests();
        NoteEditorTest::TearDown();
    }
};

QStringList richViewMenuLabels(ZorvRichContentView &view) {
    QStringList out;
    for (const NoteMenuEntry &e : view.menuEntries())
        out << e.label;
    return out;
}

} // namespace

TEST(RichTextWidthRules, InsetsAndContentWidthByOfferedWidth) {
    struct Case {
        double width;
        double available, content;
        bool centred;
        QMarginsF padding;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {800, 800, 800, false, {0, 18, 24, 36}},
        {1000, 1000, 1000, false, {0, 18, 24, 36}},
        {1400, 1400, 1000, true, {200, 18, 224, 36}},
        {inf, 1000, 1000, false, {0, 18, 24, 36}},
        {std::numeric_limits<double>::quiet_NaN(), 1000, 1000, false, {0, 18, 24, 36}},
        {-5, 0, 0, false, {0, 18, 24, 36}},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(RichTextWidthRules::availableWidthFor(c.width), c.available) << c.width;
        EXPECT_DOUBLE_EQ(RichTextWidthRules::contentWidthFor(c.width), c.content) << c.width;
        EXPECT_EQ(RichTextWidthRules::contentAlignmentFor(c.width) == Qt::AlignCenter, c.centred) << c.width;
        EXPECT_EQ(RichTextWidthRules::editorPaddingFor(c.width), c.padding) << c.width;
    }
}

TEST(RichTextTagCount, BlankTagsDoNotCountAndHundredsRead99Plus) {
    EXPECT_EQ(richTextTagCount({QStringLiteral("a"), QStringLiteral("  "), QString(), QStringLiteral(" b ")}), 2);
    const std::pair<int, QString> cases[] = {{0, QString()}, {1, QStringLiteral("1")}, {99, QStringLiteral("99")},
                                             {100, QStringLiteral("99+")}, {250, QStringLiteral("99+")}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(richTextTagCountText(n), text) << n;
}

TEST_F(RichContentViewTest, TheEditorTakesTheInsetsOfItsColumn) {
    const ZorvNote note = storedNote(QStringLiteral("宽度"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 800, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->editor());
    EXPECT_EQ(view->editor()->settings().padding, QMarginsF(0, 18, 24, 36));
    view->resize(1400, 700);
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(view->editor()->settings().padding, QMarginsF(200, 18, 224, 36));
    // The toolbar's controls start where the text does.
    ASSERT_TRUE(view->toolbarContent());
    EXPECT_EQ(view->toolbarContent()->x(), 200);
    EXPECT_EQ(view->toolbarContent()->width(), 1000);
    // Opening the outline narrows the column to 1100: the text moves to 50.
    controller.splitLayoutController()->openPrimary();
    for (int i = 0; i < 30 && view->noteColumn()->width() != 1100; ++i)
        test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(view->editor()->settings().padding, QMarginsF(50, 18, 74, 36));
}

TEST_F(RichContentViewTest, ToolbarTagButtonCountsTheTags) {
    ZorvNote stored = storedNote(QStringLiteral("标签"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(stored));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->toolbarTagButton());
    EXPECT_EQ(view->toolbarTagButton()->property("tagCount").toString(), QString());
    EXPECT_NE(view->toolbarTagButton()->sizeHint(), QSize(50, 28));

    QStringList tags = {QStringLiteral("工作"), QStringLiteral("  ")};
    controller.setSelectedTags(tags);
    controller.updateView();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(view->toolbarTagButton()->property("tagCount").toString(), QStringLiteral("1"));
    EXPECT_EQ(view->toolbarTagButton()->sizeHint(), QSize(50, 28));
    for (int i = 0; i < 120; ++i)
        tags << QStringLiteral("t%1").arg(i);
    controller.setSelectedTags(tags);
    controller.updateView();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(view->toolbarTagButton()->property("tagCount").toString(), QStringLiteral("99+"));
}

TEST_F(RichContentViewTest, FloatingModeShowsTheHeaderInTheTextAndNothingWhileLoading) {
    const ZorvNote note = storedNote(QStringLiteral("悬浮"), paragraphsJson({QStringLiteral("正文")}));
    auto provider = std::make_shared<GatedNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController controller(provider);
    controller.setDesktopToolbarMode(richtext::ZorvDesktopToolbarMode::selectionFloating);
    ZorvRichContentView view(&controller);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    // Loading: the state view alone, no title row and no menu.
    ASSERT_FALSE(controller.richTextBootstrap());
    EXPECT_TRUE(view.stateView());
    EXPECT_EQ(view.stateView()->property("stateTitle").toString(), QStringLiteral("正在加载富文本"));
    EXPECT_FALSE(view.titleRow());
    EXPECT_FALSE(view.moreMenu());
    provider->release();
    waitLoaded(controller, view);
    // Loaded: the title and metadata rows scroll with the text, no toolbar strip.
    ASSERT_TRUE(view.editor());
    ASSERT_TRUE(view.titleRow());
    EXPECT_TRUE(view.editor()->isAncestorOf(view.titleRow()));
    EXPECT_TRUE(view.metadataRow());
    EXPECT_FALSE(view.toolbarStrip());
    EXPECT_EQ(view.metadataTagTexts(), (QStringList{"选择标签"}));
    EXPECT_TRUE(view.titleRow()->findChild<QWidget *>(QStringLiteral("RichOutlineButton")));
}

TEST_F(RichContentViewTest, FixedModeKeepsTheTitleRowWhileLoadingAndAboveTheText) {
    const ZorvNote note = storedNote(QStringLiteral("固定"), paragraphsJson({QStringLiteral("正文")}));
    auto provider = std::make_shared<GatedNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController controller(provider);
    ZorvRichContentView view(&controller);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    ASSERT_FALSE(controller.richTextBootstrap());
    EXPECT_TRUE(view.titleRow());
    EXPECT_TRUE(view.moreMenu());
    EXPECT_TRUE(view.stateView());
    provider->release();
    waitLoaded(controller, view);
    ASSERT_TRUE(view.editor());
    EXPECT_FALSE(view.editor()->isAncestorOf(view.titleRow()));
    ASSERT_TRUE(view.toolbarStrip());
    // The editor's own toolbar, held at 32, after the strip's outline and tag buttons.
    QWidget *holder = view.toolbarContent()->findChild<QWidget *>(QStringLiteral("RichToolbarHolder"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->height(), 32);
    EXPECT_GT(holder->x(), view.toolbarTagButton()->geometry().right());
    EXPECT_FALSE(holder->findChildren<QWidget *>().isEmpty());
    EXPECT_EQ(view.titleField()->text(), QStringLiteral("固定"));
    // Save is enabled only while there are cached edits.
    EXPECT_FALSE(view.saveButton()->isEnabled());
}

// Tab in the title field goes on into the text, with a caret to type at, as Enter does: the
// header's children take the header's Tab filter, not another child of the frame.
TEST_F(RichContentViewTest, TabInTheTitleFieldGoesOnIntoTheText) {
    const ZorvNote note = storedNote(QStringLiteral("制表"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QLineEdit *title = view->titleField();
    ASSERT_TRUE(title);
    title->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return title->hasFocus(); }));
    ASSERT_FALSE(controller.isRichTextFocused());
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_TRUE(test::waitUntil([&] { return controller.isRichTextFocused(); }));
    EXPECT_FALSE(title->hasFocus());
}

// A view narrower than the note column's minimum (a document's right pane 352 wide) with
// the outline closed: the column fills it from its left edge, so the toolbar's first buttons
// and the text's start stay in sight, and a long title shows its beginning.
TEST_F(RichContentViewTest, ANarrowViewKeepsTheToolbarAndTheTitleStartInSight) {
    const QString title = QStringLiteral("Markdown 导入导出：标题、列表、代码块与图片的映射（第四篇，含示例）");
    const ZorvNote note = storedNote(title, paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 352, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->editor());
    EXPECT_EQ(view->noteColumn()->mapTo(view.get(), QPoint()).x(), 0);
    EXPECT_EQ(view->noteColumn()->width(), 352);
    QWidget *outline = view->toolbarContent()->findChild<QWidget *>(QStringLiteral("RichOutlineButton"));
    ASSERT_TRUE(outline);
    EXPECT_GE(outline->mapTo(view.get(), QPoint()).x(), 0);
    EXPECT_GE(view->editor()->mapTo(view.get(), QPoint()).x(), 0);
    ASSERT_EQ(view->titleField()->text(), title);
    EXPECT_EQ(view->titleField()->cursorPosition(), 0);
    // A title set while the field has no focus shows its beginning too (the field took the
    // focus when the note was ready).
    view->titleField()->clearFocus();
    controller.titleController()->setText(title + QStringLiteral("（修订）"));
    QApplication::processEvents();
    EXPECT_EQ(view->titleField()->cursorPosition(), 0);
}

TEST_F(RichContentViewTest, LoadFailureShowsTheFailureStateWithoutToolbar) {
    const ZorvNote note = storedNote(QStringLiteral("坏内容"), QStringLiteral("这不是 JSON"));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->stateView());
    EXPECT_EQ(view->stateView()->property("stateTitle").toString(), QStringLiteral("富文本加载失败"));
    EXPECT_FALSE(view->toolbarStrip());
    EXPECT_FALSE(view->editor());
    // The outline falls back to the block-editor outline.
    EXPECT_TRUE(view->outlinePane()->findChild<QWidget *>(QStringLiteral("OutlineTree")));
}

TEST_F(RichContentViewTest, OneEmptyParagraphShowsNoEmptyHintOnTheDesktop) {
    const ZorvNote paragraph = storedNote(QStringLiteral("一段"), paragraphsJson({QString()}));
    ZorvRichContentController paragraphController(providerFor(paragraph));
    auto paragraphView = desktopView(paragraphController, 900, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(paragraphView->emptyHint());
    EXPECT_TRUE(paragraphView->emptyHint()->isHidden());
}

namespace {

// The program's theme of that brightness, applied as its root view does: the application
// palette and the desktop theme.
void richViewApplyBrightness(const char *brightness) {
    ThemeServiceImpl &service = themeService();
    service.brightness = brightness ? std::optional<QString>(QString::fromLatin1(brightness)) : std::nullopt;
    const ThemeColours colours = ThemeColours::of(AppTheme::build(service, Brightness::light));
    qApp->setPalette(colours.palette);
    DesktopThemeContext::instance().setTheme(colours.desktop);
}

} // namespace

TEST_F(RichContentViewTest, ABrightnessChangeWhileTheNoteIsOpenRecoloursTheEditor) {
    richViewApplyBrightness("light");
    const ZorvNote note = storedNote(QStringLiteral("主题"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 800, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->editor());
    richtext::ZorvRichTextEditor *editor = view->editor();
    const QPoint blank(editor->width() / 2, editor->height() - 20); // below the one line of text
    EXPECT_GT(qGray(editor->grab().toImage().pixel(blank)), 230);
    ASSERT_TRUE(view->toolbarStrip());

    richViewApplyBrightness("dark");
    test::pump(std::chrono::milliseconds(50));
    // The same editor (the caret and the scroll stay), now on the dark surface.
    ASSERT_EQ(view->editor(), editor);
    EXPECT_TRUE(editor->settings().theme.isDark);
    EXPECT_LT(qGray(editor->grab().toImage().pixel(blank)), 60);
    EXPECT_GT(editor->settings().textColor.value_or(QColor(Qt::black)).lightness(), 160);
    ASSERT_TRUE(view->toolbarStrip());
    EXPECT_TRUE(view->toolbarTagButton());

    richViewApplyBrightness("light");
    test::pump(std::chrono::milliseconds(50));
    EXPECT_GT(qGray(editor->grab().toImage().pixel(blank)), 230);
    richViewApplyBrightness(nullptr);
}

// A font size change reaches the open note's body at once: its paragraphs, list items and
// table cells are drawn 20/16 as large in the same editor, as a note opened at 20 draws them,
// and back at 16 as before.
TEST_F(RichContentViewTest, AFontSizeChangeReachesTheOpenNotesParagraphsListItemsAndTableCellsAtOnce) {
    setTextScale(1.0);
    const auto restore = qScopeGuard([] { setTextScale(1.0); });
    const richtext::DocumentPtr body =
        richtext::MarkdownCodec::decode(QStringLiteral("段落文字\n\n- 列表项\n\n| 表头 | 二 |\n|---|---|\n| 单元格 | 格 |\n"));
    const ZorvNote note = storedNote(QStringLiteral("字号"), richtext::RichTextJsonCodec::encode(*body));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->editor());
    richtext::ZorvRichTextEditor *editor = view->editor();
    const QStringList texts{QStringLiteral("段落文字"), QStringLiteral("列表项"), QStringLiteral("单元格")};
    auto sizes = [&](QWidget *w) {
        test::pump(std::chrono::milliseconds(50));
        QList<double> out;
        for (const QString &t : texts)
            out << test::drawnTextSize(w, t);
        return out;
    };
    const QList<double> at16 = sizes(editor);
    for (qsizetype i = 0; i < texts.size(); ++i)
        ASSERT_GT(at16[i], 0) << texts[i].toStdString();

    setTextScale(20.0 / 16);
    const QList<double> at20 = sizes(editor);
    ASSERT_EQ(view->editor(), editor);
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_NEAR(at20[i], at16[i] * 1.25, 1.0) << texts[i].toStdString();

    // A note opened at 20 draws them at the same sizes.
    ZorvRichContentController again(providerFor(note));
    auto opened = desktopView(again, 900, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(opened->editor());
    EXPECT_EQ(sizes(opened->editor()), at20);
    opened.reset();

    setTextScale(1.0);
    EXPECT_EQ(sizes(editor), at16);
}

// The open note's title field follows a font size change at once: at 20 it is as high as the
// field of a note opened at 20 (its text would be cut in the height kept from 16), and back at
// 16 as before.
TEST_F(RichContentViewTest, AFontSizeChangeGivesTheOpenNotesTitleTheHeightOfANoteOpenedAtThatSize) {
    setTextScale(1.0);
    const auto restore = qScopeGuard([] { setTextScale(1.0); });
    const ZorvNote note = storedNote(QStringLiteral("字号标题"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    auto *title = view->findChild<QLineEdit *>(QStringLiteral("RichTitleField"));
    ASSERT_TRUE(title);
    const int height16 = title->height();

    setTextScale(20.0 / 16);
    test::pump(std::chrono::milliseconds(50));
    ZorvRichContentController again(providerFor(note));
    auto opened = desktopView(again, 900, richtext::ZorvDesktopToolbarMode::fixed);
    auto *openedTitle = opened->findChild<QLineEdit *>(QStringLiteral("RichTitleField"));
    ASSERT_TRUE(openedTitle);
    EXPECT_GT(openedTitle->height(), height16);
    EXPECT_EQ(title->font().pixelSize(), openedTitle->font().pixelSize());
    EXPECT_EQ(title->height(), openedTitle->height());
    opened.reset();

    setTextScale(1.0);
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(title->height(), height16);
}

TEST_F(RichContentViewTest, MenuRowsForNotesNodesAndHistory) {
    ZorvNote note = storedNote(QStringLiteral("菜单"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    EXPECT_EQ(richViewMenuLabels(*view), (QStringList{"保存", "历史版本", "工具栏模式", "复制", "粘贴", "转换", "分享笔记",
                                                      "发送到AI员工", "导出", "详情"}));
    const QList<NoteMenuEntry> entries = view->menuEntries();
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_TRUE(entries[1].enabled);
    // The mode rows carry the check mark of the current mode.
    ASSERT_EQ(entries[2].children.size(), 2);
    EXPECT_EQ(entries[2].children[0].checked, std::optional<bool>(true));
    EXPECT_EQ(entries[2].children[1].checked, std::optional<bool>(false));

    struct HistoryCase {
        const char *name;
        bool deleted;
        QString uuid;
    };
    for (const HistoryCase &c : {HistoryCase{"deleted", true, note.uuid}, HistoryCase{"blank uuid", false, QStringLiteral("  ")}}) {
        ZorvNote other = note;
        other.deleted = c.deleted;
        other.uuid = c.uuid;
        ZorvRichContentController otherController(providerFor(other));
        ZorvRichContentView otherView(&otherController);
        EXPECT_FALSE(otherView.canOpenHistory()) << c.name;
        EXPECT_FALSE(otherView.menuEntries()[1].enabled) << c.name;
    }

    ZorvDocNode node;
    node.title = QStringLiteral("节点");
    node.docRepoId = QStringLiteral("repo");
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs().createDocNode(node));
    ZorvRichContentController nodeController(std::make_shared<ZorvDocNoteProvider>(node, spaceId));
    ZorvRichContentView nodeView(&nodeController);
    const QStringList nodeLabels = richViewMenuLabels(nodeView);
    EXPECT_FALSE(nodeLabels.contains(QStringLiteral("分享笔记")));
    EXPECT_FALSE(nodeLabels.contains(QStringLiteral("发送到AI员工")));
    EXPECT_EQ(nodeLabels.size(), 8);
}

TEST_F(RichContentViewTest, HistoryOfADocumentPageOpensTheHistoryDialogOnThePagesUuid) {
    // The note views' slots are the process's: put back as they were, since what filled them once
    // in the process (the note actions' installer) does not fill them again.
    const NoteViewSlots keptNoteViewSlots = NoteViewSlots::instance();
    const auto putBackNoteViewSlots = qScopeGuard([&] { NoteViewSlots::instance() = keptNoteViewSlots; });
    installDesktopNoteHistoryDialog();
    ZorvDocNode node;
    node.title = QStringLiteral("文档页");
    node.docRepoId = QStringLiteral("repo");
    node.docNodeType = QStringLiteral("richtext");
    test::run(docs().createDocNode(node));
    ZorvRichContentController controller(std::make_shared<ZorvDocNoteProvider>(node, spaceId));
    QWidget window;
    window.resize(1200, 800);
    auto *view = new ZorvRichContentView(&controller, &window);
    view->resize(1200, 800);
    window.show();
    waitLoaded(controller, *view);
    const QList<NoteMenuEntry> entries = view->menuEntries();
    ASSERT_EQ(entries[1].label, QStringLiteral("历史版本"));
    ASSERT_TRUE(entries[1].enabled);
    entries[1].action();
    DesktopNoteHistoryDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        test::pump(std::chrono::milliseconds(10));
        dialog = kit_test::shownInPopups<DesktopNoteHistoryDialog>(window);
        return dialog && dialog->historyController()->hasLoaded();
    }));
    EXPECT_EQ(dialog->historyController()->noteId(), node.uuid);
    EXPECT_FALSE(dialog->historyController()->note());
    closeDesktopDialog(dialog);
}

TEST_F(RichContentViewTest, ModeChangeFromTheMenuRebuildsTheColumn) {
    const ZorvNote note = storedNote(QStringLiteral("模式"), paragraphsJson({QStringLiteral("正文")}));
    ZorvRichContentController controller(providerFor(note));
    auto view = desktopView(controller, 900, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(view->toolbarStrip());
    view->menuEntries()[2].children[1].action();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(controller.desktopToolbarMode(), richtext::ZorvDesktopToolbarMode::selectionFloating);
    EXPECT_FALSE(view->toolbarStrip());
    ASSERT_TRUE(view->editor() && view->titleRow());
    EXPECT_TRUE(view->editor()->isAncestorOf(view->titleRow()));
}

TEST(MobileRichContentView, TitleIsTwiceTheBodySize) {
    EXPECT_DOUBLE_EQ(ZorvMobileRichContentView::titleFontSize(std::nullopt), 28);
    EXPECT_DOUBLE_EQ(ZorvMobileRichContentView::titleFontSize(16), 32);
}

TEST_F(RichContentViewTest, PhoneViewReadOnlyShowsNoToolbarAndTheHeaderAboveTheError) {
    const ZorvNote broken = storedNote(QStringLiteral("坏"), QStringLiteral("not json"));
    ZorvRichContentController controller(providerFor(broken));
    ZorvMobileRichContentView view(&controller);
    view.resize(390, 700);
    view.show();
    waitLoaded(controller, view);
    EXPECT_FALSE(view.isEditable());
    EXPECT_FALSE(view.toolbar());
    ASSERT_TRUE(view.loadErrorView());
    ASSERT_TRUE(view.titleField());
    EXPECT_TRUE(view.titleField()->isReadOnly());
    EXPECT_FALSE(view.tagButton()->isEnabled());
    EXPECT_EQ(view.titleField()->font().pixelSize(), 28);
    EXPECT_LT(view.titleField()->mapTo(&view, QPoint()).y(), view.loadErrorView()->mapTo(&view, QPoint()).y());
}

// The phone note's text started 84 px in on a screen of 390: the desktop's column of drag
// handles (68) stood left of every row. The phone's rows keep only the column of heading fold
// arrows (24): the text starts 24 px in, in line with the title and the information row, and
// ends 16 px before the right edge.
TEST_F(RichContentViewTest, PhoneTextStartsInLineWithTheTitleWithoutTheDesktopHandleColumn) {
    const ZorvNote note = storedNote(QStringLiteral("手机"), paragraphsJson({QStringLiteral("正文第一段"),
                                                                          QStringLiteral("第二段")}));
    ZorvRichContentController controller(providerFor(note));
    ZorvMobileRichContentView view(&controller);
    view.resize(390, 700);
    view.show();
    waitLoaded(controller, view);
    ASSERT_TRUE(view.isEditable());
    ASSERT_TRUE(view.editor());
    richtext::ZorvRichTextController &text = *controller.richTextController();
    const auto caretX = [&](int block, bool atEnd) {
        const richtext::BlockPtr &b = text.document()->block(block);
        text.setSelection(richtext::DocumentSelection::collapsed(
            richtext::DocumentPosition::text(b->id(), block, atEnd ? int(b->plainText().size()) : 0)));
        test::pump(std::chrono::milliseconds(20));
        const std::optional<QRectF> caret = view.editor()->caretRectInViewport();
        return caret ? view.editor()->viewport()->mapTo(&view, caret->center().toPoint()).x() : -1;
    };
    for (int block : {0, 1}) {
        SCOPED_TRACE(block);
        EXPECT_NEAR(caretX(block, false), 24, 2);
    }
    EXPECT_EQ(view.titleField()->mapTo(&view, QPoint()).x(), 24);
    EXPECT_EQ(view.editor()->settings().padding, QMarginsF(0, 10, 16, 24));
    // The desktop view of the same note in a window as narrow keeps its handle column.
    ZorvRichContentController desktopController(providerFor(note));
    auto desktop = desktopView(desktopController, 390, richtext::ZorvDesktopToolbarMode::fixed);
    ASSERT_TRUE(desktop->editor());
    richtext::ZorvRichTextController &desktopText = *desktopController.richTextController();
    const richtext::BlockPtr &first = desktopText.document()->block(0);
    desktopText.setSelection(
        richtext::DocumentSelection::collapsed(richtext::DocumentPosition::text(first->id(), 0, 0)));
    test::pump(std::chrono::milliseconds(20));
    const std::optional<QRectF> desktopCaret = desktop->editor()->caretRectInViewport();
    ASSERT_TRUE(desktopCaret);
    EXPECT_GT(desktop->editor()->viewport()->mapTo(desktop.get(), desktopCaret->center().toPoint()).x(),
              desktop->editor()->settings().padding.left() + 60);
}

// In dark the title lies on the screen's own ground, as the text does: under a style sheet of
// the root view (the program's has one) it was a band of the palette's base across the screen.
TEST_F(RichContentViewTest, PhoneTitleStandsOnTheScreensGroundInEitherBrightness) {
    const ZorvNote note = storedNote(QStringLiteral("标题"), paragraphsJson({QStringLiteral("正文")}));
    for (const char *brightness : {"dark", "light"}) {
        SCOPED_TRACE(brightness);
        richViewApplyBrightness(brightness);
        ZorvRichContentController controller(providerFor(note));
        QWidget root;
        root.setStyleSheet(QStringLiteral("QMenu { border: none; }"));
        auto *view = new ZorvMobileRichContentView(&controller, {}, &root);
        root.resize(390, 700);
        view->resize(390, 700);
        root.show();
        waitLoaded(controller, *view);
        ASSERT_TRUE(view->titleField());
        const QImage shot = root.grab().toImage();
        const QLineEdit *title = view->titleField();
        // Right of the title's text, and below the body's one line.
        const QColor beside = shot.pixelColor(title->mapTo(&root, QPoint(title->width() - 20, title->height() / 2)));
        const QColor ground = shot.pixelColor(QPoint(200, 600));
        EXPECT_EQ(beside, ground) << beside.name().toStdString() << " " << ground.name().toStdString();
        // The title's text shows in the on-surface colour (light on dark).
        int inked = 0;
        for (int x = 0; x < 80; ++x)
            for (int y = 0; y < title->height(); ++y) {
                const QColor c = shot.pixelColor(title->mapTo(&root, QPoint(x, y)));
                inked += std::abs(c.lightness() - ground.lightness()) > 100;
            }
        EXPECT_GT(inked, 40);
        // Title and text start 24 in (the text after the rows' column of fold arrows) and keep
        // 16 off the right side of the screen.
        EXPECT_EQ(title->mapTo(&root, QPoint()).x(), 24);
        ASSERT_TRUE(view->editor());
        EXPECT_EQ(view->editor()->settings().padding, QMarginsF(0, 10, 16, 24));
    }
    richViewApplyBrightness(nullptr);
}

TEST_F(RichContentViewTest, PhoneViewTagsHintAndTheHostsCallbacks) {
    ZorvNote note = storedNote(QStringLiteral("手机"), paragraphsJson({QString()}));
    ZorvRichContentController controller(providerFor(note));
    QStringList titles;
    int tagPresses = 0;
    ZorvMobileRichContentView::Options options;
    options.onTitleChanged = [&](const QString &title) { titles << title; };
    options.onTagButtonPressed = [&](QWidget *) { ++tagPresses; };
    ZorvMobileRichContentView view(&controller, options);
    view.resize(390, 700);
    view.show();
    waitLoaded(controller, view);
    EXPECT_TRUE(view.isEditable());
    ASSERT_TRUE(view.toolbar());
    EXPECT_GT(view.toolbar()->mapTo(&view, QPoint()).y(), view.editor()->mapTo(&view, QPoint()).y());
    EXPECT_EQ(view.tagTexts(), (QStringList{"选择标签"}));
    ASSERT_TRUE(view.emptyHint());
    EXPECT_FALSE(view.emptyHint()->isHidden()); // one empty paragraph is empty on the phone
    QTest::mouseClick(view.tagButton(), Qt::LeftButton);
    EXPECT_EQ(tagPresses, 1);
    QTest::keyClicks(view.titleField(), QStringLiteral("x"));
    EXPECT_EQ(titles, (QStringList{"手机x"}));
    // A tag with blanks shows as stored; a blank one gets no chip.
    controller.setSelectedTags({QStringLiteral(" a "), QStringLiteral("  ")});
    controller.updateView();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(view.tagTexts(), (QStringList{" a "}));
    // A stored note without tags reads back one empty tag: the hint shows, as for none.
    controller.setSelectedTags({QString()});
    controller.updateView();
    test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(view.tagTexts(), (QStringList{"选择标签"}));
}

TEST_F(RichContentViewTest, OnlyDragsAndTheEndsOfUserScrollsAreReported) {
    QStringList texts;
    for (int i = 0; i < 200; ++i)
        texts << QStringLiteral("第 %1 段，足够长的正文让编辑器可以滚动。").arg(i);
    const ZorvNote note = storedNote(QStringLiteral("滚动"), paragraphsJson(texts));
    ZorvRichContentController controller(providerFor(note));
    std::vector<double> reported;
    ZorvMobileRichContentView::Options options;
    options.onScrollOffsetChanged = [&](double offset) { reported.push_back(offset); };
    ZorvMobileRichContentView view(&controller, options);
    view.resize(390, 600);
    view.show();
    waitLoaded(controller, view);
    richtext::ZorvRichTextEditor *editor = view.editor();
    ASSERT_TRUE(editor);
    test::pump(std::chrono::milliseconds(50));
    ASSERT_GT(editor->verticalScrollBar()->maximum(), 300);
    // A jump by the program: nothing.
    editor->verticalScrollBar()->setValue(200);
    EXPECT_TRUE(reported.empty());
    // A drag: each movement, then its end.
    QWidget *viewport = editor->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    editor->verticalScrollBar()->setValue(260);
    editor->verticalScrollBar()->setValue(300);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 60), viewport->mapToGlobal(QPointF(100, 60)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_DOUBLE_EQ(reported[0], editor->scrollOffset() - 40);
    EXPECT_DOUBLE_EQ(reported[2], editor->scrollOffset());
    // A press without movement reports nothing.
    reported.clear();
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
    EXPECT_TRUE(reported.empty());
}

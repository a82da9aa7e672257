// The desktop drawboard page: where the minimap and the zoom pill go, the side panels and
// their handles, the toolbar's states, a refused board's message, and a drawboard note
// opened in the note workspace on a real space, drawn on and found stored after leaving.
#include "note_page_fixture.h"

#include "features/note/desktop/detail/note_page_editors.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "features/note/service/pdf_export_utils.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace zorv;
using namespace zorv::notepage;
using namespace std::chrono_literals;

namespace {

draw::ElementPtr drawboardPageRect(const QString &id, double x) {
    draw::RectElement::Fields f;
    f.rect = draw::Rect::fromLTRB(x, 0, x + 120, 80);
    return draw::RectElement::create(id, f);
}

QString drawboardPageDocument(const QString &schema = QStringLiteral("2.0")) {
    return QStringLiteral("{\"schemaVersion\":\"%1\",\"elements\":[%2]}")
        .arg(schema, QString::fromStdString(drawboardPageRect(QStringLiteral("r1"), 0)->toJson().dump()));
}

// How many strings share the buffer of a text.
int drawboardPageHolders(QString &text) {
    QArrayData *d = text.data_ptr().d_ptr();
    return d ? d->ref_.loadRelaxed() : 0;
}

DesktopDialogFrame *drawboardPageShownDialog(QWidget &window) {
    for (DesktopDialogFrame *frame : window.findChildren<DesktopDialogFrame *>())
        if (frame->isVisible())
            return frame;
    return nullptr;
}

class DrawboardPageTest : public NotePageTest {
protected:
    QString addBoard(const QString &title, const QString &content) {
        ZorvNote n;
        n.title = title;
        n.noteType = QStringLiteral("drawboard");
        n.noteContent = content;
        const auto created = test::run(notes().createNote(n));
        return created ? created->uuid : QString();
    }
    // A page over a new controller of the note, shown at a size and loaded.
    struct Mounted {
        std::unique_ptr<ZorvDrawContentController> controller;
        std::unique_ptr<ZorvDrawContentView> view;
    };
    Mounted mount(const QString &uuid, QSize size = {1200, 800}) {
        const auto row = test::run(notes().queryNoteByUuid(uuid));
        Mounted m;
        m.controller = std::make_unique<ZorvDrawContentController>(std::make_shared<ZorvNoteProvider>(*row, std::nullopt, spaceId));
        m.view = std::make_unique<ZorvDrawContentView>(m.controller.get());
        m.view->resize(size);
        m.view->show();
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return !m.controller->isDocumentLoading() && (m.controller->hasLoadedDocument() || m.controller->loadFailed());
        }));
        settle();
        return m;
    }
};

} // namespace

TEST(DrawboardStagePlacementTest, InsetPillAndMinimapFollowTheStage) {
    struct Case {
        QSizeF stage;
        double textScale;
        double inset;
        bool wide;
        bool centred;
        bool minimap;
        QSizeF minimapSize;
        double minimapBottomGap; // from the stage's bottom edge
    };
    const QList<Case> cases = {
        {{400, 600}, 1, 10, false, false, true, {104, 104 * 84 / 132.0}, 66},
        {{1000, 700}, 1, 18, true, true, true, {132, 84}, 18},
        {{600, 300}, 1, 10, true, true, true, {132, 84}, 10},
        {{420, 600}, 1, 18, true, false, true, {109.2, 109.2 * 84 / 132.0}, 74},
        {{1000, 239}, 1, 10, true, true, false, {132, 84}, 0},
        {{1000, 700}, 1.5, 18, false, true, true, {132, 84}, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3").arg(c.stage.width()).arg(c.stage.height()).arg(c.textScale).toStdString());
        const auto p = DrawboardStagePlacement::compute(c.stage, c.textScale);
        EXPECT_EQ(p.inset, c.inset);
        EXPECT_EQ(p.widePill, c.wide);
        EXPECT_EQ(p.pillCentred, c.centred);
        EXPECT_EQ(p.minimapShown, c.minimap);
        EXPECT_NEAR(p.minimapSize.width(), c.minimapSize.width(), 0.05);
        EXPECT_NEAR(p.minimapSize.height(), c.minimapSize.height(), 0.05);
        if (c.minimap) {
            EXPECT_NEAR(c.stage.width() - p.minimapRect.right(), c.inset, 1e-9);
            EXPECT_NEAR(c.stage.height() - p.minimapRect.bottom(), c.minimapBottomGap, 1e-9);
        }
    }
}

TEST_F(DrawboardPageTest, PanelsHandlesToolbarStatesAndTheInformationSize) {
    const QString uuid = addBoard(QStringLiteral("白板页"), drawboardPageDocument());
    Mounted m = mount(uuid);
    ZorvDrawContentController &c = *m.controller;
    ZorvDrawContentView &view = *m.view;
    ASSERT_TRUE(view.canvasWidget());
    // Both panels hidden: the canvas area takes the whole width, no handle.
    EXPECT_FALSE(view.leftHandle());
    EXPECT_FALSE(view.rightHandle());
    EXPECT_EQ(view.canvasArea()->width(), 1200);
    // A freshly loaded board cannot undo, and holds nothing to save.
    ASSERT_TRUE(view.toolbarButton(QStringLiteral("撤销")));
    ASSERT_FALSE(c.canvasController()->canUndo());
    ASSERT_FALSE(c.isCache());
    EXPECT_FALSE(view.toolbarButton(QStringLiteral("撤销"))->isEnabled());
    EXPECT_FALSE(view.toolbarButton(QStringLiteral("保存数据"))->isEnabled());
    c.canvasController()->addElement(drawboardPageRect(QStringLiteral("r2"), 300));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return c.isCache(); }));
    EXPECT_TRUE(view.toolbarButton(QStringLiteral("撤销"))->isEnabled());
    EXPECT_TRUE(view.toolbarButton(QStringLiteral("保存数据"))->isEnabled());
    test::run(c.saveNote());
    settle();
    EXPECT_FALSE(view.toolbarButton(QStringLiteral("保存数据"))->isEnabled());

    // The toggles open the panels with their handles; a drag on the left handle widens the
    // left panel up to 460, one on the right handle narrows the right panel down to 200.
    // The toolbar stays where it was (the next click lands on the tool it aimed at), over
    // the panels, which start below it.
    auto toolbarPlaces = [&] {
        QList<QPoint> places;
        for (const char *tip : {"图形", "撤销", "更多"})
            places << view.toolbarButton(QString::fromUtf8(tip))->mapTo(&view, QPoint());
        return places;
    };
    const QList<QPoint> toolsBefore = toolbarPlaces();
    view.toolbarButton(QStringLiteral("显示图元库"))->click();
    settle();
    EXPECT_EQ(toolbarPlaces(), toolsBefore);
    view.toolbarButton(QStringLiteral("显示检查器"))->click();
    settle();
    EXPECT_EQ(toolbarPlaces(), toolsBefore);
    ASSERT_TRUE(view.leftPanel() && view.rightPanel() && view.leftHandle() && view.rightHandle());
    for (QWidget *panel : {view.leftPanel(), view.rightPanel()})
        EXPECT_GE(panel->findChild<DrawboardPanelIcon *>()->mapTo(&view, QPoint()).y(),
                  int(DrawboardLayoutSpec::floatingToolbarFrameHeight));
    EXPECT_EQ(view.leftPanel()->width(), 245);
    // The view controller sees the narrower canvas, centred where it was.
    EXPECT_EQ(c.viewController()->viewportSize(), QSizeF(view.canvasWidget()->viewport()->size()));
    EXPECT_EQ(view.rightPanel()->width(), 248);
    EXPECT_TRUE(view.toolbarButton(QStringLiteral("隐藏图元库")));
    // Each panel's header shows its panel icon; its close button and its toggle the closing one.
    struct PanelIconCase {
        QWidget *panel;
        DrawboardPanelIconType icon;
        const char *close;
        const char *toggle;
    };
    for (const PanelIconCase &p : {PanelIconCase{view.leftPanel(), DrawboardPanelIconType::shapeLibrary, "收起图元库", "隐藏图元库"},
                                   PanelIconCase{view.rightPanel(), DrawboardPanelIconType::inspector, "收起检查器", "隐藏检查器"}}) {
        auto *icon = p.panel->findChild<DrawboardPanelIcon *>();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->type(), p.icon);
        const QString closeIcon = DrawboardPanelIcon::iconName(p.panel == view.leftPanel() ? DrawboardPanelIconType::panelLeftClose
                                                                                            : DrawboardPanelIconType::panelRightClose);
        DesktopButton *close = nullptr;
        for (auto *b : p.panel->findChildren<DesktopButton *>())
            if (b->toolTip() == QString::fromUtf8(p.close))
                close = b;
        ASSERT_TRUE(close);
        EXPECT_EQ(close->settings().icon, closeIcon);
        EXPECT_EQ(view.toolbarButton(QString::fromUtf8(p.toggle))->settings().icon, closeIcon);
    }
    auto drag = [&](QWidget *handle, int dx) {
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(4 + dx, 20), handle->mapToGlobal(QPointF(4 + dx, 20)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(4 + dx, 20));
        settle();
    };
    drag(view.leftHandle(), 50);
    EXPECT_EQ(c.leftPanelWidth(), 295);
    drag(view.leftHandle(), 400);
    EXPECT_EQ(c.leftPanelWidth(), 460);
    EXPECT_EQ(view.leftPanel()->width(), 460);
    drag(view.rightHandle(), 50);
    EXPECT_EQ(c.rightPanelWidth(), 200);
    EXPECT_EQ(view.canvasArea()->width(), 1200 - 460 - 200 - 16);

    // The information size counts characters of the serialised board.
    EXPECT_EQ(ZorvDrawContentView::contentSizeText(2048), QStringLiteral("2.00kb"));
    EXPECT_TRUE(view.canOpenHistory());
}

// The board's details dialog (更多 › 详情) holds copies of the note's texts while it is open and
// gives each back once when it closes. Given back twice, the note's uuid lost a reference, so the
// last board to let go of it freed it while the saves' process-wide tables still held it as a key,
// and the program wrote into freed memory as it quit.
TEST_F(DrawboardPageTest, TheDetailsDialogGivesBackTheNotesTextsOnce) {
    const QString uuid = addBoard(QStringLiteral("详情白板"), drawboardPageDocument());
    Mounted m = mount(uuid);
    ZorvDrawContentController &c = *m.controller;
    // Saved once, as the journey's board was: the saves keep the uuid in their tables.
    c.canvasController()->addElement(drawboardPageRect(QStringLiteral("r2"), 300));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return c.isCache(); }));
    test::run(c.saveNote());
    settle();
    QString held = c.noteId();
    ASSERT_EQ(held, uuid);
    const int holdersBefore = drawboardPageHolders(held);
    for (const char *button : {"确定", "取消"}) {
        SCOPED_TRACE(button);
        m.view->showNoteInfo();
        DesktopDialogFrame *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return (dialog = drawboardPageShownDialog(*m.view)) != nullptr;
        }));
        EXPECT_EQ(dialog->objectName(), QStringLiteral("NoteInfoDialog"));
        DesktopButton *close = nullptr;
        for (DesktopButton *b : dialog->findChildren<DesktopButton *>())
            if (b->settings().label == QString::fromUtf8(button))
                close = b;
        ASSERT_TRUE(close);
        QPointer<DesktopDialogFrame> shown(dialog);
        close->click();
        // Gone with its copies once the closed popup is deleted.
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !shown;
        }));
        settle();
        EXPECT_EQ(drawboardPageHolders(held), holdersBefore);
    }
    // The board ends; the uuid stays readable for whoever still holds it.
    m.view.reset();
    m.controller.reset();
    settle();
    EXPECT_EQ(held, uuid);
}

// A click on a toolbar button leaves the keyboard with the canvas: its shortcuts (undo) go on
// working after the undo and redo buttons were used.
TEST_F(DrawboardPageTest, ToolbarClicksLeaveTheKeysWithTheCanvas) {
    const QString uuid = addBoard(QStringLiteral("键盘白板"), drawboardPageDocument());
    Mounted m = mount(uuid);
    ZorvDrawContentController &c = *m.controller;
    ZorvDrawContentView &view = *m.view;
    ASSERT_TRUE(view.canvasWidget());
    QApplication::setActiveWindow(&view);
    c.canvasController()->addElement(drawboardPageRect(QStringLiteral("r2"), 300));
    c.canvasController()->addElement(drawboardPageRect(QStringLiteral("r3"), 600));
    settle();
    ASSERT_EQ(c.canvasController()->elements().size(), 3);
    view.canvasWidget()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return QApplication::focusWidget() == view.canvasWidget(); }));

    for (const char *tip : {"撤销", "重做"}) {
        SCOPED_TRACE(tip);
        DesktopButton *button = view.toolbarButton(QString::fromUtf8(tip));
        ASSERT_TRUE(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        QWidget *f = QApplication::focusWidget();
        EXPECT_EQ(f, view.canvasWidget()) << (f ? f->metaObject()->className() : "none") << " "
                                           << (f ? f->objectName().toStdString() : std::string());
    }
    ASSERT_EQ(c.canvasController()->elements().size(), 3);
    QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : &view;
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(c.canvasController()->elements().size(), 2);
}

// The zoom pill reads in both brightnesses: its icons and its scale stand out from the pill's
// own ground (the icons kept the light theme's dark slate on the dark stage).
TEST_F(DrawboardPageTest, TheZoomPillReadsInTheLightAndTheDarkTheme) {
    const DesktopTheme before = DesktopThemeContext::instance().theme();
    const QString uuid = addBoard(QStringLiteral("缩放白板"), drawboardPageDocument());
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(b));
        Mounted m = mount(uuid);
        auto *pill = m.view->findChild<QWidget *>(QStringLiteral("DrawboardZoomPill"));
        ASSERT_TRUE(pill && pill->isVisible());
        const QImage shot = m.view->grab().toImage();
        const QRect area = QRect(pill->mapTo(m.view.get(), QPoint(0, 0)), pill->size());
        // The pill's ground: its most common colour; the marks: the pixels farthest from it.
        QHash<QRgb, int> counts;
        for (int y = area.top() + 2; y < area.bottom() - 2; ++y)
            for (int x = area.left() + 8; x < area.right() - 8; ++x)
                ++counts[shot.pixel(x, y)];
        QRgb ground = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.value() > counts.value(ground))
                ground = it.key();
        // Each button's icon against the ground.
        for (const QString &tip : {QStringLiteral("缩小"), QStringLiteral("放大")}) {
            QWidget *button = nullptr;
            for (auto *w : pill->findChildren<QWidget *>())
                if (w->toolTip() == tip)
                    button = w;
            ASSERT_TRUE(button) << tip.toStdString();
            const QRect icon(button->mapTo(m.view.get(), QPoint(0, 0)), button->size());
            int most = 0;
            for (int y = icon.top(); y <= icon.bottom(); ++y)
                for (int x = icon.left(); x <= icon.right(); ++x)
                    most = std::max(most, std::abs(qGray(shot.pixel(x, y)) - qGray(ground)));
            EXPECT_GT(most, 90) << tip.toStdString() << " ground " << QColor(ground).name().toStdString();
        }
    }
    DesktopThemeContext::instance().setTheme(before);
}

TEST_F(DrawboardPageTest, ARefusedBoardShowsItsMessageOverACanvasThatTakesNoInput) {
    const QString uuid = addBoard(QStringLiteral("新版本的白板"), drawboardPageDocument(QStringLiteral("3.0")));
    Mounted m = mount(uuid, {800, 600});
    ASSERT_TRUE(m.controller->loadFailed());
    ASSERT_TRUE(m.view->loadErrorLabel());
    EXPECT_TRUE(m.view->loadErrorLabel()->isVisible());
    EXPECT_EQ(m.view->loadErrorLabel()->text(), QStringLiteral("画板文档版本不受当前版本支持"));
    EXPECT_FALSE(m.view->canvasWidget()->isEnabled());
    EXPECT_FALSE(m.view->toolbar()->isEnabled());
    // A press on the canvas draws nothing.
    m.controller->setCanvasTool(QStringLiteral("rect"));
    QWidget *surface = m.view->canvasWidget()->viewport();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(surface, QPoint(320, 300));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(320, 300));
    settle();
    EXPECT_TRUE(m.controller->canvasController()->elements().isEmpty());
}

TEST_F(DrawboardPageTest, ADrawboardNoteOpensInTheWorkspaceAndKeepsWhatWasDrawn) {
    installNotePageEditors();
    const QString uuid = addBoard(QStringLiteral("工作台白板"), drawboardPageDocument());
    storeTabs({uuid}, uuid);
    show(QStringLiteral("/note/detail/") + uuid);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    auto *view = qobject_cast<ZorvDrawContentView *>(page()->editorView());
    ASSERT_TRUE(view);
    EXPECT_EQ(controller()->currentEditorController()->kind(), NoteKind::Drawboard);
    ZorvDrawContentController *c = view->drawController();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return c->hasLoadedDocument(); }));
    EXPECT_EQ(c->canvasController()->elements().size(), 1);
    c->canvasController()->addElement(drawboardPageRect(QStringLiteral("drawn"), 400));
    settle();
    // Leaving the page stores the board once.
    router->go(QStringLiteral("/task"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const auto row = test::run(notes().queryNoteByUuid(uuid));
        return row && row->noteContent && row->noteContent->contains(QStringLiteral("\"id\":\"drawn\""));
    }));
}

TEST_F(DrawboardPageTest, ExportTextsGoThroughTheFileSaverAndHistoryFollowsTheRecord) {
    QStringList toasts;
    RichContentControllerUi ui;
    ui.toast = [&](const QString &text, QWidget *) { toasts << text; }; // the saver stays the default one
    setRichContentControllerUi(ui);
    QStringList names;
    std::optional<QString> answer;
    PdfExportUtils::setFileSaver([&](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        names << name;
        EXPECT_EQ(extensions, QStringList{QStringLiteral("png")});
        co_return answer;
    });
    QTemporaryDir dir;
    struct Restore {
        ~Restore() {
            PdfExportUtils::setFileSaver({});
            setRichContentControllerUi({});
        }
    } restore;

    // Only blank texts: nothing to export, no save dialog.
    draw::TextElement::Fields blank;
    blank.text = QStringLiteral("   ");
    const QString blankBoard = addBoard(QStringLiteral("空白"), QStringLiteral("{\"elements\":[") +
                                                               QString::fromStdString(draw::TextElement::create(QStringLiteral("t"), blank)->toJson().dump()) +
                                                               QStringLiteral("]}"));
    {
        Mounted m = mount(blankBoard, {900, 600});
        test::run(m.view->exportPng());
        EXPECT_EQ(toasts, QStringList{QStringLiteral("画布为空，无内容可导出")});
        EXPECT_TRUE(names.isEmpty());
    }

    const QString uuid = addBoard(QStringLiteral("导出/白板:一"), drawboardPageDocument());
    Mounted m = mount(uuid, {900, 600});
    struct ExportCase {
        const char *name;
        std::optional<QString> path;
        QString toastStart; // empty: no toast
    };
    const QString saved = dir.filePath(QStringLiteral("白板.png"));
    for (const ExportCase &c : {ExportCase{"cancelled", std::nullopt, QString()},
                                ExportCase{"saved", saved, QStringLiteral("导出成功：") + saved},
                                ExportCase{"unwritable", dir.filePath(QStringLiteral("no/such/folder/x.png")), QStringLiteral("导出失败：")}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        names.clear();
        answer = c.path;
        test::run(m.view->exportPng());
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(names.first(), buildDrawboardPngFileName(QStringLiteral("导出/白板:一")));
        EXPECT_TRUE(names.first().endsWith(QStringLiteral(".png")));
        if (c.toastStart.isEmpty()) {
            EXPECT_TRUE(toasts.isEmpty());
        } else {
            ASSERT_EQ(toasts.size(), 1);
            EXPECT_TRUE(toasts.first().startsWith(c.toastStart)) << toasts.first().toStdString();
        }
    }
    QImage png(saved);
    EXPECT_FALSE(png.isNull());

    // History: a stored note opens it, a deleted one says it cannot; a document page with a uuid
    // opens it unless its node is deleted.
    EXPECT_TRUE(m.view->canOpenHistory());
    auto *provider = dynamic_cast<ZorvNoteProvider *>(m.controller->noteProvider());
    ASSERT_TRUE(provider);
    provider->info.deleted = true;
    EXPECT_FALSE(m.view->canOpenHistory());
    toasts.clear();
    m.view->showHistoryDialog();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("当前笔记无法查看历史版本")});
    ZorvDocNode node;
    node.uuid = QStringLiteral("doc-page-1");
    node.title = QStringLiteral("文档页");
    ZorvDrawContentController page(std::make_shared<ZorvDocNoteProvider>(node, spaceId));
    ZorvDrawContentView pageView(&page);
    EXPECT_TRUE(pageView.canOpenHistory());
    ZorvDrawContentController gone(std::make_shared<ZorvDocNoteProvider>([&] {
        ZorvDocNode n = node;
        n.deleted = true;
        return n;
    }(), spaceId));
    ZorvDrawContentView goneView(&gone);
    EXPECT_FALSE(goneView.canOpenHistory());
    ZorvDocNode noUuid = node;
    noUuid.uuid = QStringLiteral("  ");
    ZorvDrawContentController blankPage(std::make_shared<ZorvDocNoteProvider>(noUuid, spaceId));
    ZorvDrawContentView blankView(&blankPage);
    EXPECT_FALSE(blankView.canOpenHistory());
}

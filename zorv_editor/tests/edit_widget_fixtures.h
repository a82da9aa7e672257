/*
 * Puts a real controller and view over one document in a shown window, with time and timers taken
 * from a hand-set clock. A case starts only after the window is exposed and the view has painted.
 * Cases change the controller through c() and then call pump(), which runs queued work and a
 * paint. Teardown goes from the view back to the controller, with queued work drained after each.
 */
#pragma once
// The editor view over a real block document in a window of its own, offscreen or on X.
#include "editor_fixture.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace editortest {

struct WidgetFixture {
    // The folder comes before the copy service, whose initializer reads its path; members die in
    // reverse order, so the folder also outlives the service.
    QTemporaryDir copyFolder;
    std::unique_ptr<CopyService> copies = std::make_unique<CopyService>(copyFolder.path());
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> controller;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, so the pointer dangles once the window is reset.
    ZorvEditWidget *view = nullptr;
    ManualClock clock;

    explicit WidgetFixture(const std::string &stored, EditOptions options = {}, QSize size = QSize(800, 600),
                           QMarginsF padding = QMarginsF(20, 20, 20, 20), EditTheme theme = EditTheme::light(),
                           std::optional<QString> text = std::nullopt, ZorvAssetsFileManager *assets = nullptr)
        : WidgetFixture(jsonToYDoc(stored), std::move(options), size, padding, std::move(theme), std::move(text), assets) {}
    // Over a document made by the test.
    explicit WidgetFixture(std::shared_ptr<crdt::YDoc> document, EditOptions options = {}, QSize size = QSize(800, 600),
                           QMarginsF padding = QMarginsF(20, 20, 20, 20), EditTheme theme = EditTheme::light(),
                           std::optional<QString> text = std::nullopt, ZorvAssetsFileManager *assets = nullptr) {
        doc = std::move(document);
        // The document is copied in, not moved, so cases can still reach it through doc.
        controller = std::make_unique<YsEditController>(copies.get(), doc, assets, padding, std::move(options));
        controller->cursorState.timerFactory = clock.factory();
        controller->mouseKeyboardState.timerFactory = clock.factory();
        // The lambda captures this, so a copied or moved fixture would leave it reading another
        // object's clock.
        controller->clock = [this] { return std::int64_t(clock.now); };
        clock.now = 1'000'000;
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("EditorTestWindow"));
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the view fills the window, so a case's size is also the view's size.
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ZorvEditWidget(controller.get(), std::move(theme), std::move(text));
        layout->addWidget(view);
        window->resize(size);
        window->show();
        // The view lays its blocks out when it first paints: cases start once it is shown.
        (void)QTest::qWaitForWindowExposed(window.get());
        pump();
    }
    ~WidgetFixture() {
        // The view holds a raw pointer to the controller, so it has to go first.
        window.reset();
        drainEditorWork();
        controller.reset();
        drainEditorWork();
    }
    WidgetFixture(const WidgetFixture &) = delete;
    WidgetFixture &operator=(const WidgetFixture &) = delete;

    YsEditController &c() { return *controller; }
    YsTree &tree() { return controller->ysTree(); }
    // Lets queued work run and paints the view once.
    void pump() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Unlike update(), repaint() paints at once; the events processed after it run whatever
        // that paint queued.
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    QImage grab() {
        pump();
        return view->grab().toImage();
    }
    QString text(int i) {
        // Reads the stored document, not the view's block. A missing block and an empty one both
        // give an empty string.
        const auto map = tree().blockMap(i);
        const auto t = map ? map->get(QStringLiteral("text")).as<crdt::YText>() : nullptr;
        return t ? t->toString() : QString();
    }
    int count() const { return controller->blockManager.count(); }
    CursorPosition position(int index, int offset, TextAffinity affinity = TextAffinity::downstream) {
        auto p = controller->blockManager.blocks.at(std::size_t(index))->getCursorPosition(TextPosition{offset, affinity});
        p.blockIndex = index;
        return p;
    }
    // A point in the view (viewport coordinates) over a block's caret rectangle at an offset.
    QPoint pointAt(int index, int offset) {
        const auto &block = controller->blockManager.blocks.at(std::size_t(index));
        const QRectF r = block->getCursorRect(TextPosition{offset}).value_or(QRectF());
        const QMarginsF padding = controller->padding();
        // With 700 wide content centred in 1000 and a left padding of 20, a caret centred at x 1
        // gives 150 + 20 + 1 = 171. An offset without a caret rectangle falls back to the block's
        // top-left corner.
        return QPointF(view->contentLeft() + padding.left() + r.center().x(),
                       block->top - controller->scrollOffset() + padding.top() + r.center().y())
            .toPoint();
    }
};

} // namespace editortest

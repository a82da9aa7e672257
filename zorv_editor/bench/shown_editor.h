/*
 * Reads a stored note into a document, puts a controller over it and a window with the view over
 * that, then runs the event loop until the view has laid out once. Construction can stop after the
 * document, so that a benchmark can time open() apart from reading the note. After that, input
 * goes straight to the viewport, and settle() handles queued events before it repaints.
 */
#pragma once
// The block editor's view in a shown 1000 x 800 window over a stored note, for the benchmarks.
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"

#include "crdt/crdt.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace zorv::editor::bench {

struct ShownEditor {
    QTemporaryDir copyFolder;
    // Keeps copies out of the user's documents folder. The folder is declared first because its
    // path is needed here.
    std::unique_ptr<CopyService> copies = std::make_unique<CopyService>(copyFolder.path());
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> controller;
    std::unique_ptr<QWidget> window;
    // Owned by the window through its layout, and null until open() has run.
    ZorvEditWidget *view = nullptr;

    explicit ShownEditor(const std::string &stored, bool show = true) {
        doc = jsonToYDoc(stored);
        if (show)
            open();
    }
    // The view holds a plain pointer to the controller, so the window goes first and takes the
    // view with it.
    ~ShownEditor() {
        window.reset();
        controller.reset();
    }
    // The view made, shown and painted once.
    void open() {
        controller = std::make_unique<YsEditController>(copies.get(), doc, nullptr, QMarginsF(20, 20, 20, 20));
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ZorvEditWidget(controller.get(), EditTheme::light());
        layout->addWidget(view);
        window->resize(1000, 800);
        window->show();
        view->setFocus(Qt::OtherFocusReason);
        // The first frame: the window exposed and the view painted.
        while (view->layoutPasses() == 0)
            QCoreApplication::processEvents();
    }
    void paint() { view->viewport()->repaint(); }
    void settle() {
        // Handling events can post further ones; the extra rounds give those a turn too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        paint();
    }
    // The position is in viewport coordinates. A move names no button of its own, so a drag shows
    // only in the buttons held.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        const QPointF global = view->viewport()->mapToGlobal(at);
        QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
};


} // namespace zorv::editor::bench

/*
 * Puts the given blocks into an editor controller and ties a toolbar controller to it, so that
 * tests can drive toolbars with no editor view. Positions are named by block id and offset, and
 * each call looks up the block's index in the current document. The window stays hidden until
 * show(), which also makes it the active window and runs a few turns of the event loop.
 */
#pragma once
// An editor controller and its toolbar controller over a small document, with a shown window
// that toolbars, menus and dialogs live in.
#include "controller/satellite_fixtures.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/integration/zorv_toolbar_item_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace zorv::richtext::test {

inline std::shared_ptr<const TextBlockNode> toolbarTextBlock(const QString &id, const QString &text, BlockType type,
                                                             BlockAttributes attributes = {}) {
    return TextBlockNode::create(id, type, runs({text}), std::move(attributes));
}

inline TextAttributes toolbarColor(qint64 color) {
    TextAttributes a;
    a.color = color;
    return a;
}

// A widget of a class without its own meta-object, found by its C++ type.
template <typename T>
T *findWidget(QWidget *root) {
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<T *>(w))
            return found;
    return nullptr;
}

struct ToolbarHarness {
    // Declared before the toolbar controller, which is built from it and so must also be destroyed
    // before it.
    ZorvRichTextController controller;
    ToolbarController toolbar{controller};
    ZorvToolbarItemRegistry registry;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    explicit ToolbarHarness(std::vector<BlockPtr> blocks, ZorvEditorPermission permission = ZorvEditorPermission::edit)
        : controller(permission) {
        controller.replaceDocument(RichTextDocument::create(1, BlockVector(std::move(blocks))));
        window->resize(1000, 700);
    }
    ~ToolbarHarness() { window.reset(); }

    // An unknown id yields index 0, so a mistyped id does not fail here: it makes a position that
    // names one block and points at another.
    int indexOf(const QString &id) const { return controller.document()->indexOfBlockId(id).value_or(0); }
    void caret(const QString &id, int offset) {
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(id, indexOf(id), offset)));
    }
    void select(const QString &fromId, int from, const QString &toId, int to) {
        controller.setSelection(DocumentSelection{DocumentPosition::text(fromId, indexOf(fromId), from),
                                                  DocumentPosition::text(toId, indexOf(toId), to)});
    }
    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        pump();
    }
    static void pump(int turns = 4) {
        // Several turns, because handling one event can post further ones.
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace zorv::richtext::test

/*
 * Wires a controller's listener and two callbacks to plain counters, so a test can act on the
 * controller and then compare numbers. The callbacks hold the probe's address, so a probe must
 * stay where it was built and not be copied or moved.
 */
#pragma once
// A controller over given blocks that counts what it announces.
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include "commands/command_fixtures.h"

#include <QStringList>

namespace zorv::richtext::test {

struct ControllerProbe {
    ZorvRichTextController controller;
    int notifications = 0;
    int documentCallbacks = 0;
    int selectionCallbacks = 0;

    explicit ControllerProbe(std::vector<BlockPtr> blocks, ZorvEditorPermission permission = ZorvEditorPermission::edit)
        : controller(permission) {
        // Loaded before the callbacks are attached, so the counters start at 0.
        controller.replaceDocument(RichTextDocument::create(1, BlockVector(std::move(blocks))));
        controller.addListener([this] { ++notifications; });
        controller.onChanged = [this](const DocumentPtr &) { ++documentCallbacks; };
        controller.onSelectionChanged = [this](const std::optional<DocumentSelection> &) { ++selectionCallbacks; };
    }

    void resetCounts() { notifications = documentCallbacks = selectionCallbacks = 0; }
    // Puts the selection without counting it.
    void select(DocumentPosition base, std::optional<DocumentPosition> extent = std::nullopt) {
        controller.setSelection(DocumentSelection{base, extent ? *extent : base});
        resetCounts();
    }
    const DocumentPtr &document() const { return controller.document(); }
    std::vector<std::string> blocks() const { return describeBlocks(controller.document()); }
    // Call this only while a selection is set.
    DocumentPosition caret() const { return controller.selection()->extent; }
    QStringList lastChanged() const {
        // Sorted below so that tests do not depend on the order of the set. A missing set and an
        // empty one both give an empty list.
        QStringList ids = controller.lastChangedBlockIds() ? controller.lastChangedBlockIds()->values() : QStringList();
        ids.sort();
        return ids;
    }
};

inline std::string describeMetadata(const ChangeSet &change) { return change.metadata ? change.metadata->dump() : "{}"; }

} // namespace zorv::richtext::test

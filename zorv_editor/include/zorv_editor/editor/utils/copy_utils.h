#pragma once
// Copies out of the block editor: the selection as the editor's own HTML (recognised again by
// its paste) with its plain text, as plain text or as Markdown, and the whole document.
#include "zorv_editor/entity/zov_element.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::editor {

class ZorvEditController;

struct CopyUtils {
    // The selection cut into pieces: the start block's part, copies of the whole blocks
    // between, the end block's part (one piece inside one block); none without a selection.
    static ElementList selectionPieces(const ZorvEditController &controller);
    // The editor's clipboard HTML around the fragments.
    static QString skeleton(const QString &copyId, const QString &fragments);

    // Each completes once the copy cache (where it is written) and the clipboard are written;
    // a failing cache write fails it before the clipboard changes.
    static QCoro::Task<> copySelect(ZorvEditController &controller);
    static QCoro::Task<> copySelectText(ZorvEditController &controller);
    static QCoro::Task<> copySelectMarkdown(ZorvEditController &controller);
    static QCoro::Task<> copyAll(ZorvEditController &controller, bool textOnly);
    static QCoro::Task<> copyMarkdown(ZorvEditController &controller);

    // One clipboard item: the HTML representation when given, and the plain text.
    static void writeClipboard(const std::optional<QString> &html, const QString &text);
};

} // namespace zorv::editor

#pragma once
// The editor's side of the two touch toolbars: what the selection and caret toolbars offer
// and run, and when the caret toolbar is wanted (a second tap on the caret, a long press on
// no word), until a press, an edit, a caret move, focus loss or lost edit rights clear it.
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace zorv::richtext {

class TouchToolbarController {
public:
    explicit TouchToolbarController(ZorvRichTextEditor::Private &p) : p(p) {}

    bool canRunMutation() const;
    bool canShowCaretToolbar() const;

    QWidget *buildSelectionToolbar(QWidget *parent);
    QWidget *buildCaretToolbar(QWidget *parent);
    void handleSelectionToolbarSearch();
    void selectWordAtCaret();

    void handleCaretToolbarRequested(const DocumentPosition &position);
    void dismissCaretToolbar();
    // Keeps the wanted caret only while it may still show; clears it without a rebuild.
    void synchronizeCaretToolbar(bool hideForDocumentChange = false);

private:
    ZorvRichTextEditor::Private &p;
};

} // namespace zorv::richtext

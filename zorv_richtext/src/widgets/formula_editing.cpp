/*
 * Runs the popup that edits one formula over the editor, and the dialog that edits an image's
 * caption and alternative text. For formulas, _target is the state that decides everything: open()
 * sets it, close() clears it, and both then call rebuild(), which creates, places or removes the
 * press layer and the popup to match. confirm() hands the text to the controller before it closes.
 * Callbacks that may run later carry a guarded editor pointer and check it before they touch the
 * editor's private state.
 */
#include "widgets/formula_editing.h"

#include "widgets/keyboard_inset.h"
#include "widgets/media/media_block_renderers.h"
#include "widgets/media/media_preview_dialogs.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/formula_edit_popup.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>

#include <algorithm>

namespace zorv::richtext {

namespace {

// Transparent over the whole editor: a press anywhere outside the popup closes it unsaved.
class FormulaTapLayer final : public QWidget {
public:
    FormulaTapLayer(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("zorv-richtext-formula-tap-layer"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Accepting the press keeps it from travelling on to the editor underneath. The callback is
    // copied before the call, so the callable outlives whatever the call does to this layer.
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (auto tap = _onTap)
            tap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

FormulaEditing::FormulaEditing(ZorvRichTextEditor::Private &p) : p(p) { p.q.installEventFilter(this); }

// The guarded pointers are null if Qt has already deleted the widgets along with their parent, so
// neither widget is deleted twice.
FormulaEditing::~FormulaEditing() {
    delete _popup.data();
    delete _layer.data();
}

// The cast holds because rebuild() stores nothing but a FormulaEditPopup in _popup.
FormulaEditPopup *FormulaEditing::popup() const { return static_cast<FormulaEditPopup *>(_popup.data()); }

void FormulaEditing::open(const FormulaEditTarget &target) {
    if (p.disposed || p.settings.readOnly)
        return;
    if (SlashMenuController *slash = p.settings.slashMenuController)
        slash->close();
    // Set before rebuild(), which reads it. A popup already open for another formula is reused: it
    // moves to the new place and its text is replaced below.
    _target = target;
    rebuild();
    FormulaEditPopup *shown = popup();
    if (!shown)
        return;
    QPlainTextEdit *input = shown->input();
    input->setPlainText(target.source);
    input->moveCursor(QTextCursor::End);
    // Focus after the frame, while the same formula is still being edited.
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    p.addPostFrameCallback([view, state, target] {
        // state is a raw pointer, so it is read after view has shown that the editor still exists.
        if (!view || state->disposed || !state->formulaEditing)
            return;
        FormulaEditing &self = *state->formulaEditing;
        if (self._target == target && self.popup())
            self.popup()->input()->setFocus(Qt::OtherFocusReason);
    });
}

void FormulaEditing::close() {
    if (!_target)
        return;
    _target.reset();
    rebuild();
}

void FormulaEditing::confirm() {
    if (!_target)
        return;
    // The target is copied and the text read up front, because close() resets _target and drops
    // the popup.
    const FormulaEditTarget target = *_target;
    const QString text = popup() ? popup()->input()->toPlainText().trimmed() : QString();
    ZorvRichTextController &controller = *p.settings.controller;
    if (!text.isEmpty()) {
        if (target.position)
            controller.updateInlineFormula(*target.position, text);
        else if (target.blockId)
            controller.updateBlockFormula(*target.blockId, text);
    }
    close();
    controller.requestFocus();
}

// Prefers the place below the formula and goes above when less than popupHeight is free below and
// more is free above. With 600 visible and a formula from 500 to 530, 54 remain below and 484
// above, so top becomes 500 - 180 - 8 = 312.
FormulaEditorAnchor FormulaEditing::anchorFor(QSizeF box, double visibleHeight, const QRectF &formula) {
    const double visible = std::max(std::min(box.height(), visibleHeight), margin);
    const double width = std::min(std::max(box.width() - 16, 0.0), popupWidth);
    const double roomBelow = visible - (formula.bottom() + margin) - margin;
    const double roomAbove = formula.top() - 16;
    double top = formula.bottom() + margin;
    if (roomBelow < popupHeight && roomAbove > roomBelow)
        top = formula.top() - popupHeight - margin;
    const double rightmost = std::max(box.width() - width - margin, 0.0);
    // std::clamp needs its lower bound not above its upper one, which the inner std::min ensures.
    // The margin gives way to 0 when the box is too narrow to keep it; the vertical clamp below
    // works the same way.
    const double left = std::clamp(formula.left(), std::min(box.width() - width - margin >= margin ? margin : 0.0, rightmost),
                                   rightmost);
    const double lowest = std::max(visible - popupHeight, 0.0);
    top = std::clamp(top, std::min(visible - popupHeight >= margin ? margin : 0.0, lowest), lowest);
    return {left, top, width};
}

FormulaEditorAnchor FormulaEditing::anchor() const {
    const QMarginsF padding = p.settings.padding;
    const double inset = p.q.layoutDirection() == Qt::RightToLeft ? padding.right() : padding.left();
    // Without a target or a laid-out editor there is nothing to measure, so the popup goes to the
    // padded start corner.
    if (!_target || p.q.size().isEmpty())
        return {inset, padding.top(), popupWidth};
    QWidget &box = p.q;
    double visible = box.height();
    if (const double keyboard = editorKeyboardInset(); keyboard > 0) {
        if (const QScreen *screen = box.screen()) {
            const double topOnScreen = box.mapToGlobal(QPointF(0, 0)).y() - screen->geometry().top();
            // The part of the screen above the keyboard, counted from the editor's top: a screen
            // 800 high, a keyboard of 300 and an editor starting at 100 leave 400. anchorFor()
            // limits the result to the box height and lifts a negative one to the margin.
            visible = screen->geometry().height() - keyboard - topOnScreen;
        }
    }
    const QRectF formula(box.mapFromGlobal(_target->anchor.topLeft()), _target->anchor.size());
    return anchorFor(QSizeF(box.size()), visible, formula);
}

// Brings the widgets in line with _target and can be called repeatedly: existing widgets are kept
// and just placed again.
void FormulaEditing::rebuild() {
    if (!_target) {
        if (QWidget *shown = _popup.data()) {
            // The pointer is cleared before the delayed deletion, so a following open() builds a
            // new popup instead of reusing a dying one. Deletion is delayed because this can run
            // inside a handler of the layer or the popup itself.
            _popup.clear();
            shown->hide();
            shown->deleteLater();
        }
        if (QWidget *layer = _layer.data()) {
            _layer.clear();
            layer->hide();
            layer->deleteLater();
        }
        return;
    }
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    const auto alive = [view, state] { return view && !state->disposed && state->formulaEditing; };
    if (!_layer) {
        _layer = new FormulaTapLayer(
            [alive, state] {
                if (alive())
                    state->formulaEditing->close();
            },
            &p.q);
    }
    if (!_popup) {
        auto *popup = new FormulaEditPopup(
            p.settings.theme,
            [alive, state] {
                if (alive())
                    state->formulaEditing->confirm();
            },
            [alive, state] {
                if (alive())
                    state->formulaEditing->close();
            },
            &p.q);
        popup->setObjectName(QStringLiteral("zorv-richtext-formula-popup"));
        _popup = popup;
    }
    _layer->setGeometry(p.q.rect());
    _layer->show();
    // The layer is raised first and the popup after it; in the other order the layer would cover
    // the popup and take its presses.
    _layer->raise();
    const FormulaEditorAnchor a = anchor();
    // The width is fixed first so that adjustSize() works out the height for it.
    _popup->setFixedWidth(int(a.width));
    _popup->adjustSize();
    _popup->move(QPointF(a.left, a.top).toPoint());
    _popup->show();
    _popup->raise();
}

bool FormulaEditing::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &p.q && event->type() == QEvent::Resize && _target)
        rebuild();
    // False lets the editor handle its own resize as well.
    return false;
}

// ---- the image description ----

namespace {

// Matches the id as well as the index, since another block may have moved to that index. The
// result does not own the node, so it is looked up anew after the dialog instead of being kept.
const ImageBlockNode *editableImageAt(ZorvRichTextEditor::Private &p, const ImageDescriptionEditTarget &target) {
    if (p.disposed || p.settings.readOnly || !p.settings.controller->canEdit())
        return nullptr;
    const BlockPtr block = p.blockAt(target.blockIndex);
    const auto *image = block ? block->as<ImageBlockNode>() : nullptr;
    return image && image->id() == target.blockId ? image : nullptr;
}

} // namespace

void openImageDescriptionEditor(ZorvRichTextEditor::Private &p, const ImageDescriptionEditTarget &target) {
    const ImageBlockNode *image = editableImageAt(p, target);
    EditorOverlayHost *host = image ? EditorOverlayHost::of(&p.q) : nullptr;
    if (!host)
        return;
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    showImageDescriptionEditDialog(*host, image->caption, image->altText, p.settings.theme,
                                   [view, state, target](std::optional<ImageDescriptionEditResult> result) {
                                       if (!view || !result)
                                           return;
                                       // Only the same image at the same place, and only a change.
                                       const ImageBlockNode *now = editableImageAt(*state, target);
                                       if (!now || (result->caption == now->caption && result->altText == now->altText))
                                           return;
                                       UpdateImageBlockCommand::Fields fields;
                                       fields.caption = result->caption;
                                       fields.altText = result->altText;
                                       state->settings.controller->updateImageBlock(target.blockIndex, fields);
                                   });
}

} // namespace zorv::richtext

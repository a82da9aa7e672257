/*
 * Connects the platform input method to the editor through two callbacks, one for composing text
 * and one for committed text. Input events are split between them, and the stored caret geometry
 * answers the platform's queries. The open flag decides whether input is reported as enabled.
 */
#include "zorv_editor/editor/input/input_manager.h"

#include "zorvline_shared/log_util.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

namespace zorv::editor {

InputManager::InputManager(ComposingCallback composing, TextCallback text, std::function<void()> action)
    : composing_(std::move(composing)), text_(std::move(text)), action_(std::move(action)) {}

void InputManager::openInputMethod() {
    // Set before update(), since a query triggered by it reads this flag as ImEnabled.
    open_ = true;
    if (auto *im = QGuiApplication::inputMethod()) {
        im->update(Qt::ImQueryAll);
        im->show();
    }
}

void InputManager::closeInputMethod() {
    // The input method is shared by the whole application, so a manager that is not open must not
    // reset it.
    if (!open_)
        return;
    open_ = false;
    if (auto *im = QGuiApplication::inputMethod())
        im->reset();
}

void InputManager::updateEditingValue(const EditingValue &value) {
    // A value with neither a composing range nor text is ignored.
    if (value.hasComposingRange()) {
        if (composing_)
            composing_(value);
    } else if (!value.text.isEmpty()) {
        if (text_)
            text_(value, std::nullopt);
    }
}

void InputManager::inputMethodEvent(QInputMethodEvent &event) {
    const QString commit = event.commitString();
    const bool replaces = event.replacementLength() > 0;
    // An empty commit with a replacement length is a deletion and must still be delivered.
    if (!commit.isEmpty() || replaces) {
        EditingValue value;
        value.text = commit;
        std::optional<ReplacedRange> range;
        if (replaces)
            range = ReplacedRange{event.replacementStart(), event.replacementLength()};
        if (text_ && (!commit.isEmpty() || range))
            text_(value, range);
    }
    const QString preedit = event.preeditString();
    // The commit is delivered first, then the preedit. When composing "ni" ends in a commit, the
    // emptied preedit arrives as the range 0 to 0.
    if (!preedit.isEmpty() || hasComposing()) {
        // An emptied preedit (composition cancelled or committed) clears the composing run.
        EditingValue value;
        value.text = preedit;
        value.composingStart = 0;
        value.composingEnd = int(preedit.size());
        if (composing_)
            composing_(value);
    }
    event.accept();
}

void InputManager::performPrivateCommand(const QString &command) { LogUtil::print(QStringLiteral("action:") + command); }

void InputManager::updateInputPosition(const QSizeF &size, const QRectF &caretRect, const std::optional<QRectF> &composingRect) {
    // Stored even while closed, so the next opening reports current geometry.
    size_ = size;
    caretRect_ = caretRect;
    composingRect_ = composingRect;
    if (!open_)
        return;
    if (auto *im = QGuiApplication::inputMethod())
        im->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
}

QVariant InputManager::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return open_;
    case Qt::ImCursorRectangle:
        return caretRect_;
    case Qt::ImAnchorRectangle:
        // While composing, the anchor is the composing text; otherwise it is the caret.
        return composingRect_.value_or(caretRect_);
    case Qt::ImInputItemClipRectangle:
        return QRectF(QPointF(0, 0), size_);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        // Position 0 and the empty strings below agree with each other: the document text is not
        // exposed to the input method.
        return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString();
    default:
        return QVariant();
    }
}

} // namespace zorv::editor

#pragma once
// The editor's client of the platform's text input: it tells composing (preedit) text
// from committed text and tells the platform where the caret and the composing text
// are. The view hands its QInputMethodEvents here and answers inputMethodQuery from here.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QInputMethodEvent;

namespace zorv::editor {

// {text, selection, composing range}; a composing range of (-1, -1) means none.
struct EditingValue {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
    int composingStart = -1;
    int composingEnd = -1;
    bool hasComposingRange() const { return composingStart >= 0 && composingEnd >= 0; }
};

// A range relative to the caret that a committed text replaces: [caret + start, caret + start + length).
struct ReplacedRange {
    int start = 0;
    int length = 0;
};

class InputManager {
public:
    using ComposingCallback = std::function<void(const EditingValue &)>;
    using TextCallback = std::function<void(const EditingValue &, std::optional<ReplacedRange>)>;

    InputManager(ComposingCallback composing, TextCallback text, std::function<void()> action);

    std::optional<EditingValue> composingValue;

    bool hasComposing() const { return composingValue && !composingValue->text.isEmpty(); }
    bool isOpen() const { return open_; }
    void openInputMethod();
    void closeInputMethod();
    void connectionClosed() { open_ = false; }

    // A whole editing value from the platform.
    void updateEditingValue(const EditingValue &value);
    // The platform's input method event: a commit (with its replacement range), then the preedit.
    void inputMethodEvent(QInputMethodEvent &event);
    void performAction() {}
    void performPrivateCommand(const QString &command);

    // Where the caret and the composing text are, in view coordinates; the platform reads
    // them through inputMethodQuery.
    void updateInputPosition(const QSizeF &size, const QRectF &caretRect, const std::optional<QRectF> &composingRect);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    QRectF caretRect() const { return caretRect_; }
    std::optional<QRectF> composingRect() const { return composingRect_; }

private:
    ComposingCallback composing_;
    TextCallback text_;
    std::function<void()> action_;
    bool open_ = false;
    QSizeF size_;
    QRectF caretRect_;
    std::optional<QRectF> composingRect_;
};

} // namespace zorv::editor

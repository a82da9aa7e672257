#pragma once
// Connects one rich-text editor to the platform's text input (input methods and keyboard
// text). The platform sees one plain-text field at a time, the scope under the caret (a
// block's text, a code block's code, a callout's body or a table cell's text); the client
// computes that field from the controller and turns what the platform reports (whole
// values, deltas, Qt input method events) into the controller's operations, each update
// as one notification.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/input/text_editing_value.h"

#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QInputMethodEvent;

namespace zorv::richtext {

class ZorvRichTextController;
class EditorTextInputClient;

struct EditorTextInputGeometry {
    QSizeF size;          // of the editable area
    QTransform transform; // editable coordinates to the view's
    QRectF caretRect;
    QRectF composingRect;
    QRectF globalCaretRect;
};

// How the client asks the platform to edit: one multi-line field, no autocorrection,
// Enter inserts a line break, changes reported as deltas.
struct TextInputConfiguration {
    std::optional<qint64> viewId;
    bool multiline = true;
    bool autocorrect = false;
    bool newlineInputAction = true;
    bool enableDeltaModel = true;
    bool smartDashes = true;
    bool smartQuotes = true;
};

// One open connection to the platform's text input.
class TextInputConnection {
public:
    virtual ~TextInputConnection() = default;
    // False once another field took the platform's input or the connection was closed.
    virtual bool isCurrent() const = 0;
    virtual void show() = 0;
    virtual void setEditingState(const TextEditingValue &value) = 0;
    virtual void setEditableSizeAndTransform(const QSizeF &size, const QTransform &transform) = 0;
    virtual void setCaretRect(const QRectF &rect) = 0;
    virtual void setComposingRect(const QRectF &rect) = 0;
    // Asks the platform to commit its composing text now (it may report the commit
    // before returning) and to forget it.
    virtual void commitComposition() {}
    virtual void resetComposition() {}
    virtual void close() = 0;
};

class TextInputPlatform {
public:
    virtual ~TextInputPlatform() = default;
    virtual std::shared_ptr<TextInputConnection> attach(EditorTextInputClient &client,
                                                        const TextInputConfiguration &configuration) = 0;
};

class EditorTextInputClient {
public:
    struct Callbacks {
        // The caret rectangle of a collapsed selection, in the view's coordinates.
        std::function<std::optional<QRectF>()> caretRect;
        std::function<std::optional<EditorTextInputGeometry>()> geometry;
        std::function<std::optional<qint64>()> viewId;
        // The view performs a platform editing selector and syncs when it did.
        std::function<void(const QString &)> performSelector;
    };

    EditorTextInputClient(ZorvRichTextController &controller, std::shared_ptr<TextInputPlatform> platform,
                          Callbacks callbacks = {});
    ~EditorTextInputClient();
    EditorTextInputClient(const EditorTextInputClient &) = delete;
    EditorTextInputClient &operator=(const EditorTextInputClient &) = delete;

    // Recomputes the field; pushes it to the platform unless a composition is active
    // (the platform's own value is not overwritten then); reports the caret geometry.
    void syncBuffer();
    void attachAndShow();
    // Ends the composition (see finishComposition), then closes the connection.
    void detach();
    // Ends an active composition before the caret leaves it: the platform is asked to
    // commit it, and what stays uncommitted is taken out. The selection, taken before,
    // comes back moved past that change (from inside the composing text to its end).
    std::optional<DocumentSelection> finishComposition(std::optional<DocumentSelection> selection = std::nullopt);
    bool isAttached() const;
    // The last value computed for the platform.
    const TextEditingValue &editingValue() const { return _value; }
    // The field as it stands now.
    TextEditingValue currentEditingValue() const;

    // ---- what the platform reports ----
    void updateEditingValue(const TextEditingValue &value);
    void updateEditingValueWithDeltas(const std::vector<TextEditingDelta> &deltas);
    void performSelector(const QString &name);
    // The platform closed the connection: the composing text it left goes.
    void connectionClosed();

    // ---- Qt ----
    // The answers a widget gives Qt's input method, from the field: the text around the
    // caret without the composing text (Qt keeps that apart), cursor and anchor in it,
    // the caret rectangle in the view's coordinates.
    QVariant inputMethodQuery(Qt::InputMethodQuery query, const QVariant &argument = {}) const;
    // A commit (with its replacement range) and a preedit as deltas of one update.
    void inputMethodEvent(const QInputMethodEvent &event);
    // Text typed without an input method: an insertion at the caret.
    void insertKeyText(const QString &text);
    static std::vector<TextEditingDelta> deltasForInputMethodEvent(const TextEditingValue &value,
                                                                   const QInputMethodEvent &event);

private:
    QString plainTextForPosition(const DocumentPosition &position) const;
    TextEditingValue editingValueForSelection() const;
    std::optional<QRectF> caretRectInView() const;
    void pushEditingState();
    void reportCaretGeometry();
    void applyWholeValue(const TextEditingValue &value);
    void applyDelta(const TextEditingDelta &delta);
    // The deltas as one update.
    void applyDeltas(const std::vector<TextEditingDelta> &deltas);
    void replaceCrossTargetSelection(const DocumentSelection &selection, const TextEditingValue &value);
    bool applyDetachedComposition(const TextEditingValue &value);
    // Returns the start, moved out of a surrogate pair.
    int deleteRange(int start, int end);
    void placeCaretAt(int offset);
    // False when a command that runs on typed text changed it (a Markdown shortcut, a pair).
    bool insertTextFromPlatform(const QString &text);
    bool selectionTargetsCalloutBody(const DocumentSelection &selection) const;
    bool insertTextIntoCalloutBody(const QString &text);
    void syncSelection(int baseOffset, int extentOffset);
    void syncComposition(const TextRange &range);
    void takeOver(int baseOffset, int extentOffset, const TextRange &composing, int shift);
    int rangeShiftForActiveComposition(const TextRange &range) const;
    // True when the platform's composition began in a document that has been replaced since
    // (another note loaded, a reload): what it reports now belongs to that document.
    bool compositionOfReplacedDocument() const;
    // A late commit of a replaced document's composition, over the composing letters where the
    // new text still holds them; false where they are gone.
    bool commitOverLeftComposingText(const QString &composed, const QString &commit);
    // The composing letters as they stand, for a commit that comes after a reload.
    void rememberComposingText();
    // The platform composes (the last report had composing text) or not.
    void notePlatformComposing(bool composing);

    ZorvRichTextController &_controller;
    std::shared_ptr<TextInputPlatform> _platform;
    Callbacks _callbacks;
    std::shared_ptr<TextInputConnection> _connection;
    TextEditingValue _value;
    // The document generation in which the platform's composition began; none while it composes nothing.
    std::optional<quint64> _compositionGeneration;
    // The last insertion ran a command that placed the caret itself: takeOver keeps it.
    bool _commandPlacedCaret = false;
    // The composing letters after the last input method event.
    QString _composingText;
};

} // namespace zorv::richtext

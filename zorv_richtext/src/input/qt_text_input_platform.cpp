/*
 * Passes an editor's text input requests on to Qt's input method. That object is shared by the
 * whole application and serves whichever object has focus, so the connection forwards a request
 * only while its own target is the focus object. The values handed to the setters are not passed
 * along: the calls merely tell Qt which properties to query again.
 */
#include "zorv_richtext/input/qt_text_input_platform.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace zorv::richtext {

namespace {

class QtTextInputConnection : public TextInputConnection {
public:
    explicit QtTextInputConnection(QPointer<QObject> target) : _target(std::move(target)) {}

    // The QPointer becomes null when the target is destroyed, so a connection may outlive its
    // view. Once closed, it never becomes current again.
    bool isCurrent() const override {
        return !_closed && _target && QGuiApplication::focusObject() == _target.data();
    }
    void show() override {
        if (isCurrent())
            QGuiApplication::inputMethod()->show();
    }
    // Qt's input method reads the field through the view's inputMethodQuery.
    void setEditingState(const TextEditingValue &) override {
        if (isCurrent())
            QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    void setEditableSizeAndTransform(const QSizeF &, const QTransform &) override {
        if (isCurrent())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    }
    void setCaretRect(const QRectF &) override {
        if (isCurrent())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    }
    void setComposingRect(const QRectF &) override {}
    void commitComposition() override {
        if (isCurrent())
            QGuiApplication::inputMethod()->commit();
    }
    void resetComposition() override {
        if (isCurrent())
            QGuiApplication::inputMethod()->reset();
    }
    // The reset has to come before the flag is set, because isCurrent is false afterwards. A
    // second call changes nothing.
    void close() override {
        if (isCurrent())
            QGuiApplication::inputMethod()->reset();
        _closed = true;
    }

private:
    QPointer<QObject> _target;
    bool _closed = false;
};

} // namespace

std::shared_ptr<TextInputConnection> QtTextInputPlatform::attach(EditorTextInputClient &,
                                                                 const TextInputConfiguration &) {
    // Each connection has its own closed flag, so closing an old one does not affect a newer one
    // on the same target.
    return std::make_shared<QtTextInputConnection>(_target);
}

} // namespace zorv::richtext

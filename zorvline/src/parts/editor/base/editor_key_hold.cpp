#include "parts/editor/base/editor_key_hold.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace zorv {

namespace {

bool keyHoldTakesText(const QWidget *widget) {
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

class EditorKeyHold : public QObject {
public:
    static EditorKeyHold *running;

    EditorKeyHold(QWidget *window, std::chrono::milliseconds limit) : _window(window), _before(QApplication::focusWidget()) {
        _limit.setSingleShot(true);
        QObject::connect(&_limit, &QTimer::timeout, this, [this] { finish(); });
        _limit.start(limit);
        qApp->installEventFilter(this);
    }
    ~EditorKeyHold() override {
        if (running == this)
            running = nullptr;
    }

    void extend(std::chrono::milliseconds limit) { _limit.start(limit); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (_done)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!_window || !widget || widget->window() != _window)
                return false;
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
                key->key() == Qt::Key_Escape) {
                finish();
                return false;
            }
            _held.emplace_back(static_cast<QKeyEvent *>(key->clone()));
            return true;
        }
        case QEvent::FocusIn: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (_window && widget && widget != _before && widget->window() == _window && keyHoldTakesText(widget)) {
                // Handed over once the focus change is done, so that the field is ready for keys.
                QTimer::singleShot(0, this, [this] { finish(); });
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            finish();
            return false;
        default:
            return false;
        }
    }

private:
    void finish() {
        if (_done)
            return;
        _done = true;
        _limit.stop();
        qApp->removeEventFilter(this);
        if (running == this)
            running = nullptr;
        QWidget *to = QApplication::focusWidget();
        QPointer<QWidget> target(to && _window && to->window() == _window ? to : nullptr);
        for (const std::unique_ptr<QKeyEvent> &key : _held) {
            if (!target)
                break;
            QCoreApplication::sendEvent(target, key.get());
        }
        _held.clear();
        deleteLater();
    }

    QPointer<QWidget> _window;
    QPointer<QWidget> _before;
    QTimer _limit;
    std::vector<std::unique_ptr<QKeyEvent>> _held;
    bool _done = false;
};

EditorKeyHold *EditorKeyHold::running = nullptr;

} // namespace

void holdKeysForNextEditor(QWidget *from, std::chrono::milliseconds limit) {
    QWidget *window = from ? from->window() : nullptr;
    if (!window)
        return;
    if (EditorKeyHold::running) {
        EditorKeyHold::running->extend(limit);
        return;
    }
    EditorKeyHold::running = new EditorKeyHold(window, limit);
}

bool keysHeldForNextEditor() { return EditorKeyHold::running != nullptr; }

} // namespace zorv

/*
 * Supplies the import and export screens with replaceable file pickers and toasts, readable error
 * and log text, the swap of a rebuilt dialog frame, and a controller lifetime that can outlast its
 * view. The pickers and the toast sink are function-local statics, so a replacement holds for the
 * whole process until it is put back. Controller deletion rests on a work counter and a released
 * flag: either the view's release or the end of the last Hold may come second, and the second one
 * schedules the deletion.
 */
#include "parts/import/widgets/import_kit.h"
#include "moc_import_kit.cpp"

#include "parts/nav/desktop_menu_bar.h"
#include "zorv_ui/file_dialogs.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>

#include <QTime>

namespace zorv {

QString importScreenErrorText(const std::exception &error) {
    // The dynamic type decides the prefix: ImportScreenError("x") reads "Exception: x", while a
    // plain std::runtime_error("x") reads "x".
    if (dynamic_cast<const ImportScreenError *>(&error))
        return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
    return QString::fromUtf8(error.what());
}

QString importScreenErrorText(std::exception_ptr error) {
    try {
        // An exception_ptr can be inspected only by throwing it again. The pointer must not be
        // null, as rethrowing a null one is undefined; a thrown value outside std::exception ends
        // in the fixed text below.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return importScreenErrorText(e);
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

QString importLogLine(const QString &message) {
    return u'[' + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + message;
}

namespace {

QWidget *importPickerParent(QWidget *context) { return context ? context->window() : nullptr; }

// "md" gives "*.md (*.md)"; the dialog matches files by the pattern in brackets. The extension
// comes without its dot.
QString importPickerFilter(const QString &extension) {
    return QStringLiteral("*.") + extension + QStringLiteral(" (*.") + extension + u')';
}

ImportPickers platformImportPickers() {
    ImportPickers p;
    p.pickFiles = [](QWidget *context, QString extension) {
        return ui::openFileNames(importPickerParent(context), QString(), importPickerFilter(extension));
    };
    p.pickFile = [](QWidget *context, QString extension) -> std::optional<QString> {
        const QString path = ui::openFileName(importPickerParent(context), QString(), importPickerFilter(extension));
        // A cancelled dialog answers an empty path, which callers get as nullopt.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    p.pickFolder = [](QWidget *context) -> std::optional<QString> {
        const QString path = ui::existingDirectory(importPickerParent(context));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    p.pickSaveFile = [](QWidget *context, QString title, QString fileName,
                        QString extension) -> std::optional<QString> {
        const QString path = ui::saveFileName(importPickerParent(context), title, fileName, importPickerFilter(extension));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    return p;
}

ImportToastSink &importToastSink() {
    static ImportToastSink sink;
    return sink;
}

} // namespace

ImportPickers &ImportPickers::instance() {
    static ImportPickers pickers = platformImportPickers();
    return pickers;
}

// Assigns into the existing object, so references taken from instance() stay valid and see the
// platform functions.
void ImportPickers::reset() { instance() = platformImportPickers(); }

void importToast(QWidget *context, const QString &text) {
    if (const ImportToastSink &sink = importToastSink())
        sink(context, text);
    else
        showShellToast(context, text);
}

ImportToastSink setImportToastSink(ImportToastSink sink) { return std::exchange(importToastSink(), std::move(sink)); }

namespace {

// The controls of a frame like this one, in the order they were made.
QList<QWidget *> importFramePeers(QWidget *frame, const QWidget *like) {
    // The exact class and the object name must both match; a subclass has another meta-object and
    // is not a peer. Frames built the same way list their peers in the same order, which makes an
    // index comparable between the old and the new one.
    QList<QWidget *> out;
    for (QWidget *w : frame->findChildren<QWidget *>())
        if (w->metaObject() == like->metaObject() && w->objectName() == like->objectName())
            out.append(w);
    return out;
}

} // namespace

void importReplaceFrame(QWidget *view, DesktopDialogFrame *&shown, DesktopDialogFrame *next) {
    // Where the keyboard is, to put it on the same control of the new frame (a toggle makes the
    // frame again): the control with the same key, else the one of its kind in the same place.
    QPointer<QWidget> focused = QApplication::focusWidget();
    QString key;
    qsizetype place = -1;
    // Key and place are read before the old frame is hidden, because hiding makes Qt move the
    // focus elsewhere.
    if (shown && focused && shown->isAncestorOf(focused)) {
        key = focused->property("importFocusKey").toString();
        place = importFramePeers(shown, focused).indexOf(focused.data());
    } else {
        // Focus outside the old frame is not ours to move; the null leads to the early return once
        // the frames are swapped.
        focused = nullptr;
    }
    const QMetaObject *kind = focused ? focused->metaObject() : nullptr;
    const QString name = focused ? focused->objectName() : QString();
    if (shown) {
        shown->hide();
        // Deleted later, not at once: the rebuild may have been started by a control of this frame
        // whose handler is still running.
        shown->deleteLater();
    }
    shown = next;
    view->layout()->addWidget(next);
    if (!kind)
        return;
    // Shown at once because the layout would show the new child only on a later event, and focus
    // and scrolling need it visible now.
    if (view->isVisible())
        next->show();
    QWidget *target = nullptr;
    qsizetype seen = 0;
    for (QWidget *w : next->findChildren<QWidget *>()) {
        if (!key.isEmpty()) {
            if (w->property("importFocusKey").toString() == key) {
                target = w;
                break;
            }
            continue;
        }
        // The count rises only on a match of class and name, so place 2 picks the third such
        // control.
        if (w->metaObject() == kind && w->objectName() == name && seen++ == place) {
            target = w;
            break;
        }
    }
    if (!target || !target->isEnabled() || !(target->focusPolicy() & Qt::TabFocus))
        return;
    target->setFocus(Qt::OtherFocusReason);
    // Goes outwards through the nested scroll areas, so the control is brought into view in each
    // one.
    for (QWidget *p = target->parentWidget(); p && p != next; p = p->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(p))
            scroll->ensureWidgetVisible(target, 8, 8);
}

// The controller must not be null here; only the destructor allows for one that has gone.
ImportWorkController::Hold::Hold(ImportWorkController *controller) : _controller(controller) { ++_controller->_work; }

ImportWorkController::Hold::~Hold() {
    if (!_controller)
        return;
    // With two holds and a released view, the first end leaves a count of 1 and the second
    // deletes. Without the release, reaching zero leaves the controller to its view.
    if (--_controller->_work == 0 && _controller->_released)
        _controller->deleteLater();
}

void ImportWorkController::onDispose() {
    ui::MvcContextController::onDispose();
    releaseFromView();
}

void ImportWorkController::releaseFromView() {
    if (_released)
        return;
    _released = true;
    // Without this the parent would delete the controller along with its children while work still
    // uses it.
    setParent(nullptr);
    if (_work == 0)
        deleteLater();
}

} // namespace zorv

#pragma once
// What the import and export screens share besides their widgets: the file pickers
// (tests put functions in their place), the toast, the text of an error, the time
// prefix of a log line, and the lifetime of a controller whose work may outlast its
// dialog (the work keeps it until it ends).
#include "kit/desktop/desktop_dialog.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv {

// An error these screens raise with a message; its text reads "Exception: " + message.
class ImportScreenError : public std::runtime_error {
public:
    explicit ImportScreenError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The text of an error: "Exception: " + message for ImportScreenError, else the error's own text.
QString importScreenErrorText(std::exception_ptr error);
QString importScreenErrorText(const std::exception &error);

// "[HH:mm:ss] " + message, the local time of day.
QString importLogLine(const QString &message);

struct ImportPickers {
    // Several files of the extension (none on cancel).
    std::function<QStringList(QWidget *context, QString extension)> pickFiles;
    // One file of the extension; none on cancel.
    std::function<std::optional<QString>(QWidget *context, QString extension)> pickFile;
    // A folder; none on cancel.
    std::function<std::optional<QString>(QWidget *context)> pickFolder;
    // Where to save: title, suggested file name and extension; none on cancel.
    std::function<std::optional<QString>(QWidget *context, QString title, QString fileName, QString extension)> pickSaveFile;

    // The platform's dialogs (QFileDialog) unless a test replaced one.
    static ImportPickers &instance();
    // Puts the platform's dialogs back.
    static void reset();
};

// The shell's toast near the bottom of the window; tests may put a recorder in its place.
void importToast(QWidget *context, const QString &text);
using ImportToastSink = std::function<void(QWidget *context, const QString &text)>;
// Answers the sink that was set before; an empty sink gives the shell's toast again.
ImportToastSink setImportToastSink(ImportToastSink sink);

// Shows the dialog of a new View over a new Controller; completes when it has closed. (The
// builder is a named local: a temporary inside the awaited call is destroyed twice.)
template <typename View, typename Controller>
QCoro::Task<> importShowDialog(QWidget *context, bool barrierDismissible = true) {
    std::function<QWidget *()> builder = [] { return static_cast<QWidget *>(new View(new Controller)); };
    co_await showDesktopDialog(context, builder, barrierDismissible);
}

// Puts a dialog's rebuilt frame in its view's layout in place of the one shown.
void importReplaceFrame(QWidget *view, DesktopDialogFrame *&shown, DesktopDialogFrame *next);

// A controller whose asynchronous work may still run after its view is gone: the view
// hands it over with releaseFromView(), and it is deleted once no work holds it.
class ImportWorkController : public ui::MvcContextController {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;

    // Held for the life of one piece of work (a coroutine keeps one in a named local).
    class Hold {
    public:
        explicit Hold(ImportWorkController *controller);
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

    private:
        QPointer<ImportWorkController> _controller;
    };

    // The view no longer holds the controller: deleted now when no work runs, else when the last ends.
    void releaseFromView();
    // The view went: the controller is released (see above).
    void onDispose() override;
    bool isReleased() const { return _released; }
    int workCount() const { return _work; }
    // The view is still there (and so is the context's page).
    bool isShown() const { return isActive && !_released && context; }

private:
    int _work = 0;
    bool _released = false;
};

} // namespace zorv

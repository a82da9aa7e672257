/*
 * Connects the chat's file cards to the desktop through three replaceable function objects, for
 * the save dialog, the opener and the toast, and builds the "save a copy" flow on top of them.
 * saveCopy() asks for a target, copyFile() does the disk work on a worker thread, and the outcome
 * returns as a toast if the context widget still exists. A separate check tells whether opening a
 * file would run it, so a caller can show its folder instead.
 */
#include "features/ai/ui/chat_message_bubble/file_card_desktop.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/on_worker.h"
#include "zorv_ui/file_dialogs.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <stdexcept>

namespace zorv {

std::function<QString(QWidget *, const QString &, const QString &)> FileCardDesktop::saveFileDialog =
    [](QWidget *context, const QString &title, const QString &suggestedName) {
        return ui::saveFileName(context ? context->window() : nullptr, title, suggestedName);
    };

std::function<bool(const QUrl &)> FileCardDesktop::openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

std::function<void(QWidget *, const QString &)> FileCardDesktop::toast = [](QWidget *context, const QString &text) {
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    // Without an overlay to show it on, the text goes to the debug log and no label is built.
    if (!overlay) {
        AILogger::debug(QStringLiteral("toast: ") + text);
        return;
    }
    const CardColors c = CardColors::of(currentDesktopTheme());
    QLabel *bubble = card_parts::label(text, {13, 400, c.background});
    bubble->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 8px 14px;")
                              .arg(CardColors::css(c.background), CardColors::css(CardColors::at(c.text, 0.9))));
    bubble->adjustSize();
    overlay->showToast(bubble, std::chrono::seconds(3));
};

void FileCardDesktop::showToast(QWidget *context, const QString &text) {
    // The hook can be set to an empty function, which turns toasts off; calling an empty
    // std::function would throw.
    if (toast)
        toast(context, text);
}

QCoro::Task<> FileCardDesktop::copyFile(QString source, QString target) {
    std::function<QString()> copy = [source, target]() -> QString {
        // This test must come before the removal below: when source and target are the same path,
        // removing the target would delete the only copy. Nothing needs copying then, so it counts
        // as success.
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            return {};
        // QFile::copy refuses to overwrite an existing file, so an old target has to go first.
        QFile::remove(target);
        QFile file(source);
        if (!file.copy(target))
            return file.errorString();
        return {};
    };
    // The worker hands back the reason as text, empty on success, and the exception is raised only
    // here, on the awaiting side.
    const QString error = co_await onWorker(std::move(copy));
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

QCoro::Task<> FileCardDesktop::saveCopy(QPointer<QWidget> context, QString source, QString title, QString suggestedName,
                                         QString savedPrefix) {
    if (!QFileInfo(source).isFile()) {
        showToast(context, QStringLiteral("源文件不存在"));
        co_return;
    }
    const QString target = saveFileDialog(context, title, suggestedName);
    // The dialog can stay open for long and the widget may be destroyed meanwhile, so the QPointer
    // is tested along with the cancelled (empty) path.
    if (!context || target.isEmpty())
        co_return;
    QString failure;
    try {
        co_await copyFile(source, target);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!context)
        co_return;
    showToast(context, failure.isEmpty() ? savedPrefix + target : QStringLiteral("保存失败: ") + failure);
}

// Runs three tests from cheap to costly: the suffix, the execute permission, then the first bytes
// of the content. One hit is enough.
bool FileCardDesktop::runsWhenOpened(const QString &path) {
    static const QStringList runnable = {"desktop", "sh",  "bash", "zsh", "fish", "csh",  "ksh", "py",       "pyw",
                                         "pl",      "rb",  "php",  "js",  "mjs",  "jar",  "exe", "msi",      "bat",
                                         "cmd",     "com", "ps1",  "vbs", "run",  "bin",  "out", "appimage", "command",
                                         "deb",     "rpm", "flatpakref", "elf", "so", "lua", "tcl", "awk"};
    const QFileInfo info(path);
    // suffix() is the part after the last dot, so "setup.tar.SH" is compared as "sh".
    if (runnable.contains(info.suffix().toLower()))
        return true;
    if (info.isExecutable())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape. A file shorter than four bytes can still match "#!" but not the ELF mark.
    return head.startsWith("#!") || head == QByteArray("\x7f" "ELF", 4);
}

} // namespace zorv

#pragma once
// What the chat's file, audio and video cards hand to the desktop: the save dialog, opening
// a file or folder with the desktop's handler, toasts and file copies. Tests replace the
// dialog and the opener, so nothing opens on the machine that runs them.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include <QWidget>

namespace zorv {

struct FileCardDesktop {
    // The chosen path; empty when cancelled.
    static std::function<QString(QWidget *context, const QString &title, const QString &suggestedName)> saveFileDialog;
    // True when the desktop took the address.
    static std::function<bool(const QUrl &url)> openUrl;
    static std::function<void(QWidget *context, const QString &text)> toast;

    static void showToast(QWidget *context, const QString &text);
    // Copies on a worker, replacing a file at the target; throws with the reason.
    static QCoro::Task<> copyFile(QString source, QString target);
    // "Save to this computer": the save dialog, then a copy and the toast `savedPrefix` + path;
    // "源文件不存在" without a source, "保存失败: " + reason. Toasts only while the context lives.
    static QCoro::Task<> saveCopy(QPointer<QWidget> context, QString source, QString title, QString suggestedName,
                                  QString savedPrefix);
    // A launcher, an executable or a script: the desktop's handler would run it, so such a
    // file is shown in its folder instead.
    static bool runsWhenOpened(const QString &path);
};

} // namespace zorv

#pragma once
// The files a desktop conversation holds until its next send: adding one
// (checked, hashed on a worker, strictly one add after another per
// conversation), removing one, clearing them, and the size text of the list.
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace zorv {

class ChatViewControllerBase;

struct PendingFiles {
    static constexpr qint64 kMaxFileSize = 524288000; // 500 MiB
    static constexpr int kMaxFiles = 10;

    // "1023 B", "1.5 KB", "1.0 MB", "2.0 GB".
    static QString sizeText(qint64 bytes);

    // Checks and appends the file, or reports why not (a log line and a toast); notifies the
    // chat's listeners after appending. Adds to one chat run one after another.
    static QCoro::Task<> addPendingFile(ChatViewControllerBase &chat, QString filePath);
    static void removePendingFile(ChatViewControllerBase &chat, const QString &fileId);
    static void clearPendingFiles(ChatViewControllerBase &chat);

    // The toast of a refused or failed add; the chat's context toast by default.
    using Toast = std::function<void(ChatViewControllerBase &chat, const QString &text)>;
    static Toast &toast();
};

} // namespace zorv

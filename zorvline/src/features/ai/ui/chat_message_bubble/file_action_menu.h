#pragma once
// The action menu of a chat file: what can be done with a downloaded file of a kind.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

enum class FileAction { read, saveToNote, saveToLocal, openWithSystem, openDirectory, copyPath, share };

struct FileActionConfig {
    QString icon; // Lucide name
    QString label;
    int group = 1;
};

struct FileActionMenu {
    static FileActionConfig configOf(FileAction action);
    // In menu order, for a kind name ("image", "markdown", "other", ...).
    static QList<FileAction> _getAvailableActions(const QString &kind);
    // Opens the menu; the chosen action, none when dismissed.
    static QCoro::Task<std::optional<FileAction>> show(QWidget *context, QString kind);
};

} // namespace zorv

#pragma once
// Writing the loaded conversation of the desktop chat to a Markdown file the
// user picks: user, assistant and system texts, tool calls and results,
// errors and permission requests, each under a heading with its time.
#include "features/ai/service/entity/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

class ChatViewControllerBase;

struct SessionExport {
    // "2025-03-07 09:05:01" in local time (the year unpadded).
    static QString formatTime(const Moment &time);
    // The whole document; every line ends with a line feed.
    static QString buildMarkdown(const std::optional<QString> &employeeName, const QList<ChatMessage> &messages);
    // The name with <>:"/\|?* and blanks made "_", then "_", the milliseconds and ".md".
    static QString suggestedFileName(const std::optional<QString> &employeeName, qint64 nowMs);

    // The save dialog: title, suggested name; answers the chosen path or an empty text.
    using SavePathPicker = std::function<QString(QWidget *context, const QString &suggestedName)>;
    static SavePathPicker &savePathPicker();
    // Toasts of the export ("导出成功: …", "导出失败: …", "没有可导出的内容").
    using Toast = std::function<void(QWidget *context, const QString &text)>;
    static Toast &toast();

    // Exports the chat's messages; reports its own outcome and never throws.
    static QCoro::Task<> exportCurrentSession(ChatViewControllerBase &chat, QWidget *context);
    static QCoro::Task<> exportMessages(std::optional<QString> employeeName, QList<ChatMessage> messages, QWidget *context);
};

} // namespace zorv

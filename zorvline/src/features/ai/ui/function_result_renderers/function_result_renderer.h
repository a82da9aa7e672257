#pragma once
// The card of one function result: the frame every renderer builds in (container,
// header, open button, copyable row), the reading of the result message and the
// moves to notes, tasks and documents. Values are read leniently: a value of another
// kind than the function writes counts as absent.
#include "features/ai/service/entity/chat_message.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class FunctionResultRenderer {
public:
    virtual ~FunctionResultRenderer() = default;

    virtual QWidget *build(QWidget *context, const ChatMessage &message) = 0;
    virtual QString getTitle(bool success) const = 0;
    virtual QString getIcon(bool success) const = 0;

    // The frame: error-tinted when failed.
    QWidget *buildContainer(QWidget *child, bool failed) const;
    // Icon and title, or the error text in place of the failure title.
    QWidget *buildHeader(const std::optional<QString> &errorText, bool success) const;
    static std::optional<Json> parseResult(const ChatMessage &message);
    static std::optional<QString> parseError(const ChatMessage &message);
    // "isError" is the boolean true.
    static bool isFailed(const ChatMessage &message);
    static QWidget *buildOpenButton(const QString &label, std::function<void()> onTap);
    // Icon, label, the value (two lines at most) and a copy button that copies the value.
    static QWidget *_buildCopyableRow(const QString &icon, const QString &label, const QString &value);
    static void openNote(QWidget *context, const QString &noteId);
    static void openTask(QWidget *context, const QString &taskId, std::optional<QString> taskItemId = std::nullopt);
    static void openDocument(QWidget *context, const QString &groupId, std::optional<QString> nodeId = std::nullopt);
    static void openRepository(QWidget *context, const QString &repositoryId);

    // Short notifications ("已复制"); tests record them.
    static std::function<void(QWidget *context, const QString &text)> toast;
    static void copyText(QWidget *context, const QString &text, const QString &toastText);

    // Lenient readers of a result map.
    static std::optional<QString> text(const std::optional<Json> &result, const char *key);
    // The text form of a text, number or boolean.
    static std::optional<QString> shown(const std::optional<Json> &result, const char *key);
    static std::optional<qint64> number(const std::optional<Json> &result, const char *key);
    static bool isTrue(const std::optional<Json> &result, const char *key);
    // The list under the key, empty when it is no list.
    static Json list(const std::optional<Json> &result, const char *key);
    static bool has(const std::optional<Json> &result, const char *key);
};

} // namespace zorv

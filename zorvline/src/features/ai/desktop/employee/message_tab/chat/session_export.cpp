/*
 * Turns a list of chat messages into one Markdown text and writes it to a path picked in a save
 * dialog. exportCurrentSession takes the employee's name and the messages from the chat and hands
 * them to exportMessages, which builds the whole text before the dialog opens and then writes it
 * through a QSaveFile. The dialog and the toasts are reached through function objects kept in
 * statics, so replacing one changes all later exports. A cancelled dialog ends the export
 * silently; the other outcomes end in a toast.
 */
#include "features/ai/desktop/employee/message_tab/chat/session_export.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace zorv {

namespace {

QString exportQuoted(const QString &text) { return QStringLiteral("`") + text + QStringLiteral("`"); }

// A text verbatim; any other value as its JSON with an indent of two.
QString exportValueText(const Json &value) {
    // A string is taken raw because dump would add quotes and escapes: the value "a" prints as a,
    // while the number 3 or a nested object goes through dump.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(2));
}

// `map` must be an object, since the iterator's key() is only valid there; the callers check
// is_object first. {"path":"a.txt","n":3} gives the lines "- `path`: a.txt" and "- `n`: 3".
void exportEntryLines(QString &out, const Json &map) {
    for (auto it = map.begin(); it != map.end(); ++it)
        out += QStringLiteral("- `") + QString::fromStdString(it.key()) + QStringLiteral("`: ") + exportValueText(it.value()) +
               QLatin1Char('\n');
}

// Only a boolean true counts as an error. Missing metadata, a missing key or a value of another
// type, such as the string "true", reads as success, and the type check keeps get<bool> from
// throwing.
bool exportIsError(const ChatMessage &m) {
    if (!m.metadata || !m.metadata->is_object())
        return false;
    const auto it = m.metadata->find("isError");
    return it != m.metadata->end() && it->is_boolean() && it->get<bool>();
}

bool exportHasKey(const ChatMessage &m, const char *key) {
    return m.metadata && m.metadata->is_object() && m.metadata->contains(key);
}

// Call this only after exportHasKey has answered true for the same key: it dereferences the
// metadata and indexes a const value, which does not tolerate a missing key.
QString exportMetadataValue(const ChatMessage &m, const char *key) { return exportValueText((*m.metadata)[key]); }

} // namespace

QString SessionExport::formatTime(const Moment &time) {
    // The conversion comes first, so that the day and hour below are both read in local time.
    const Moment t = time.toLocal();
    // Pads to two digits with zeros: 9 becomes "09", 12 stays "12".
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(t.year()) + QLatin1Char('-') + two(t.month()) + QLatin1Char('-') + two(t.day()) +
           QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

QString SessionExport::buildMarkdown(const std::optional<QString> &employeeName, const QList<ChatMessage> &messages) {
    QString out = QStringLiteral("# ") + employeeName.value_or(QStringLiteral("对话")) + QStringLiteral("\n\n");
    for (const ChatMessage &m : messages) {
        const QString t = formatTime(m.createdAt);
        // Only the call and result branches use this name; a permission request takes its function
        // name from the metadata instead.
        const QString name = m.functionName.value_or(QStringLiteral("unknown"));
        switch (m.type) {
        case ChatMessageType::text: {
            // Any role other than user and assistant is printed as the system.
            const QString who = m.role == ChatMessageRole::user        ? QStringLiteral("用户")
                                : m.role == ChatMessageRole::assistant ? QStringLiteral("助手")
                                                                       : QStringLiteral("系统");
            out += QStringLiteral("## ") + who + QStringLiteral("  ") + t + QStringLiteral("\n\n") + m.content + QStringLiteral("\n\n");
            break;
        }
        case ChatMessageType::functionCall: {
            out += QStringLiteral("### 🔧 工具调用  ") + t + QStringLiteral("\n\n**函数名**: ") + exportQuoted(name) + QStringLiteral("\n\n");
            const QString args = m.functionArguments.value_or(QString());
            if (!args.isEmpty()) {
                out += QStringLiteral("**参数**:\n\n");
                // Text that does not parse becomes a null value, which is no object, so it takes
                // the fenced branch unchanged. `{"a":1}` is listed as "- `a`: 1", while `[1,2]` is
                // also fenced as it stands.
                const Json parsed = tryParseOutsideJson(args.toUtf8()).value_or(Json());
                if (parsed.is_object())
                    exportEntryLines(out, parsed);
                else
                    out += QStringLiteral("```json\n") + args + QStringLiteral("\n```\n");
                out += QLatin1Char('\n');
            }
            out += QStringLiteral("---\n\n");
            break;
        }
        case ChatMessageType::functionResult: {
            const bool failed = exportIsError(m);
            out += QStringLiteral("### ") + (failed ? QStringLiteral("❌ 工具执行失败") : QStringLiteral("✅ 工具执行结果")) +
                   QStringLiteral("  ") + t + QStringLiteral("\n\n**函数名**: ") + exportQuoted(name) + QStringLiteral("\n\n");
            // The message is printed only for a failed result; an "errorMessage" beside a
            // successful one is left out.
            if (failed && exportHasKey(m, "errorMessage"))
                out += QStringLiteral("**错误信息**: ") + exportMetadataValue(m, "errorMessage") + QStringLiteral("\n\n");
            const QString result = m.functionResult.value_or(QString());
            if (!result.isEmpty())
                out += QStringLiteral("**结果**:\n\n```\n") + result + QStringLiteral("\n```\n\n");
            out += QStringLiteral("---\n\n");
            break;
        }
        case ChatMessageType::error:
            out += QStringLiteral("### ⚠️ 错误  ") + t + QStringLiteral("\n\n") + m.content + QStringLiteral("\n\n---\n\n");
            break;
        case ChatMessageType::permissionRequest: {
            out += QStringLiteral("### 🔐 权限请求  ") + t + QStringLiteral("\n\n");
            if (m.metadata && m.metadata->is_object()) {
                if (exportHasKey(m, "functionName"))
                    out += QStringLiteral("**函数名**: ") + exportQuoted(exportMetadataValue(m, "functionName")) + QStringLiteral("\n\n");
                if (exportHasKey(m, "permissionPattern"))
                    out += QStringLiteral("**权限规则**: ") + exportMetadataValue(m, "permissionPattern") + QStringLiteral("\n\n");
                if (exportHasKey(m, "permissionType"))
                    out += QStringLiteral("**权限类型**: ") + exportMetadataValue(m, "permissionType") + QStringLiteral("\n\n");
                // Unlike the values above, which print in any JSON type, the arguments must be an
                // object because exportEntryLines walks their keys.
                if (exportHasKey(m, "args") && (*m.metadata)["args"].is_object()) {
                    out += QStringLiteral("**参数**:\n\n");
                    exportEntryLines(out, (*m.metadata)["args"]);
                    out += QLatin1Char('\n');
                }
            }
            if (!m.content.isEmpty())
                out += QStringLiteral("**描述**: ") + m.content + QStringLiteral("\n\n");
            out += QStringLiteral("---\n\n");
            break;
        }
        // These types add nothing to the document. They are listed instead of using a default
        // branch, so a compiler that warns about unhandled enum values can point here when a type
        // is added.
        case ChatMessageType::file:
        case ChatMessageType::confirmRequest:
        case ChatMessageType::specSummary:
        case ChatMessageType::todoSummary:
        case ChatMessageType::groupCreated:
            break;
        }
    }
    return out;
}

// The time is a parameter, so the result depends on the arguments alone: "A/B c" with 1700 gives
// "A_B_c_1700.md".
QString SessionExport::suggestedFileName(const std::optional<QString> &employeeName, qint64 nowMs) {
    QString name = employeeName.value_or(QStringLiteral("对话"));
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        name.replace(c, QLatin1Char('_'));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name + QLatin1Char('_') + QString::number(nowMs) + QStringLiteral(".md");
}

// Returns a reference to the one shared picker, so assigning through it replaces the dialog. A
// replacement must keep the rule that an empty text means cancelled.
SessionExport::SavePathPicker &SessionExport::savePathPicker() {
    static SavePathPicker picker = [](QWidget *context, const QString &suggestedName) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(context ? context->window() : nullptr, QStringLiteral("导出会话"),
                                            QDir(folder).filePath(suggestedName), QStringLiteral("Markdown (*.md)"));
    };
    return picker;
}

SessionExport::Toast &SessionExport::toast() {
    static Toast show = [](QWidget *context, const QString &text) { showShellToast(context, text); };
    return show;
}

// The name and the list are handed over by value, so the running export owns its data and later
// changes in the chat do not reach it. Without an employee the title and file name fall back to
// "对话".
QCoro::Task<> SessionExport::exportCurrentSession(ChatViewControllerBase &chat, QWidget *context) {
    const auto &employee = chat.employee();
    auto exporting = exportMessages(employee ? std::optional<QString>(employee->name) : std::nullopt, chat.messages(), context);
    co_await std::move(exporting);
}

QCoro::Task<> SessionExport::exportMessages(std::optional<QString> employeeName, QList<ChatMessage> messages,
                                            QWidget *context) {
    // The save dialog runs its own event loop, in which the context widget can be destroyed. The
    // guard then passes null to the toast instead of a dangling pointer.
    QPointer<QWidget> guarded(context);
    if (messages.isEmpty()) {
        toast()(guarded, QStringLiteral("没有可导出的内容"));
        co_return;
    }
    try {
        const QString document = buildMarkdown(employeeName, messages);
        const QString path =
            savePathPicker()(guarded, suggestedFileName(employeeName, QDateTime::currentMSecsSinceEpoch()));
        // An empty path means the dialog was cancelled: nothing is written, logged or shown.
        if (path.isEmpty())
            co_return;
        // QSaveFile writes to a temporary file and replaces the target only in commit. A throw
        // before that leaves an existing file at the path as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = document.toUtf8();
        // A short write counts as a failure and skips the commit, so a cut document never replaces
        // the target.
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        toast()(guarded, QStringLiteral("导出成功: ") + path);
        Json extra = Json::object();
        extra["path"] = path;
        AILogger::info(QStringLiteral("导出会话成功"), extra);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AILogger::error(QStringLiteral("导出会话失败"), error);
        toast()(guarded, QStringLiteral("导出失败: ") + AILogger::errorText(error));
    }
}

} // namespace zorv

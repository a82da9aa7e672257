/*
 * Turns a turn's tool calls into one sentence. The calls are sorted into succeeded, failed and
 * pending; a pending one decides the text alone, otherwise the mix of successes and failures picks
 * the wording. Names of succeeded calls are shortened by a helper that drops repeats.
 */
#include "features/ai/ui/tool_calls_panel/tool_calls_summary.h"

namespace zorv {

// A third distinct name is collected only to choose the "等" form and is never printed: a, a, b, c
// gives "a、b等".
QString ToolCallsSummary::namesText(const QList<const ToolCallEntry *> &entries) {
    QStringList names;
    for (const ToolCallEntry *entry : entries) {
        const QString name = entry->displayName();
        if (!names.contains(name))
            names.append(name);
        if (names.size() == 3)
            break;
    }
    switch (names.size()) {
    case 0:
        return QString();
    case 1:
        return names[0];
    case 2:
        return names[0] + QStringLiteral("和") + names[1];
    default:
        return names[0] + QStringLiteral("、") + names[1] + QStringLiteral("等");
    }
}

QString ToolCallsSummary::generate(const QList<ToolCallEntry> &entries) {
    if (entries.isEmpty())
        return QStringLiteral("处理完成");
    QList<const ToolCallEntry *> succeeded, failed;
    bool pending = false;
    for (const ToolCallEntry &entry : entries) {
        if (entry.isPending())
            pending = true;
        else if (entry.isSuccess())
            succeeded.append(&entry);
        else
            failed.append(&entry);
    }
    // The count covers the finished calls too: two done and one pending reads "正在执行 3 个操作...".
    if (pending)
        return entries.size() == 1 ? QStringLiteral("正在执行操作...")
                                   : QStringLiteral("正在执行 %1 个操作...").arg(entries.size());
    const QString names = namesText(succeeded);
    if (failed.isEmpty()) {
        if (succeeded.size() == 1)
            return QStringLiteral("已完成操作：") + succeeded.front()->displayName();
        // The names are also empty when every succeeded call has an empty display name; the count
        // then stands in.
        return names.isEmpty() ? QStringLiteral("已完成 %1 个操作").arg(succeeded.size())
                               : QStringLiteral("已完成 ") + names;
    }
    if (!succeeded.isEmpty()) {
        if (names.isEmpty())
            return QStringLiteral("已完成 %1 个操作，%2 个操作失败").arg(succeeded.size()).arg(failed.size());
        return QStringLiteral("已完成 ") + names + QStringLiteral("，%1 个操作失败").arg(failed.size());
    }
    // Here nothing succeeded and nothing is pending, so the failed list has at least one entry and
    // front() is valid.
    if (failed.size() > 1)
        return QStringLiteral("操作失败：%1 个操作未成功").arg(failed.size());
    const std::optional<QString> error = failed.front()->errorMessage();
    return QStringLiteral("操作失败：") + (error && !error->isEmpty() ? *error : failed.front()->displayName());
}

} // namespace zorv

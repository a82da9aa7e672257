#include "features/ai/service/entity/tool_call_entry.h"

#include <QHash>
#include <QRegularExpression>

namespace zorv {

namespace {

const QHash<QString, QString> &displayNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("mcp__zorvline__create_note"), QStringLiteral("创建笔记")},
        {QStringLiteral("mcp__zorvline__search_notes"), QStringLiteral("搜索笔记")},
        {QStringLiteral("mcp__zorvline__update_note"), QStringLiteral("更新笔记")},
        {QStringLiteral("mcp__zorvline__delete_note"), QStringLiteral("删除笔记")},
        {QStringLiteral("mcp__zorvline__open_note"), QStringLiteral("打开笔记")},
        {QStringLiteral("mcp__zorvline__create_task"), QStringLiteral("创建任务")},
        {QStringLiteral("mcp__zorvline__search_tasks"), QStringLiteral("搜索任务")},
        {QStringLiteral("mcp__zorvline__update_task"), QStringLiteral("更新任务")},
        {QStringLiteral("mcp__zorvline__delete_task"), QStringLiteral("删除任务")},
        {QStringLiteral("mcp__zorvline__get_task"), QStringLiteral("获取任务")},
        {QStringLiteral("mcp__zorvline__create_task_item"), QStringLiteral("创建任务项")},
        {QStringLiteral("mcp__zorvline__update_task_item"), QStringLiteral("更新任务项")},
        {QStringLiteral("mcp__zorvline__delete_task_item"), QStringLiteral("删除任务项")},
        {QStringLiteral("mcp__zorvline__complete_task_item"), QStringLiteral("完成任务项")},
        {QStringLiteral("mcp__zorvline__create_document"), QStringLiteral("创建文档")},
        {QStringLiteral("mcp__zorvline__open_document"), QStringLiteral("打开文档")},
        {QStringLiteral("mcp__zorvline__search_task_items"), QStringLiteral("搜索任务项")},
        {QStringLiteral("mcp__zorvline__query_task_tree"), QStringLiteral("查询任务树")},
        {QStringLiteral("mcp__zorvline__query_task_note"), QStringLiteral("查询任务笔记")},
        {QStringLiteral("mcp__zorvline__create_task_note"), QStringLiteral("创建任务笔记")},
        {QStringLiteral("mcp__zorvline__get_task_actual_time"), QStringLiteral("获取任务耗时")},
        {QStringLiteral("mcp__zorvline__get_task_statistics"), QStringLiteral("获取任务统计")},
        {QStringLiteral("mcp__web_reader__webReader"), QStringLiteral("读取网页内容")},
        {QStringLiteral("Read"), QStringLiteral("读取文件")},
        {QStringLiteral("Grep"), QStringLiteral("搜索内容")},
        {QStringLiteral("Glob"), QStringLiteral("查找文件")},
        {QStringLiteral("Bash"), QStringLiteral("执行命令")},
        {QStringLiteral("Write"), QStringLiteral("写入文件")},
        {QStringLiteral("Edit"), QStringLiteral("编辑文件")},
    };
    return names;
}

// How a succeeded call of one tool summarises: a title with a prefix, a count with an
// item word, or a fixed text; the fallback text follows a failed extraction.
struct SummaryRule {
    enum Kind { title, count, fixed } kind;
    QString word; // the title prefix or the count's item word
    QString text; // the fixed text or the fallback
};

const QHash<QString, SummaryRule> &summaryRules() {
    using K = SummaryRule::Kind;
    static const QHash<QString, SummaryRule> rules{
        {QStringLiteral("mcp__zorvline__create_note"), {K::title, QStringLiteral("创建笔记"), QStringLiteral("笔记已创建")}},
        {QStringLiteral("mcp__zorvline__search_notes"), {K::count, QStringLiteral("条笔记"), QStringLiteral("搜索完成")}},
        {QStringLiteral("mcp__zorvline__update_note"), {K::fixed, {}, QStringLiteral("笔记已更新")}},
        {QStringLiteral("mcp__zorvline__delete_note"), {K::fixed, {}, QStringLiteral("笔记已删除")}},
        {QStringLiteral("mcp__zorvline__open_note"), {K::title, QStringLiteral("打开笔记"), QStringLiteral("笔记已打开")}},
        {QStringLiteral("mcp__zorvline__create_task"), {K::title, QStringLiteral("创建任务"), QStringLiteral("任务已创建")}},
        {QStringLiteral("mcp__zorvline__search_tasks"), {K::count, QStringLiteral("个任务"), QStringLiteral("搜索完成")}},
        {QStringLiteral("mcp__zorvline__update_task"), {K::fixed, {}, QStringLiteral("任务已更新")}},
        {QStringLiteral("mcp__zorvline__delete_task"), {K::fixed, {}, QStringLiteral("任务已删除")}},
        {QStringLiteral("mcp__zorvline__get_task"), {K::fixed, {}, QStringLiteral("任务信息已获取")}},
        {QStringLiteral("mcp__zorvline__create_task_item"), {K::title, QStringLiteral("创建任务项"), QStringLiteral("任务项已创建")}},
        {QStringLiteral("mcp__zorvline__update_task_item"), {K::fixed, {}, QStringLiteral("任务项已更新")}},
        {QStringLiteral("mcp__zorvline__delete_task_item"), {K::fixed, {}, QStringLiteral("任务项已删除")}},
        {QStringLiteral("mcp__zorvline__complete_task_item"), {K::title, QStringLiteral("完成任务项"), QStringLiteral("任务项已完成")}},
        {QStringLiteral("mcp__zorvline__search_task_items"), {K::count, QStringLiteral("个任务项"), QStringLiteral("搜索完成")}},
        {QStringLiteral("mcp__zorvline__query_task_tree"), {K::fixed, {}, QStringLiteral("任务树已查询")}},
        {QStringLiteral("mcp__zorvline__query_task_note"), {K::fixed, {}, QStringLiteral("任务笔记已查询")}},
        {QStringLiteral("mcp__zorvline__create_task_note"), {K::fixed, {}, QStringLiteral("任务笔记已创建")}},
        {QStringLiteral("mcp__zorvline__get_task_actual_time"), {K::fixed, {}, QStringLiteral("任务耗时已获取")}},
        {QStringLiteral("mcp__zorvline__get_task_statistics"), {K::fixed, {}, QStringLiteral("任务统计已获取")}},
        {QStringLiteral("mcp__zorvline__create_document"), {K::title, QStringLiteral("创建文档"), QStringLiteral("文档已创建")}},
        {QStringLiteral("mcp__zorvline__open_document"), {K::title, QStringLiteral("打开文档"), QStringLiteral("文档已打开")}},
        {QStringLiteral("mcp__web_reader__webReader"), {K::fixed, {}, QStringLiteral("网页内容已读取")}},
        {QStringLiteral("Read"), {K::fixed, {}, QStringLiteral("文件已读取")}},
        {QStringLiteral("Grep"), {K::count, QStringLiteral("个匹配"), QStringLiteral("搜索完成")}},
        {QStringLiteral("Glob"), {K::count, QStringLiteral("个文件"), QStringLiteral("文件查找完成")}},
    };
    return rules;
}

std::optional<QString> firstCapture(const QString &text, const QRegularExpression &re) {
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

} // namespace

ToolCallEntry::ToolCallEntry(ChatMessage callMessage, std::optional<ChatMessage> resultMessage,
                             PermissionStatus permissionStatus)
    : _callMessage(std::move(callMessage)), _resultMessage(std::move(resultMessage)),
      _permissionStatus(permissionStatus) {}

bool ToolCallEntry::isPending() const {
    return !_resultMessage || _callMessage.processingStatus == MessageProcessingStatus::processing;
}

bool ToolCallEntry::isSuccess() const {
    if (isPending())
        return false;
    const auto &meta = _resultMessage->metadata;
    const bool isError = meta && meta->is_object() && meta->contains("isError") && (*meta)["isError"].is_boolean() &&
                         (*meta)["isError"].get<bool>();
    return !isError;
}

QString ToolCallEntry::displayName() const { return displayNameOf(_callMessage.functionName.value_or(QString())); }

QString ToolCallEntry::displayNameOf(const QString &functionName) {
    return displayNames().value(functionName, functionName);
}

std::optional<QString> ToolCallEntry::errorMessage() const {
    if (isSuccess() || !_resultMessage)
        return std::nullopt;
    return _resultMessage->metadataText("errorMessage");
}

QString ToolCallEntry::resultSummary() const {
    if (isPending())
        return QStringLiteral("正在") + displayName() + QStringLiteral("...");
    if (isSuccess())
        return successSummary();
    if (auto error = errorMessage())
        return *error;
    return displayName() + QStringLiteral("失败");
}

QString ToolCallEntry::successSummary() const {
    const QString name = _callMessage.functionName.value_or(QString());
    const QString text = _resultMessage ? _resultMessage->functionResult.value_or(QString()) : QString();
    if (name == QLatin1String("Bash"))
        return commandOutputSummary(text);
    const auto &rules = summaryRules();
    const auto it = rules.constFind(name);
    if (it == rules.constEnd()) {
        if (auto title = extractTitle(text, std::nullopt))
            return *title;
        if (auto count = extractCount(text))
            return *count;
        return displayName() + QStringLiteral("完成");
    }
    switch (it->kind) {
    case SummaryRule::title:
        return extractTitle(text, it->word).value_or(it->text);
    case SummaryRule::count:
        return extractCount(text, it->word).value_or(it->text);
    case SummaryRule::fixed:
        break;
    }
    return it->text;
}

std::optional<QString> ToolCallEntry::extractTitle(const QString &text, const std::optional<QString> &prefix) {
    static const QRegularExpression titleRe(QString::fromLatin1(R"re("title"\s*:\s*"([^"]+)")re"));
    static const QRegularExpression nameRe(QString::fromLatin1(R"re("name"\s*:\s*"([^"]+)")re"));
    std::optional<QString> value;
    if (text.contains(QLatin1String("\"title\"")))
        value = firstCapture(text, titleRe);
    if ((!value || value->isEmpty()) && text.contains(QLatin1String("\"name\"")))
        value = firstCapture(text, nameRe);
    if (!value || value->isEmpty())
        return std::nullopt;
    const QString shown = chatTextCut(*value, 20);
    return prefix ? *prefix + QStringLiteral("：") + shown : shown;
}

std::optional<QString> ToolCallEntry::extractCount(const QString &text, const QString &itemWord) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QString::fromLatin1(R"("count"\s*:\s*(\d+))")),
        QRegularExpression(QString::fromLatin1(R"("total"\s*:\s*(\d+))")),
        QRegularExpression(QString::fromLatin1(R"("length"\s*:\s*(\d+))")),
        QRegularExpression(QString::fromLatin1(R"("size"\s*:\s*(\d+))")),
    };
    for (const auto &re : patterns) {
        const auto number = firstCapture(text, re);
        if (!number)
            continue;
        bool ok = false;
        const qlonglong n = number->toLongLong(&ok);
        if (ok)
            return QStringLiteral("找到") + QString::number(n) + itemWord;
    }
    if (text.trimmed().startsWith(u'[')) {
        static const QRegularExpression arrayRe(QString::fromLatin1(R"(\[(.*)\])"));
        if (const auto inner = firstCapture(text, arrayRe)) {
            const qsizetype objects = inner->count(u'{');
            if (objects > 0)
                return QStringLiteral("找到") + QString::number(objects) + itemWord;
        }
    }
    return std::nullopt;
}

QString ToolCallEntry::commandOutputSummary(const QString &output) {
    if (output.isEmpty())
        return QStringLiteral("命令执行完成（无输出）");
    static const QRegularExpression escapes(QStringLiteral("\\x1B\\[[0-9;]*[mGKH]"));
    QString plain = output;
    plain.remove(escapes);
    for (const QString &line : plain.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        return QStringLiteral("命令：") + chatTextCut(trimmed, 30);
    }
    return QStringLiteral("命令已执行");
}

} // namespace zorv

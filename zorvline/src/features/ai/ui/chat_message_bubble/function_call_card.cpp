/*
 * Shows a function call of the conversation as a card while it runs, and its result as another
 * card. The call card builds a caption from the function name and, where the arguments allow it, a
 * line made by getFunctionCallDisplayText from the parsed JSON. The result card leaves its whole
 * content to a renderer picked by function name. Both keep their own message from construction on
 * and build their content from it again on a theme change, so build() must be repeatable.
 */
#include "features/ai/ui/chat_message_bubble/function_call_card.h"
#include "moc_function_call_card.cpp"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/function_result_renderers/function_result_renderer_factory.h"
#include "features/ai/ui/function_result_renderers/result_card_builder.h"
#include "zorvline_shared/outside_json.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

// Only a JSON string counts as an argument; a number, null or missing key gives nullopt. Callers
// rely on that to drop a detail rather than show a converted value. An empty string is passed on
// as a value.
std::optional<QString> callArgument(const Json &args, const char *key) {
    if (!args.contains(key) || !args[key].is_string())
        return std::nullopt;
    return args[key].get<QString>();
}

} // namespace

FunctionCallCard::FunctionCallCard(ChatMessage message, QWidget *parent) : QFrame(parent), _message(std::move(message)) {
    setObjectName(QStringLiteral("FunctionCallCard"));
    setProperty("messageId", _message.id);
    build();
    followThemeChanges(this, [this] { build(); });
}

QString FunctionCallCard::caption() const {
    return QStringLiteral("正在") +
           FunctionResultRendererFactory::getFunctionChineseName(_message.functionName.value_or(QStringLiteral("未知"))) +
           QStringLiteral("...");
}

// Absent arguments, malformed JSON and JSON that is not an object all end as nullopt. The catch
// takes every exception because build() calls this while laying out the card: bad arguments then
// cost the detail line, not the card.
std::optional<Json> FunctionCallCard::_parseFunctionArguments() const {
    if (!_message.functionArguments)
        return std::nullopt;
    try {
        const Json parsed = parseOutsideJson(*_message.functionArguments);
        if (parsed.is_object())
            return parsed;
    } catch (...) {
    }
    return std::nullopt;
}

// Nullopt means that build() shows the caption alone. Each listed function has a required
// argument, and without it the branch returns nullopt at once; only names not listed reach the
// general rule at the end.
std::optional<QString> FunctionCallCard::getFunctionCallDisplayText() const {
    if (!_message.functionName)
        return std::nullopt;
    const std::optional<Json> parsed = _parseFunctionArguments();
    if (!parsed)
        return std::nullopt;
    const Json &a = *parsed;
    const QString &name = *_message.functionName;
    const QString dq = QStringLiteral("\"");
    const auto one = [&](const char *key, const char *prefix) -> std::optional<QString> {
        const auto v = callArgument(a, key);
        if (!v)
            return std::nullopt;
        return QString::fromUtf8(prefix) + *v;
    };
    // A first argument with an optional second: "<prefix><first>" or "<prefix><first><mid><second><end>".
    const auto two = [&](const char *first, const char *second, const char *prefix, const char *mid,
                         const char *end) -> std::optional<QString> {
        const auto f = callArgument(a, first);
        if (!f)
            return std::nullopt;
        // Without the second argument mid and end are dropped together, so no empty brackets
        // remain: list_files with path src gives "列出: src", and with pattern *.h "列出: src (匹配:
        // *.h)".
        const auto s = callArgument(a, second);
        if (!s)
            return QString::fromUtf8(prefix) + *f;
        return QString::fromUtf8(prefix) + *f + QString::fromUtf8(mid) + *s + QString::fromUtf8(end);
    };
    // The type is checked before the value is read, so append given as the text "true" counts as
    // false. The mode only enters the texts of update_note and set_doc_node_content.
    const bool append = a.contains("append") && a["append"].is_boolean() && a["append"].get<bool>();
    const QString mode = append ? QStringLiteral(" (追加)") : QStringLiteral(" (替换)");
    if (name == u"read_file")
        return one("path", "读取: ");
    if (name == u"write_file")
        return one("path", "写入: ");
    if (name == u"list_files")
        return two("path", "pattern", "列出: ", " (匹配: ", ")");
    // The pattern is required; a path alone gives no line.
    if (name == u"grep") {
        const auto pattern = callArgument(a, "pattern");
        if (!pattern)
            return std::nullopt;
        if (const auto path = callArgument(a, "path"))
            return QStringLiteral("搜索内容 ") + dq + *pattern + dq + QStringLiteral(" 在 ") + *path;
        return QStringLiteral("关键字: ") + *pattern;
    }
    if (name == u"bash")
        return one("command", "执行: ");
    if (name == u"create_note")
        return one("title", "创建笔记: ");
    if (name == u"update_note") {
        const auto id = callArgument(a, "noteId");
        return id ? std::optional<QString>(QStringLiteral("更新笔记 ") + *id + mode) : std::nullopt;
    }
    if (name == u"search_notes") {
        const auto k = callArgument(a, "keyword");
        return k ? std::optional<QString>(QStringLiteral("搜索笔记: 关键字 ") + dq + *k + dq) : std::nullopt;
    }
    if (name == u"delete_note")
        return one("noteId", "删除笔记: ");
    if (name == u"create_task")
        return one("title", "创建任务: ");
    if (name == u"update_task")
        return one("taskId", "更新任务: ");
    if (name == u"search_tasks") {
        const auto k = callArgument(a, "keyword");
        return k ? std::optional<QString>(QStringLiteral("搜索任务: ") + dq + *k + dq) : std::nullopt;
    }
    if (name == u"delete_task")
        return one("taskId", "删除任务: ");
    if (name == u"create_task_item")
        return two("title", "taskId", "创建任务项: ", " (任务: ", ")");
    if (name == u"update_task_item")
        return one("taskItemId", "更新任务项: ");
    if (name == u"search_task_items") {
        const auto k = callArgument(a, "keyword");
        if (!k)
            return std::nullopt;
        if (const auto t = callArgument(a, "taskId"))
            return QStringLiteral("搜索任务项 (关键字: ") + dq + *k + dq + QStringLiteral(", 任务: ") + *t + u')';
        return QStringLiteral("搜索任务项: 关键字 ") + dq + *k + dq;
    }
    if (name == u"delete_task_item")
        return one("taskItemId", "删除任务项: ");
    if (name == u"create_doc_repository")
        return one("title", "创建文档仓库: ");
    if (name == u"create_doc_group")
        return two("title", "repositoryId", "创建分组: ", " (仓库: ", ")");
    if (name == u"create_doc_node")
        return two("title", "groupId", "创建文档: ", " (分组: ", ")");
    if (name == u"search_docs") {
        const auto k = callArgument(a, "keyword");
        return k ? std::optional<QString>(QStringLiteral("搜索文档: 关键字 ") + dq + *k + dq) : std::nullopt;
    }
    if (name == u"navigate_to")
        return one("page", "导航到: ");
    if (name == u"open_note")
        return one("noteId", "打开笔记: ");
    if (name == u"open_task")
        return one("taskId", "打开任务: ");
    if (name == u"get_doc_node_content")
        return one("nodeId", "获取文档内容: ");
    if (name == u"set_doc_node_content") {
        const auto id = callArgument(a, "nodeId");
        return id ? std::optional<QString>(QStringLiteral("更新文档内容: ") + *id + mode) : std::nullopt;
    }
    // For functions not listed, the first member in the object's iteration order stands for the
    // call. The empty check must come first, as begin() of an empty object has no value to look
    // at.
    if (a.empty() || !a.begin().value().is_string())
        return std::nullopt;
    const QString first = a.begin().value().get<QString>();
    if (first.isEmpty())
        return std::nullopt;
    // Cut at 30 UTF-16 units: a text of 31 is shown as its first 30 and three dots, one of exactly
    // 30 stays whole.
    return first.size() > 30 ? first.left(30) + QStringLiteral("...") : first;
}

void FunctionCallCard::build() {
    // The old content goes first, since Qt does not install a second layout on a widget that still
    // has one.
    clearCardContent(this);
    const CardColors c = CardColors::of(currentDesktopTheme());
    // The selector names the object set in the constructor, so the border and background stay off
    // nested frames such as holder.
    setStyleSheet(QStringLiteral("QFrame#FunctionCallCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(CardColors::css(CardColors::at(c.primaryContainer, 0.35)),
                           CardColors::css(CardColors::at(c.primary, 0.25))));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(icon(QStringLiteral("settings"), 18, c.primary));
    QLabel *title = label(caption(), {13, 700, c.primary, false, false, true});
    title->setObjectName(QStringLiteral("callCaption"));
    title->setProperty("fullText", caption());
    row->addWidget(title, 1);
    column->addLayout(row);
    if (const std::optional<QString> text = getFunctionCallDisplayText()) {
        column->addSpacing(6);
        QFrame *holder = box(CardColors::at(c.surfaceHighest, 0.8), std::nullopt, 4);
        auto *inner = new QVBoxLayout(holder);
        inner->setContentsMargins(8, 4, 8, 4);
        QLabel *line = clampedLabel(*text, monospaceFont(11), c.text, 2);
        line->setObjectName(QStringLiteral("callDisplayText"));
        inner->addWidget(line);
        column->addWidget(holder);
    }
}

FunctionResultCard::FunctionResultCard(ChatMessage message, QWidget *parent) : QWidget(parent), _message(std::move(message)) {
    setObjectName(QStringLiteral("FunctionResultCard"));
    setProperty("messageId", _message.id);
    build();
    followThemeChanges(this, [this] { build(); });
}

void FunctionResultCard::build() {
    clearCardContent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The renderer lives only until build() returns, while the widget it made stays in the layout.
    // That widget must therefore not refer back to its renderer.
    const std::unique_ptr<FunctionResultRenderer> renderer =
        FunctionResultRendererFactory::getRenderer(_message.functionName.value_or(QString()));
    layout->addWidget(renderer->build(this, _message));
}

} // namespace zorv

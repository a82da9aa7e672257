/*
 * Puts a question with at least two options to the user and waits for the chosen key, and, as a
 * second tool, returns a closing text. ConfirmTool::execute validates its input first, then awaits
 * the onConfirmRequest callback and translates the answered key back into the option's label.
 * Unusable values come back as error results, while a top-level argument of the wrong JSON kind
 * throws. EndTool::execute builds its text from the arguments alone.
 */
#include "zorvpilot/agent/tool/builtin/confirm_tool.h"

#include "../unique_milliseconds.h"
#include "zorvline_shared/error_report.h"

#include <QSet>

namespace zorv::pilot {
namespace {

// Shared by the schemas of both tools; a caller adds what goes beyond type and description, as
// ConfirmTool does with items.
Json confirmProperty(const char *type, const char *description) {
    Json property = Json::object();
    property["type"] = type;
    property["description"] = description;
    return property;
}

// A text argument: absent or null is empty, another kind a JSON type error.
QString confirmArgumentText(const Json &arguments, const char *key) {
    if (!arguments.is_object() || !arguments.contains(key) || arguments.at(key).is_null())
        return {};
    return QString::fromStdString(arguments.at(key).get<std::string>());
}

} // namespace

QString ConfirmTool::name() const { return QStringLiteral("confirm"); }

QString ConfirmTool::description() const {
    return QStringLiteral("向用户发送确认消息，等待用户选择后继续执行。\n\n当需要用户在多个选项中做出选择时使用此工具。\n"
                          "支持自定义标题、描述和多个选项。\n\n使用场景：\n- 让用户选择执行方案\n- 确认重要操作\n"
                          "- 在多个候选结果中让用户选择\n\n参数说明：\n- title: 确认标题（简短描述要确认的内容）\n"
                          "- message: 详细说明信息\n- options: 选项列表，每个选项包含 key（标识符）和 label（显示文本）\n"
                          "- defaultOption: 默认选项的 key（可选）");
}

Json ConfirmTool::inputJsonSchema() const {
    Json itemProperties = Json::object();
    itemProperties["key"] = confirmProperty("string", "选项标识符（如 \"plan_a\", \"plan_b\"）");
    itemProperties["label"] = confirmProperty("string", "选项显示文本（如 \"方案A：使用Docker部署\"）");
    itemProperties["description"] = confirmProperty("string", "选项详细描述（可选）");
    Json items = Json::object();
    items["type"] = "object";
    items["properties"] = itemProperties;
    items["required"] = Json::array({"key", "label"});
    Json options = confirmProperty("array", "选项列表（至少2个）");
    options["items"] = items;

    Json properties = Json::object();
    properties["title"] = confirmProperty("string", "确认标题（简短描述要确认的内容）");
    properties["message"] = confirmProperty("string", "详细说明信息");
    properties["options"] = options;
    properties["defaultOption"] = confirmProperty("string", "默认选项的 key（可选）");
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = Json::array({"title", "message", "options"});
    return schema;
}

QCoro::Task<tool::ToolResult> ConfirmTool::execute(Json arguments) {
    const QString title = confirmArgumentText(arguments, "title");
    const QString message = confirmArgumentText(arguments, "message");
    std::optional<QString> defaultOption;
    if (arguments.is_object() && arguments.contains("defaultOption") && !arguments.at("defaultOption").is_null())
        defaultOption = QString::fromStdString(arguments.at("defaultOption").get<std::string>());
    Json::array_t entries;
    // get_ref throws a type error when options is not an array. Absent or null leaves entries
    // empty, which the size check below turns into an error result.
    if (arguments.is_object() && arguments.contains("options") && !arguments.at("options").is_null())
        entries = arguments.at("options").get_ref<const Json::array_t &>();

    if (title.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("title 不能为空"));
    if (entries.size() < 2)
        co_return tool::ToolResult::error(QStringLiteral("options 至少需要2个选项"));
    QList<ConfirmOption> options;
    try {
        // One option rejected by fromMap with an exception ends the call, so the user is not shown
        // a partly read list.
        for (const Json &entry : entries)
            options.append(ConfirmOption::fromMap(entry));
    } catch (const std::exception &e) {
        co_return tool::ToolResult::error(QStringLiteral("options 格式错误: ") + QString::fromUtf8(e.what()));
    }
    // The set drops repeated keys, so the keys a, b, a give 2 against 3 options and the call is
    // refused. Keys must be unique because the answer is mapped back to its option by key alone.
    QSet<QString> keys;
    for (const auto &option : options)
        keys.insert(option.key);
    if (keys.size() != options.size())
        co_return tool::ToolResult::error(QStringLiteral("options 中的 key 不能重复"));
    // An empty string counts as given and must match a key; an absent or null defaultOption skips
    // this check.
    if (defaultOption && !keys.contains(*defaultOption))
        co_return tool::ToolResult::error(QStringLiteral("defaultOption \"") + *defaultOption +
                                          QStringLiteral("\" 不在 options 中"));
    // Tested after the arguments, so their errors are reported even when no callback is set.
    if (!onConfirmRequest)
        co_return tool::ToolResult::error(QStringLiteral("confirm 工具未初始化（回调未注入）"));

    AgentConfirmRequest request;
    const Moment now = Moment::now();
    request.requestId = QStringLiteral("confirm_") +
                        QString::number(nextUniqueMilliseconds(QStringLiteral("confirm_"), now.millisecondsSinceEpoch()));
    request.title = title;
    request.message = message;
    request.options = options;
    request.defaultOption = defaultOption;
    request.createTime = now;
    // Copied now because the request is moved into the callback below, while the result metadata
    // still needs its id.
    const QString requestId = request.requestId;

    QString answer;
    std::exception_ptr failure;
    try {
        // The local copy of the callable stays alive in this coroutine until the answer arrives,
        // even if onConfirmRequest is replaced in the meantime.
        const auto ask = onConfirmRequest;
        answer = co_await ask(std::move(request));
    } catch (...) {
        // Exceptions not derived from std::exception are caught as well; the pointer carries the
        // error out of the handler, where it is turned into text.
        failure = std::current_exception();
    }
    if (failure)
        co_return tool::ToolResult::error(QStringLiteral("等待用户确认时出错: ") + describeException(failure).text);

    for (const auto &option : options) {
        if (option.key != answer)
            continue;
        Json metadata = Json::object();
        metadata["selectedOption"] = answer;
        metadata["selectedLabel"] = option.label;
        metadata["requestId"] = requestId;
        co_return tool::ToolResult::success(QStringLiteral("用户选择了: ") + option.label + QStringLiteral(" (key: ") +
                                                option.key + QStringLiteral(")"),
                                            metadata);
    }
    // An answer that matches no key still counts as success, but this metadata has no
    // selectedLabel, so code reading it must not rely on that field.
    Json metadata = Json::object();
    metadata["selectedOption"] = answer;
    metadata["requestId"] = requestId;
    co_return tool::ToolResult::success(QStringLiteral("用户选择了未知选项: ") + answer, metadata);
}

QString EndTool::name() const { return QStringLiteral("end"); }

QString EndTool::description() const {
    return QStringLiteral("结束当前对话循环，并返回结果。\n\n在以下情况调用此工具：\n- 任务已完成，无需进一步操作。\n"
                          "- 如果已有执行结果，通过content输出。\n\n");
}

Json EndTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["reason"] = confirmProperty("string", "可选的结束原因说明（例如：\"任务完成\"、\"用户问题已回答\"）");
    properties["content"] = confirmProperty("string", "任务结果，例如方案，任务书，规格书，计划书，用户问题的答案等等");
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    // Nothing is required, since execute copes with either argument missing.
    schema["required"] = Json::array();
    return schema;
}

// The content wins over the reason, which appears only when content is absent, null or empty. With
// neither given, the text is just the fixed prefix.
QCoro::Task<tool::ToolResult> EndTool::execute(Json arguments) {
    QString content = confirmArgumentText(arguments, "content");
    const QString reason = confirmArgumentText(arguments, "reason");
    if (content.isEmpty())
        content = QStringLiteral("对话已结束: ") + reason;
    co_return tool::ToolResult::success(content);
}

} // namespace zorv::pilot

/*
 * Captures registered UI components as images for an MCP client, either sent back as PNG data or
 * written to files, and lists which components exist. Absolute target paths go through
 * screenshotToolPath, which compares their on-disk form with that of the application data
 * directory and throws when they lead outside. The batch tool checks names one by one, captures
 * the accepted ones together and merges both groups back into the order of the request. In the
 * capturing tools, exceptions end up as answers with the error flag.
 */
#include "features/mcp/service/tools/screenshot_tools.h"

#include "features/mcp/service/mcp_server.h"
#include "features/mcp/service/tools/mcp_tool_support.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace zorv {
namespace {

// The text is stored as UTF-8, so a reader of what() must decode it with fromUtf8, as
// screenshotBatchTool does.
std::runtime_error screenshotOutside(const QString &path) {
    return std::runtime_error(("截图路径不能离开应用数据目录: " + path).toStdString());
}

// The on-disk form of a path that may not exist yet: its deepest existing ancestor with
// links resolved, followed by the rest.
QString screenshotOnDisk(const QString &cleaned) {
    // Missing segments move from the end of existing to the front of rest. If only /data/app
    // exists, /data/app/a/b.png leaves rest as "/b.png", then "/a/b.png", and the result is the
    // resolved /data/app followed by "/a/b.png".
    QString existing = cleaned;
    QString rest;
    while (!QFileInfo::exists(existing)) {
        // QFileInfo::exists follows links and so reports a dangling one as missing. Without this
        // test the link would be treated as an ordinary name still to be created. The empty result
        // tells the caller that the path could not be resolved.
        if (QFileInfo(existing).isSymLink())
            return QString(); // a dangling link: where it leads is not known
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash <= 0)
            return cleaned;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

// Accepts "ai_team_main" but not "", "..", "a/b" or "a\b". A null character is refused because
// file calls that take C strings would end the name there.
bool screenshotSingleSegment(const QString &name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

QCoro::Task<McpCallResult> screenshotTool(Json arguments) {
    try {
        const QString component = mcpArgText(arguments, "component").value_or(QString());
        const std::optional<double> width = mcpArgNumber(arguments, "width");
        const std::optional<double> height = mcpArgNumber(arguments, "height");
        const double scale = mcpArgNumber(arguments, "scale").value_or(2.0);
        const std::optional<QString> saveTo = mcpArgText(arguments, "save_to");
        // Tested before any capture, so that an unknown name is answered with the list of names
        // that would work.
        if (!ScreenshotRegistry::hasComponent(component))
            co_return McpCallResult::text(QStringLiteral("组件未注册: ") + component + QStringLiteral("\n可用组件列表:\n") +
                                              ScreenshotRegistry::availableComponents().join(u'\n'),
                                          true);
        if (!saveTo) {
            auto capturing = ScreenshotService::captureToBase64(component, width, height, scale);
            const std::optional<QString> data = co_await std::move(capturing);
            if (!data)
                co_return McpCallResult::text(QStringLiteral("截图失败: 未能生成图片数据"), true);
            // Base64 is plain ASCII, so the conversion to Latin-1 loses nothing.
            co_return McpCallResult::image(data->toLatin1(), QStringLiteral("image/png"));
        }
        // Throws for an absolute path outside the data directory, before anything is captured or
        // written.
        const QString target = screenshotToolPath(*saveTo);
        auto saving = ScreenshotService::captureAndSave(component, target, width, height, scale);
        const std::optional<QString> path = co_await std::move(saving);
        if (!path)
            co_return McpCallResult::text(QStringLiteral("截图失败: 未能生成图片数据"), true);
        co_return McpCallResult::text(QStringLiteral("截图已保存到: ") + *path);
    } catch (...) {
        co_return mcpFailure(QStringLiteral("截图失败: "), std::current_exception());
    }
}

QCoro::Task<McpCallResult> screenshotListTool(Json) {
    const QStringList names = ScreenshotRegistry::availableComponents();
    // An empty registry is a normal answer, not an error. The return also protects names.first()
    // below, which needs at least one entry.
    if (names.isEmpty())
        co_return McpCallResult::text(QStringLiteral("当前没有注册任何可截图组件"));
    QStringList lines;
    // The line ends in its own line break and the join adds another, which leaves a blank line
    // before the list.
    lines << QStringLiteral("可截图组件列表 (共 %1 个):\n").arg(names.size());
    for (const Json &info : ScreenshotRegistry::componentInfo())
        lines << QStringLiteral("- ") + info.value("name", std::string()).c_str() + QStringLiteral(": ") +
                     QString::fromStdString(info.value("description", std::string()));
    lines << QStringLiteral("\n使用 screenshot 工具截取指定组件，例如:");
    lines << QStringLiteral("  {\"component\": \"") + names.first() + QStringLiteral("\"}");
    co_return McpCallResult::text(lines.join(u'\n'));
}

// A refused name fails only its own entry, while a refused output directory throws and ends the
// whole batch before any capture.
QCoro::Task<McpCallResult> screenshotBatchTool(Json arguments) {
    try {
        const QStringList components = mcpArgTextList(arguments, "components").value_or(QStringList());
        const QString outputDir = mcpArgText(arguments, "output_dir").value_or(QStringLiteral("screenshots"));
        const std::optional<double> width = mcpArgNumber(arguments, "width");
        const std::optional<double> height = mcpArgNumber(arguments, "height");
        const double scale = mcpArgNumber(arguments, "scale").value_or(2.0);
        const QString directory = screenshotToolPath(outputDir);
        // A name is one file name in the folder: it may not climb out or reach through a link.
        std::vector<Json> results(components.size());
        // The results vector has one null slot per requested name. Refused names fill theirs in
        // this loop; accepted ones are collected here and their slots stay null until the captures
        // are back.
        QStringList capturable;
        for (qsizetype i = 0; i < components.size(); ++i) {
            const QString &name = components[i];
            QString refusal;
            if (!screenshotSingleSegment(name))
                refusal = QStringLiteral("组件名称无效: ") + name;
            else if (directory.startsWith(u'/')) {
                // The directory has passed already, but name.png inside it may itself be a link
                // leading elsewhere, so the full path is checked too. The inner try keeps this
                // refusal from reaching the outer catch and ending the batch.
                try {
                    screenshotToolPath(directory + u'/' + name + QStringLiteral(".png"));
                } catch (const std::exception &e) {
                    refusal = QString::fromUtf8(e.what());
                }
            }
            if (refusal.isEmpty()) {
                capturable << name;
                continue;
            }
            Json item = Json::object();
            item["component"] = name;
            item["path"] = nullptr;
            item["success"] = false;
            item["error"] = refusal;
            results[size_t(i)] = std::move(item);
        }
        auto capturing = ScreenshotService::captureBatch(capturable, directory, width, height, scale);
        const Json captured = co_await std::move(capturing);
        // Fills the null slots in order, which relies on captureBatch answering in the order of
        // the names it was given. For a, ../b, c the middle slot already holds its refusal, so
        // captured[0] goes to the first slot and captured[1] to the third.
        size_t next = 0;
        for (Json &slot : results)
            if (slot.is_null() && next < captured.size())
                slot = captured[next++];
        int succeeded = 0;
        QStringList lines;
        for (const Json &r : results)
            succeeded += r.value("success", false) ? 1 : 0;
        lines << QStringLiteral("批量截图完成: %1 个组件, %2 成功, %3 失败\n")
                     .arg(results.size())
                     .arg(succeeded)
                     .arg(qsizetype(results.size()) - succeeded);
        for (const Json &r : results) {
            // Shows the path if there is one, otherwise the error text. A refused name thus reads
            // "[FAIL] ../b -> " followed by the reason.
            QString where = QStringLiteral("unknown");
            if (r.contains("path") && r["path"].is_string())
                where = r["path"].get<QString>();
            else if (r.contains("error") && r["error"].is_string())
                where = r["error"].get<QString>();
            lines << QStringLiteral("[") + (r.value("success", false) ? QStringLiteral("OK") : QStringLiteral("FAIL")) +
                         QStringLiteral("] ") + QString::fromStdString(r.value("component", std::string())) +
                         QStringLiteral(" -> ") + where;
        }
        co_return McpCallResult::text(lines.join(u'\n'));
    } catch (...) {
        co_return mcpFailure(QStringLiteral("批量截图失败: "), std::current_exception());
    }
}

} // namespace

QString screenshotToolPath(const QString &path) {
    if (!path.startsWith(u'/'))
        return path;
    const QString base = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // Folds "." and ".." first, so /data/app/../x is judged as /data/x.
    const QString cleaned = QDir::cleanPath(path);
    // The data directory may itself lie behind a link, so both sides are compared in resolved
    // form; with only one resolved, paths that belong inside would be refused. If the base cannot
    // be resolved, its plain form is used.
    QString onDiskBase = screenshotOnDisk(base);
    if (onDiskBase.isEmpty())
        onDiskBase = base;
    const QString onDisk = screenshotOnDisk(cleaned);
    // The added slash keeps a sibling such as /data/app-old from passing as /data/app. It also
    // means that the data directory itself is refused as a target; only paths below it pass.
    if (onDisk.isEmpty() || !onDisk.startsWith(onDiskBase + u'/'))
        throw screenshotOutside(path);
    // The cleaned path is returned, not the resolved one, which serves for the comparison only.
    return cleaned;
}

// The property names here must equal those the handlers read; a name changed on one side only
// would be taken as absent and its default used. The sizes and the scale are declared as numbers
// and read as doubles, so fractions are allowed.
void registerScreenshotTools(McpServer &server) {
    const QString n = QStringLiteral("number");
    server.registerTool(McpTool{
        QStringLiteral("screenshot"),
        QStringLiteral("截取指定 UI 组件的截图。返回 Base64 编码的 PNG 图片数据，或保存到指定路径。可用于生成文档截图、自动化测试等。"),
        mcpInputSchema(
            {{QStringLiteral("component"), QStringLiteral("string"),
              QStringLiteral("组件名称，如 ai_team_main, employee_list 等。使用 screenshot_list_components 查看所有可用组件。"), true},
             {QStringLiteral("width"), n, QStringLiteral("截图宽度（逻辑像素），默认使用组件注册时的默认值（通常为 390）")},
             {QStringLiteral("height"), n, QStringLiteral("截图高度（逻辑像素），默认使用组件注册时的默认值（通常为 844）")},
             {QStringLiteral("scale"), n, QStringLiteral("像素缩放比例，默认 2.0（Retina 效果）")},
             {QStringLiteral("save_to"), QStringLiteral("string"),
              QStringLiteral("保存路径（可选）。如果提供，截图将保存到该路径，同时返回 Base64 数据。支持绝对路径或相对路径（基于应用文档目录）。")}}),
        screenshotTool});
    // The schema has no properties, and the handler ignores whatever arguments it is sent.
    server.registerTool(McpTool{QStringLiteral("screenshot_list_components"),
                                QStringLiteral("列出所有可截图的 UI 组件名称及其描述信息。"), mcpInputSchema({}),
                                screenshotListTool});
    server.registerTool(McpTool{
        QStringLiteral("screenshot_batch"), QStringLiteral("批量截取多个 UI 组件的截图并保存到指定目录。"),
        mcpInputSchema({{QStringLiteral("components"), QStringLiteral("array"), QStringLiteral("组件名称列表"), true},
                        {QStringLiteral("output_dir"), QStringLiteral("string"),
                         QStringLiteral("输出目录路径（相对于应用文档目录或绝对路径），默认为 screenshots")},
                        {QStringLiteral("width"), n, QStringLiteral("统一截图宽度（逻辑像素）")},
                        {QStringLiteral("height"), n, QStringLiteral("统一截图高度（逻辑像素）")},
                        {QStringLiteral("scale"), n, QStringLiteral("像素缩放比例，默认 2.0")}}),
        screenshotBatchTool});
}

} // namespace zorv

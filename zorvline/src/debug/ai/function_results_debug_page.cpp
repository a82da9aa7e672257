/*
 * Lays out function-call and function-result cards in a six-column grid, from tables of sample
 * data chosen by section. A table row gives a function name, its result JSON and an error text;
 * from these come two messages, one success and one failure, each shown in a card under a caption.
 * Samples that are long or repetitive are put together in code when the row is turned into a
 * message. The grid is thrown away and built anew whenever the theme changes, since the captions
 * and the ground take their colours at build time.
 */
#include "debug/ai/function_results_debug_page.h"
#include "moc_function_results_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/function_call_card.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

using namespace card_parts;

namespace {

// The pointers refer to string literals, so copies of a row stay valid after the list is gone. A
// null data means that debugSuccessData() makes the whole result itself.
struct DebugResult {
    const char *function;
    const char *data;  // the success's result JSON
    const char *error; // the failure's text
};

QString debugLongOutput() {
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines.append(QStringLiteral("[%1/300] 编译 src/模块_%1/文件.cpp ... 完成").arg(i));
    return lines.join(u'\n');
}

// Put into results by debugSuccessData(), as the raw string literals in the tables cannot refer to
// it.
const QString kLongPath = QStringLiteral("/home/用户/文档/项目/zorvline-演示/src/service/ai_functions/fs/非常长的文件名_说明.md");

// A section other than "notes" or "docs" falls through to the file and system functions at the
// end. The samples mix full entries with ones that lack an id, a description or a title, so that
// the cards meet those cases too.
QList<DebugResult> debugResults(const QString &section) {
    if (section == u"notes")
        return {
            {"create_note", R"({"noteId":"3f1c2a9e-7b44-4c1d-9a55-2b8e6d0f1a77","title":"周报：第 51 周 📝"})", "content 参数不能为空"},
            {"search_notes", R"({"count":3,"notes":[{"noteId":"n-1","title":"会议纪要（产品评审）","preview":"讨论了…"},{"noteId":"n-2","title":"读书笔记：三体"},{"title":"无 ID 的笔记"}]})", "搜索失败: 数据库已关闭"},
            {"update_note", R"({"noteId":"n-9","title":"更新后的标题很长很长很长很长很长很长很长很长很长很长很长很长很长","appended":true})", "不支持修改此类型的笔记"},
            {"delete_note", R"({"noteId":"n-3"})", "执行函数失败: 缺少参数 noteId"},
            {"current_note", R"({"noteId":"n-4","noteType":"rich","title":"当前笔记 · 设计文档","content":"# 标题","tags":["设计","AI","2025"]})", "当前没有打开的笔记"},
            {"open_note", R"({"noteId":"n-5","message":"已打开笔记"})", "笔记ID不能为空"},
            {"create_task", R"({"taskId":"t-1","title":"完成发布清单","status":"pending"})", "title 参数不能为空"},
            {"search_tasks", R"({"count":2,"tasks":[{"taskId":"t-1","name":"写测试","description":"覆盖边界情况","status":"completed","priority":"high"},{"taskId":"t-2","name":"修复崩溃","description":"","status":"pending","priority":"low"}]})", "搜索任务失败: 超时"},
            {"delete_task", R"({"taskId":"t-3"})", "权限被用户拒绝"},
            {"current_task", R"({"taskId":"t-4","title":"季度规划","description":"整理明年第一季度的目标、里程碑与负责人，并在周五前发给团队。","status":"in_progress","priority":"high"})", "当前没有打开的任务"},
            {"current_task_item", R"({"taskItemId":"i-1","taskId":"t-4","title":"确定里程碑"})", "当前没有选中的任务项"},
            {"update_task", R"({"taskId":"t-4","title":"季度规划（已更新）","status":"completed"})", "任务不存在"},
            {"open_task", R"({"taskId":"t-4","message":"已打开任务"})", "任务ID不能为空"},
            {"create_task_item", R"({"taskItemId":"i-2","title":"联系设计师","taskId":"t-4"})", "父任务项不存在"},
            {"search_task_items", R"({"count":2,"taskItems":[{"taskItemId":"i-1","title":"已完成的一项","completed":true},{"taskItemId":"i-3","title":"未完成的一项","completed":"true"}]})", "搜索任务项失败: 超时"},
            {"update_task_item", R"({"taskItemId":"i-1","taskId":"t-4","title":"改名后的任务项","completed":true})", "更新任务项失败: 任务项不存在"},
            {"delete_task_item", R"({"taskItemId":"i-1"})", "taskItemId 参数不能为空"},
            {"query_task_tree", R"({"task":{"taskId":"t-4","title":"季度规划"},"taskTree":[],"totalItems":5})", "查询任务树失败: 任务不存在"},
        };
    // An empty object stands as the result of search_doc_nodes, so its success card has no fields
    // to draw on.
    if (section == u"docs")
        return {
            {"create_doc_repository", R"({"repositoryId":"r-1","title":"产品文档库"})", "title 参数不能为空"},
            {"search_doc_repositories", R"({"count":2,"repositories":[{"repositoryId":"r-1","title":"产品文档库","description":"所有产品相关的说明与规范，按模块分组，定期整理。","tags":["产品"]},{"title":"无 ID 仓库"}]})", "搜索文档仓库失败: 参数 limit 应为整数"},
            {"delete_doc_repository", R"({"repositoryId":"r-2"})", "文档仓库不存在"},
            {"create_doc_group", R"({"groupId":"g-1","title":"入门指南","repositoryId":"r-1"})", "文档仓库不存在"},
            {"search_doc_groups", R"({"count":1,"groups":[{"groupId":"g-1","title":"入门指南","repositoryId":"r-1","description":"新用户的第一站"}]})", "搜索文档分组失败: 超时"},
            {"delete_doc_group", R"({"groupId":"g-2"})", "文档分组不存在"},
            {"create_doc_node", R"({"nodeId":"d-1","title":"安装步骤","groupId":"g-1","parentNodeId":null})", "文档分组不存在"},
            {"search_doc_nodes", R"({})", "未知函数: search_doc_nodes"},
            {"delete_doc_node", R"({"nodeId":"d-1","deletedCount":4})", "文档节点不存在"},
            {"search_docs", R"({"count":2,"docs":[{"documentId":"c-1","groupId":"g-1","title":"安装步骤","preview":"下载安装包，双击运行，按提示完成安装……"},{"documentId":"c-2","title":"无分组文档","preview":"没有分组的文档没有打开按钮"}]})", "执行函数失败: 参数 limit 应为整数"},
            {"get_doc_tree", R"({"groupId":"g-1","tree":[],"totalNodes":12})", "获取文档树失败: 超时"},
            {"get_doc_node_content", R"({"nodeId":"d-1","content":"……","length":0,"truncated":false})", "文档内容不存在"},
            {"set_doc_node_content", R"({"nodeId":"d-1","length":120,"appended":true})", "文档节点不存在"},
            {"update_doc_node", R"({"nodeId":"d-1","title":"安装步骤（新版）","appended":false})", "content 参数不能为空"},
            {"current_doc_repository", R"({"repositoryId":"r-1","title":"产品文档库"})", "当前没有打开的文档仓库"},
            {"current_doc_group", R"({"groupId":"g-1","title":"入门指南"})", "当前没有打开的文档分组"},
            {"current_doc_node", R"({"nodeId":"d-1","groupId":"","title":"安装步骤"})", "当前没有打开的文档节点"},
            {"current_doc_node_content", R"({"nodeId":"d-1","content":"…","length":2048,"truncated":true})", "文档节点ID不存在"},
            {"search_doc_node_content", R"({"keyword":"安装","count":7,"results":[{"preview":"第一步：安装依赖"},{"preview":"第二步：安装主程序，然后重启电脑以完成配置，这一行很长很长很长很长很长很长很长很长"},{},{"preview":"c"},{"preview":"d"},{"preview":"e"},{"preview":"f"}]})", "keyword 参数不能为空"},
            {"open_doc", R"({"docId":"d-1","docGroupId":"g-1","message":"已打开文档"})", "文档ID不能为空"},
        };
    // The rows with nullptr, and those for grep and list_files, depend on a branch of the same
    // name in debugSuccessData(); renaming a function here means renaming it there.
    return {
        {"bash", nullptr, "权限已被拒绝"},
        {"grep", R"({"pattern":"TODO","count":7,"matches":[{"file":"src/a.cpp","line":3,"content":"// TODO a"},{"file":"src/b.cpp","line":10,"content":"x"},{"file":"src/中文/c.cpp","line":22},{"file":"d","line":1},{"file":"e","line":2},{"file":"f","line":3},{"file":"g","line":4}]})", "搜索失败: No such file or directory"},
        {"read_file", nullptr, "文件过大: 4294967296"},
        {"write_file", R"({"path":"/home/用户/笔记/今天.md","size":12})", "写入文件失败: Permission denied"},
        {"list_files", R"({"path":"/home/用户/项目","count":25,"directories":5,"files":20,"items":[]})", "目录不存在: /home/用户/不存在"},
        {"delete_file", nullptr, "权限被用户拒绝"},
        {"file_exists", R"({"path":"/home/用户/项目","exists":true,"type":"directory"})", "路径已变化: /home/用户/link"},
        {"get_file_info", nullptr, "文件不存在: /tmp/x"},
        {"navigate_to", R"({"action":"navigated","page":"设置","message":"已导航到 设置"})", "未知的页面: 首页"},
        {"current_page", R"({"route":"/doc/group/g-1?tab=outline","name":"文档分组 · 入门指南","params":{}})", "无法获取当前页面信息"},
        {"get_project_skills", R"({"skills":[{"title":"代码审查"},{"title":"写周报"},{},{"title":"MCP: 文件系统"},{"title":"检索"},{"title":"第六个"},{"title":"第七个"},{"title":"第八个"}],"count":8})", "未指定项目，请先选择一个项目"},
        {"get_project_skill_detail", R"({"title":"MCP: 文件系统","description":"通过 MCP 访问本机的指定目录，读取与写入文件，支持搜索。配置中的密钥已隐藏。","type":"mcp"})", "技能不存在: s-9"},
    };
}

// The presence of error decides between failure and success, not its text: an empty string would
// still count as a failure. On failure data is ignored.
ChatMessage debugResultMessage(const char *function, const QString &data, const std::optional<QString> &error) {
    ChatMessage m;
    // Both messages of a function need ids of their own, such as "debug-grep" and
    // "debug-grep-failed".
    m.id = QStringLiteral("debug-") + QString::fromUtf8(function) + (error ? QStringLiteral("-failed") : QString());
    m.role = ChatMessageRole::user;
    m.type = ChatMessageType::functionResult;
    m.functionName = QString::fromUtf8(function);
    // A failed call carries the JSON text null as its result, and the reason goes into the
    // metadata below.
    m.functionResult = error ? QStringLiteral("null") : data;
    Json meta = Json::object();
    meta["isError"] = error.has_value();
    // The key is there in both cases, with a JSON null on success.
    meta["errorMessage"] = error ? Json(*error) : Json();
    m.metadata = meta;
    return m;
}

// Completes or replaces a row's data for the success card. Functions without a branch here pass
// their JSON on unchanged.
QString debugSuccessData(const DebugResult &r) {
    const QString function = QString::fromUtf8(r.function);
    if (function == u"read_file")
        return QString::fromStdString(Json{{"path", kLongPath}, {"content", "…"}, {"size", 2048}}.dump());
    if (function == u"delete_file")
        return QString::fromStdString(Json{{"path", kLongPath}}.dump());
    if (function == u"get_file_info")
        return QString::fromStdString(
            Json{{"path", kLongPath}, {"type", "file"}, {"size", 10240}, {"modified", "2025-03-01T14:05:09.123"}}.dump());
    // Only the path is added to the row's JSON; its seven matches agree with the count of 7 given
    // there.
    if (function == u"grep") {
        Json data = Json::parse(r.data); // own data: the debug page's own sample
        data["path"] = kLongPath;
        return QString::fromStdString(data.dump());
    }
    if (function == u"list_files") {
        Json data = Json::parse(r.data); // own data: the debug page's own sample
        // Fills the empty items array of the row: numbers 0 to 4 are directories, 5 to 24 files.
        // That has to agree with the row's own figures of 5 directories, 20 files and 25 in all.
        for (int i = 0; i < 25; ++i)
            data["items"].push_back(Json{{"path", "/x"},
                                         {"type", i < 5 ? "directory" : "file"},
                                         {"name", (i < 5 ? QStringLiteral("文件夹_%1") : QStringLiteral("文件_%1.txt")).arg(i)}});
        return QString::fromStdString(data.dump());
    }
    // The command itself failed, with exit code 1 and text on stderr, yet the function call went
    // through. The message therefore has isError false, and the failure shows only inside the
    // result.
    if (function == u"bash")
        return QString::fromStdString(Json{{"command", "cd 项目 && cmake --build build -j 8 2>&1 | tee build.log && "
                                                       "ctest --output-on-failure -R 'Functions' && echo 完成 && "
                                                       "echo '这是一条很长的命令，用来展示命令被截断和“查看完整命令”的链接' && "
                                                       "du -sh build 输出/报告 && ls -la build/bin | head -n 20 && "
                                                       "git status --short -- src/service/ai_functions"},
                                           {"exitCode", 1},
                                           {"stdout", debugLongOutput()},
                                           {"stderr", "错误: 3 个测试失败\n详见 build.log"},
                                           {"success", false}}
                                          .dump());
    // A null data gives an empty string here, so a row with nullptr needs a branch above to show
    // anything.
    return QString::fromUtf8(r.data);
}

// Takes the content over: adding it to the layout makes it a child of the returned widget, which
// has no parent until the grid takes it.
QWidget *debugCell(QWidget *content, const QString &caption) {
    const CardColors c = CardColors::of(currentDesktopTheme());
    auto *wrap = new QWidget;
    auto *outer = new QVBoxLayout(wrap);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(3);
    outer->addWidget(label(caption, {11, 500, c.muted}));
    outer->addWidget(content);
    // Cells in a row are as high as the tallest; the stretch takes up the rest, so a short card
    // keeps its height.
    outer->addStretch();
    return wrap;
}

// Calls have the assistant's role, while their results above have the user's.
ChatMessage debugCallMessage(const char *function, const char *arguments) {
    ChatMessage m;
    m.id = QStringLiteral("call-") + QString::fromUtf8(function);
    m.role = ChatMessageRole::assistant;
    m.type = ChatMessageType::functionCall;
    // A null name or null arguments leave the field as the message had it, which is not the same
    // as setting an empty string. The id is then just "call-".
    if (function)
        m.functionName = QString::fromUtf8(function);
    if (arguments)
        m.functionArguments = QString::fromUtf8(arguments);
    return m;
}

} // namespace

void FunctionResultsDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    RouteTable::addExtraRoute(sectionRoute);
    // Without parameters the page keeps the current brightness and shows the "files" section.
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new FunctionResultsDebugPage(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new FunctionResultsDebugPage(state.pathParameters.value(QStringLiteral("brightness")));
    });
    // A section can only be given together with a brightness, as both are parts of the same path.
    Routes::setBuilder(sectionRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new FunctionResultsDebugPage(state.pathParameters.value(QStringLiteral("brightness")),
                                            state.pathParameters.value(QStringLiteral("section")));
    });
}

// The section is stored as given, with "files" for an empty one. An unknown name still gets the
// file results from debugResults(), but not the call cards, which rebuild() adds only for "files".
FunctionResultsDebugPage::FunctionResultsDebugPage(const QString &brightness, const QString &section, QWidget *parent)
    : QWidget(parent), _section(section.isEmpty() ? QStringLiteral("files") : section) {
    setObjectName(QStringLiteral("FunctionResultsDebugPage"));
    // Other values leave the theme alone. The override comes before rebuild(), which reads the
    // colours.
    if (brightness == u"dark" || brightness == u"light") {
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Connected only after the first build, so the override set above cannot cause a second one.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &FunctionResultsDebugPage::rebuild);
}

// Ends the override while the page is whole. The page is still connected to the theme's changed
// signal at this point, so a rebuild() set off by it finds every member alive.
FunctionResultsDebugPage::~FunctionResultsDebugPage() {
    _brightness.reset();
}

// Runs once from the constructor, where there is no old area to remove, and then on each theme
// change. The scroll position is lost, as the area is new each time.
void FunctionResultsDebugPage::rebuild() {
    if (_scroll) {
        // Detaching takes the old area out of the layout at once, so it does not share the page
        // with the new one. The deletion waits for the event loop, because this can run in the
        // middle of the theme's signal.
        _scroll->hide();
        _scroll->setParent(nullptr);
        _scroll->deleteLater();
    }
    const CardColors c = CardColors::of(currentDesktopTheme());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.background);
    setPalette(pal);
    auto *scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    // The content covers the scroll area's viewport, so it needs the same filled ground as the
    // page.
    content->setPalette(pal);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const int columns = 6;
    int cell = 0;
    // Cells run from left to right and wrap after six: cell 8 goes to row 1, column 2. A span has
    // to fit into what is left of the row, since nothing here moves it to the next one.
    const auto place = [&](QWidget *w, const QString &caption, int span = 1) {
        grid->addWidget(debugCell(w, caption), cell / columns, cell % columns, 1, span);
        cell += span;
    };
    // These six cards fill the first row exactly, so the results start at the left of the second.
    // Adding or removing one shifts the pairs below.
    if (_section == u"files") {
        place(new FunctionCallCard(debugCallMessage("read_file", R"({"path":"/home/用户/文档/很长的路径/报告_2025.md"})")),
              QStringLiteral("调用 · 读取"));
        place(new FunctionCallCard(debugCallMessage("grep", R"({"pattern":"TODO","path":"src"})")), QStringLiteral("调用 · 搜索"));
        place(new FunctionCallCard(debugCallMessage("update_note", R"({"noteId":"n-1"})")), QStringLiteral("调用 · 替换"));
        place(new FunctionCallCard(debugCallMessage("custom_tool", R"({"query":"一段超过三十个字符的查询文本，用来展示截断的效果和省略号"})")),
              QStringLiteral("调用 · 表外函数"));
        // No function name, and arguments that are not JSON: the card has to cope with both at
        // once.
        place(new FunctionCallCard(debugCallMessage(nullptr, "not json")), QStringLiteral("调用 · 无名、无参数"));
        place(new FunctionCallCard(debugCallMessage("bash", R"({"command":"npm run build && npm test -- --watch=false"})")),
              QStringLiteral("调用 · 命令"));
    }
    // Two cells a function, success then failure, make three functions a row; a pair is never
    // split between rows as long as the cells before it are even in number.
    for (const DebugResult &r : debugResults(_section)) {
        const QString function = QString::fromUtf8(r.function);
        place(new FunctionResultCard(debugResultMessage(r.function, debugSuccessData(r), std::nullopt)), function);
        place(new FunctionResultCard(debugResultMessage(r.function, QString(), QString::fromUtf8(r.error))),
              function + QStringLiteral(" · 失败"));
    }
    // Equal stretch shares the width evenly among the six columns.
    for (int col = 0; col < columns; ++col)
        grid->setColumnStretch(col, 1);
    // The stretch goes to a row below the last used one, to push the cards up. In "files" 6 calls
    // and 24 results make 30 cells in rows 0 to 4, and row 6 takes the spare height.
    grid->setRowStretch(cell / columns + 1, 1);
    // Set once the grid is full; the scroll area then owns the content and deletes it along with
    // itself.
    scroll->setWidget(content);
    layout()->addWidget(scroll);
}

} // namespace zorv

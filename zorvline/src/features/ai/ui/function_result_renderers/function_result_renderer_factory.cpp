/*
 * Maps a function name to the renderer for its results and to its Chinese display name. Both
 * lookups go through one static table, so a single row keeps the two in step. A row stores a
 * creator rather than a renderer, and each request runs that creator to get a new object owned by
 * the caller. Unknown names are no error: they fall through to a default in either lookup.
 */
#include "features/ai/ui/function_result_renderers/function_result_renderer_factory.h"

#include "features/ai/ui/function_result_renderers/result_renderers.h"
#include "zorvline_shared/log_util.h"

#include <functional>

namespace zorv {

namespace {

// The two texts are plain pointers that must stay valid as long as the table, which string
// literals do. They are decoded differently: name is compared as Latin-1 and should stay ASCII,
// while chineseName is read as UTF-8.
struct RendererRow {
    const char *name;
    const char *chineseName;
    std::function<std::unique_ptr<FunctionResultRenderer>()> make;
};

// Turns a renderer type into a creator function, so that types can be stored side by side in one
// table. T must derive from FunctionResultRenderer and be constructible without arguments,
// otherwise the row does not compile.
template <class T>
std::function<std::unique_ptr<FunctionResultRenderer>()> makes() {
    return [] { return std::make_unique<T>(); };
}

const std::vector<RendererRow> &rendererRows() {
    // Built on the first call and never changed afterwards, so pointers to its rows stay valid
    // until the program ends. To support another function, add its row here; without one it gets
    // the default renderer and its raw name as title text.
    static const std::vector<RendererRow> rows{
        {"create_note", "创建笔记", makes<CreateNoteRenderer>()},
        {"search_notes", "搜索笔记", makes<SearchNotesRenderer>()},
        {"update_note", "更新笔记", makes<UpdateNoteRenderer>()},
        {"delete_note", "删除笔记", makes<DeleteNoteRenderer>()},
        {"current_note", "获取当前笔记", makes<CurrentNoteRenderer>()},
        {"open_note", "打开笔记", makes<OpenNoteRenderer>()},
        {"create_task", "创建任务", makes<CreateTaskRenderer>()},
        {"search_tasks", "搜索任务", makes<SearchTasksRenderer>()},
        {"delete_task", "删除任务", makes<DeleteTaskRenderer>()},
        {"current_task", "获取当前任务", makes<CurrentTaskRenderer>()},
        {"current_task_item", "获取当前任务项", makes<CurrentTaskItemRenderer>()},
        {"update_task", "更新任务", makes<UpdateTaskRenderer>()},
        {"open_task", "打开任务", makes<OpenTaskRenderer>()},
        {"create_task_item", "创建任务项", makes<CreateTaskItemRenderer>()},
        {"search_task_items", "搜索任务项", makes<SearchTaskItemsRenderer>()},
        {"update_task_item", "更新任务项", makes<UpdateTaskItemRenderer>()},
        {"delete_task_item", "删除任务项", makes<DeleteTaskItemRenderer>()},
        {"query_task_tree", "查询任务树", makes<QueryTaskTreeRenderer>()},
        {"create_doc_repository", "创建文档仓库", makes<CreateDocRepositoryRenderer>()},
        {"search_doc_repositories", "搜索文档仓库", makes<SearchDocRepositoriesRenderer>()},
        {"delete_doc_repository", "删除文档仓库", makes<DeleteDocRepositoryRenderer>()},
        {"create_doc_group", "创建文档分组", makes<CreateDocGroupRenderer>()},
        {"search_doc_groups", "搜索文档分组", makes<SearchDocGroupsRenderer>()},
        {"delete_doc_group", "删除文档分组", makes<DeleteDocGroupRenderer>()},
        {"create_doc_node", "创建文档节点", makes<CreateDocNodeRenderer>()},
        {"search_doc_nodes", "搜索文档节点", makes<SearchDocNodesRenderer>()},
        {"delete_doc_node", "删除文档节点", makes<DeleteDocNodeRenderer>()},
        {"search_docs", "搜索文档", makes<SearchDocsRenderer>()},
        {"get_doc_tree", "获取文档树", makes<GetDocTreeRenderer>()},
        {"get_doc_node_content", "获取文档节点内容", makes<GetDocNodeContentRenderer>()},
        {"set_doc_node_content", "设置文档节点内容", makes<SetDocNodeContentRenderer>()},
        {"update_doc_node", "更新文档节点", makes<UpdateDocNodeRenderer>()},
        {"current_doc_repository", "获取当前文档仓库", makes<CurrentDocRepositoryRenderer>()},
        {"current_doc_group", "获取当前文档分组", makes<CurrentDocGroupRenderer>()},
        {"current_doc_node", "获取当前文档节点", makes<CurrentDocNodeRenderer>()},
        {"current_doc_node_content", "获取当前文档节点内容", makes<CurrentDocNodeContentRenderer>()},
        {"search_doc_node_content", "搜索文档节点内容", makes<SearchDocNodeContentRenderer>()},
        {"navigate_to", "导航到页面", makes<NavigateToRenderer>()},
        {"current_page", "获取当前页面", makes<CurrentPageRenderer>()},
        {"get_project_skills", "获取项目技能列表", makes<GetProjectSkillsRenderer>()},
        {"get_project_skill_detail", "获取项目技能详情", makes<GetProjectSkillDetailRenderer>()},
        {"read_file", "读取文件", makes<ReadFileRenderer>()},
        {"write_file", "写入文件", makes<WriteFileRenderer>()},
        {"list_files", "列出文件", makes<ListFilesRenderer>()},
        {"delete_file", "删除文件", makes<DeleteFileRenderer>()},
        {"file_exists", "检查文件是否存在", makes<FileExistsRenderer>()},
        {"get_file_info", "获取文件信息", makes<GetFileInfoRenderer>()},
        {"grep", "搜索文件内容", makes<GrepRenderer>()},
        {"bash", "执行命令", makes<BashRenderer>()},
    };
    return rows;
}

// A linear scan that is case-sensitive and stops at the first match: "grep" finds its row and
// "Grep" finds none. If a name were entered twice, the later row would never be reached.
const RendererRow *rendererRowOf(const QString &name) {
    for (const RendererRow &row : rendererRows())
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

} // namespace

std::unique_ptr<FunctionResultRenderer> FunctionResultRendererFactory::getRenderer(const QString &functionName) {
    LogUtil::print(QStringLiteral("【DEBUG】getRenderer - functionName: ") + functionName);
    // The creator runs on every call, so two messages with results of the same function get
    // separate renderers and share no state through them.
    if (const RendererRow *row = rendererRowOf(functionName))
        return row->make();
    return std::make_unique<DefaultFunctionResultRenderer>();
}

QString FunctionResultRendererFactory::getFunctionChineseName(const QString &functionName) {
    // For example "bash" gives "执行命令", while a name without a row, such as "foo", comes back as
    // "foo". Callers can therefore show the answer without testing it.
    if (const RendererRow *row = rendererRowOf(functionName))
        return QString::fromUtf8(row->chineseName);
    return functionName;
}

} // namespace zorv

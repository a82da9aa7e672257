/*
 * Declares one renderer class for each kind of function result, all on the same base: build()
 * makes the card, while getTitle() and getIcon() choose a text and an icon name by whether the
 * call succeeded. Most classes differ only in these strings, so a macro writes them from one row
 * each. The two classes at the end are written out because they declare helpers of their own. The
 * classes add no data members, so what a card shows comes in through the arguments of build().
 */
#pragma once
// The renderer of each function: its titles, icon and card (build).
#include "features/ai/ui/function_result_renderers/function_result_renderer.h"

namespace zorv {

// Writes a whole class from one row. The arguments are the class name, the title for success and
// for failure, then the icon for success and for failure; swapping two of them still compiles and
// shows the wrong text. For example, DefaultFunctionResultRenderer gives "circle-check" when `ok`
// is true and "triangle-alert" when it is false, while a row with one icon for both outcomes has
// to name it twice. The strings are plain literals read with fromUtf8(), so the Chinese titles
// need UTF-8 literals. The macro ends with the class's own semicolon, so a row has none. It is
// undefined at the end of the header, so new rows belong above that point.
#define ZORV_RESULT_RENDERER(Name, success, failure, successIcon, failureIcon)                                  \
    class Name : public FunctionResultRenderer {                                                                \
    public:                                                                                                      \
        QWidget *build(QWidget *context, const ChatMessage &message) override;                                  \
        QString getTitle(bool ok) const override { return QString::fromUtf8(ok ? success : failure); }           \
        QString getIcon(bool ok) const override { return QString::fromUtf8(ok ? successIcon : failureIcon); }    \
    };

// Notes and tasks.
ZORV_RESULT_RENDERER(CreateNoteRenderer, "创建笔记成功", "创建笔记失败", "file-plus", "file-plus")
ZORV_RESULT_RENDERER(SearchNotesRenderer, "搜索完成", "搜索失败", "search", "search")
ZORV_RESULT_RENDERER(UpdateNoteRenderer, "更新笔记成功", "更新笔记失败", "edit", "edit")
ZORV_RESULT_RENDERER(DeleteNoteRenderer, "删除成功", "删除失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(CurrentNoteRenderer, "当前笔记", "获取失败", "scroll-text", "scroll-text")
ZORV_RESULT_RENDERER(OpenNoteRenderer, "已打开笔记", "打开笔记失败", "scroll-text", "scroll-text")
ZORV_RESULT_RENDERER(CreateTaskRenderer, "创建任务成功", "创建任务失败", "list-checks", "list-checks")
ZORV_RESULT_RENDERER(SearchTasksRenderer, "搜索任务完成", "搜索任务失败", "search", "search")
ZORV_RESULT_RENDERER(DeleteTaskRenderer, "删除任务成功", "删除任务失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(CurrentTaskRenderer, "当前任务", "获取失败", "clipboard-list", "clipboard-list")
ZORV_RESULT_RENDERER(CurrentTaskItemRenderer, "当前任务项", "获取失败", "circle-check", "circle-check")
ZORV_RESULT_RENDERER(UpdateTaskRenderer, "更新任务成功", "更新任务失败", "edit", "edit")
ZORV_RESULT_RENDERER(OpenTaskRenderer, "已打开任务", "打开任务失败", "external-link", "external-link")
ZORV_RESULT_RENDERER(CreateTaskItemRenderer, "创建任务项成功", "创建任务项失败", "list-checks", "list-checks")
ZORV_RESULT_RENDERER(SearchTaskItemsRenderer, "搜索任务项完成", "搜索任务项失败", "search", "search")
ZORV_RESULT_RENDERER(UpdateTaskItemRenderer, "更新任务项成功", "更新任务项失败", "circle-check", "circle-check")
ZORV_RESULT_RENDERER(DeleteTaskItemRenderer, "删除任务项成功", "删除任务项失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(QueryTaskTreeRenderer, "查询任务树成功", "查询任务树失败", "git-branch", "git-branch")
// Documents.
ZORV_RESULT_RENDERER(CreateDocRepositoryRenderer, "创建文档仓库成功", "创建文档仓库失败", "folder-plus", "folder-plus")
ZORV_RESULT_RENDERER(SearchDocRepositoriesRenderer, "搜索文档仓库完成", "搜索文档仓库失败", "search", "search")
ZORV_RESULT_RENDERER(DeleteDocRepositoryRenderer, "删除文档仓库成功", "删除文档仓库失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(CreateDocGroupRenderer, "创建文档分组成功", "创建文档分组失败", "folder-plus", "folder-plus")
ZORV_RESULT_RENDERER(SearchDocGroupsRenderer, "搜索文档分组完成", "搜索文档分组失败", "search", "search")
ZORV_RESULT_RENDERER(DeleteDocGroupRenderer, "删除文档分组成功", "删除文档分组失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(CreateDocNodeRenderer, "创建文档节点成功", "创建文档节点失败", "file-text", "file-text")
ZORV_RESULT_RENDERER(SearchDocNodesRenderer, "搜索文档节点完成", "搜索文档节点失败", "search", "search")
ZORV_RESULT_RENDERER(DeleteDocNodeRenderer, "删除文档节点成功", "删除文档节点失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(SearchDocsRenderer, "搜索文档完成", "搜索文档失败", "search", "search")
ZORV_RESULT_RENDERER(GetDocTreeRenderer, "获取文档树成功", "获取文档树失败", "git-branch", "git-branch")
ZORV_RESULT_RENDERER(GetDocNodeContentRenderer, "获取节点内容成功", "获取节点内容失败", "file-text", "file-text")
ZORV_RESULT_RENDERER(SetDocNodeContentRenderer, "保存节点内容成功", "保存节点内容失败", "save", "save")
ZORV_RESULT_RENDERER(UpdateDocNodeRenderer, "更新文档节点成功", "更新文档节点失败", "edit", "edit")
ZORV_RESULT_RENDERER(CurrentDocRepositoryRenderer, "当前文档仓库", "获取失败", "folder-plus", "folder-plus")
ZORV_RESULT_RENDERER(CurrentDocGroupRenderer, "当前文档分组", "获取失败", "folder", "folder")
ZORV_RESULT_RENDERER(CurrentDocNodeRenderer, "当前文档节点", "获取失败", "file-text", "file-text")
ZORV_RESULT_RENDERER(CurrentDocNodeContentRenderer, "当前节点内容", "获取失败", "file-text", "file-text")
ZORV_RESULT_RENDERER(SearchDocNodeContentRenderer, "搜索节点内容完成", "搜索节点内容失败", "search", "search")
// Navigation, the page, project skills, files and the shell.
ZORV_RESULT_RENDERER(NavigateToRenderer, "导航成功", "导航失败", "scan", "scan")
ZORV_RESULT_RENDERER(CurrentPageRenderer, "当前页面", "获取失败", "network", "network")
ZORV_RESULT_RENDERER(GetProjectSkillsRenderer, "获取项目技能成功", "获取项目技能失败", "package", "package")
ZORV_RESULT_RENDERER(GetProjectSkillDetailRenderer, "获取技能详情成功", "获取技能详情失败", "settings", "settings")
ZORV_RESULT_RENDERER(ReadFileRenderer, "读取文件成功", "读取文件失败", "file", "file")
ZORV_RESULT_RENDERER(WriteFileRenderer, "写入文件成功", "写入文件失败", "save", "save")
ZORV_RESULT_RENDERER(ListFilesRenderer, "列出文件成功", "列出文件失败", "folder-open", "folder-open")
ZORV_RESULT_RENDERER(DeleteFileRenderer, "删除文件成功", "删除文件失败", "trash-2", "trash-2")
ZORV_RESULT_RENDERER(FileExistsRenderer, "", "", "", "")
ZORV_RESULT_RENDERER(GetFileInfoRenderer, "获取文件信息成功", "获取文件信息失败", "info", "info")
ZORV_RESULT_RENDERER(DefaultFunctionResultRenderer, "操作成功", "操作失败", "circle-check", "triangle-alert")

class BashRenderer : public FunctionResultRenderer {
public:
    // The message arrives with each call and the class has no fields, so one renderer can build
    // cards for several messages without mixing them.
    QWidget *build(QWidget *context, const ChatMessage &message) override;
    // Both titles are QStringLiteral, which the compiler stores as QString data, so no UTF-8
    // conversion happens at run time as it does in the macro's classes.
    QString getTitle(bool ok) const override { return ok ? QStringLiteral("命令执行成功") : QStringLiteral("命令执行失败"); }
    // The parameter has no name because the outcome does not matter here: "terminal" is returned
    // for success and failure alike, and only the title tells them apart.
    QString getIcon(bool) const override { return QStringLiteral("terminal"); }

    QWidget *_buildCommandSection(QWidget *context, const QString &command);
    // Static, so a click handler can call it with copies of the context and the command and need
    // not capture the renderer, whose lifetime is not tied to the card.
    static void _showCommandDetailDialog(QWidget *context, const QString &command);
    QWidget *_buildOutputSection(QWidget *context, const QString &text, bool isStdout, const QString &label);
    // Static for the same reason as the command dialog: everything it shows comes in as arguments,
    // so nothing here depends on a renderer that still exists.
    static void _showOutputDetailDialog(QWidget *context, const QString &label, const QString &text, bool isStdout);
};

// Written out instead of using a row because it also declares a path helper. That helper is static
// and works from the path alone, so it can be called without a renderer.
class GrepRenderer : public FunctionResultRenderer {
public:
    QWidget *build(QWidget *context, const ChatMessage &message) override;
    QString getTitle(bool ok) const override { return ok ? QStringLiteral("搜索内容完成") : QStringLiteral("搜索内容失败"); }
    // The same icon name for both outcomes; a failed search differs in its title.
    QString getIcon(bool) const override { return QStringLiteral("search"); }
    // The one-line form of a long path: its first 25 characters, "..." and its last 15.
    static QString _shortenPath(const QString &path);
};

#undef ZORV_RESULT_RENDERER

} // namespace zorv

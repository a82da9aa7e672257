#include "features/ai/service/functions/assistant_functions.h"

#include "features/ai/service/functions/doc/doc_functions.h"
#include "features/ai/service/functions/fs/fs_functions.h"
#include "features/ai/service/functions/nav/nav_functions.h"
#include "features/ai/service/functions/note/note_functions.h"
#include "features/ai/service/functions/project/project_functions.h"
#include "features/ai/service/functions/task/task_functions.h"

namespace zorv {

namespace {

QList<int> &installedFunctionGroups() {
    static QList<int> ids;
    return ids;
}

bool startsWithAny(const QString &name, std::initializer_list<const char *> prefixes) {
    for (const char *p : prefixes)
        if (name.startsWith(QLatin1String(p)))
            return true;
    return false;
}

bool equalsAny(const QString &name, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

} // namespace

QList<FunctionDefinition> AssistantFunctions::allDefinitions() {
    QList<FunctionDefinition> all;
    all.append(NoteFunctions::definitions());
    all.append(TaskFunctions::definitions());
    all.append(DocFunctions::definitions());
    all.append(NavFunctions::definitions());
    all.append(FsFunctions::definitions());
    all.append(ProjectFunctions::definitions());
    return all;
}

QList<int> AssistantFunctions::install() {
    QList<int> &ids = installedFunctionGroups();
    if (!ids.isEmpty())
        return ids;
    // The dispatcher asks the groups in the order they were added: the first whose
    // rule takes the name runs it. Their definitions are made when first read (some 0.4 ms of
    // schemas, made before the window showed).
    ChatFunctionGroup note;
    note.owns = [](const QString &n) {
        return startsWithAny(n, {"create_note", "search_notes", "delete_note", "current_note", "update_note"});
    };
    note.makeDefinitions = &NoteFunctions::definitions;
    note.execute = [](QString name, Json args, std::optional<QString> project, std::optional<QString> session,
                      QString space) { return NoteFunctions::execute(name, args, space, project, session); };
    ids.append(ChatFunctions::addGroup(std::move(note)));

    ChatFunctionGroup task;
    task.owns = [](const QString &n) {
        return startsWithAny(n, {"create_task", "search_task", "delete_task", "current_task", "update_task"}) ||
               n == u"query_task_tree";
    };
    task.makeDefinitions = &TaskFunctions::definitions;
    task.execute = [](QString name, Json args, std::optional<QString> project, std::optional<QString> session,
                      QString space) { return TaskFunctions::execute(name, args, space, project, session); };
    ids.append(ChatFunctions::addGroup(std::move(task)));

    ChatFunctionGroup doc;
    doc.owns = [](const QString &n) {
        return startsWithAny(n, {"create_doc", "search_doc", "delete_doc", "current_doc", "get_doc", "set_doc",
                                 "current_page"}) ||
               n == u"update_doc_node";
    };
    doc.makeDefinitions = &DocFunctions::definitions;
    doc.execute = [](QString name, Json args, std::optional<QString> project, std::optional<QString> session,
                     QString space) { return DocFunctions::execute(name, args, space, project, session); };
    ids.append(ChatFunctions::addGroup(std::move(doc)));

    ChatFunctionGroup nav;
    nav.owns = [](const QString &n) { return startsWithAny(n, {"navigate_to", "open_"}); };
    nav.makeDefinitions = &NavFunctions::definitions;
    nav.execute = [](QString name, Json args, std::optional<QString>, std::optional<QString>, QString) {
        return NavFunctions::execute(name, args);
    };
    ids.append(ChatFunctions::addGroup(std::move(nav)));

    ChatFunctionGroup fs;
    fs.owns = [](const QString &n) {
        return equalsAny(n, {"read_file", "write_file", "list_files", "delete_file", "file_exists", "get_file_info",
                             "grep", "bash"});
    };
    fs.makeDefinitions = &FsFunctions::definitions;
    fs.execute = [](QString name, Json args, std::optional<QString> project, std::optional<QString> session,
                    QString) { return FsFunctions::execute(name, args, project, session); };
    ids.append(ChatFunctions::addGroup(std::move(fs)));

    ChatFunctionGroup project;
    project.owns = [](const QString &n) { return equalsAny(n, {"get_project_skills", "get_project_skill_detail"}); };
    project.makeDefinitions = &ProjectFunctions::definitions;
    project.execute = [](QString name, Json args, std::optional<QString> projectUuid,
                         std::optional<QString> session, QString space) {
        return ProjectFunctions::execute(name, args, space, projectUuid, session);
    };
    ids.append(ChatFunctions::addGroup(std::move(project)));
    return ids;
}

void AssistantFunctions::uninstall() {
    for (int id : installedFunctionGroups())
        ChatFunctions::removeGroup(id);
    installedFunctionGroups().clear();
}

} // namespace zorv

/*
 * Builds sample records in memory and two controllers filled with them, for pages that show the
 * chat composer without loading anything. The lists come from index arithmetic, so a run repeats
 * the same records apart from their times, which count back from the current moment. The
 * controller builders put those lists in place and mark themselves as loaded, and the composer
 * builder joins both controllers to an editor whose text arrives on a later turn of the event
 * loop. Ids are matched by hand between the lists and the selections, so they must change
 * together.
 */
#include "debug/ai/chat_input_editor_debug_fixtures.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_input_editor.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace zorv::composer_debug {

// The entry with a null model leaves `model` at its default, so the menu also gets a configuration
// without a model name. The uuid "agent" is the one modelController() selects.
QList<AIConfigInfo> configs() {
    auto make = [](const char *uuid, const char *name, AIProviderType type, const char *model) {
        AIConfigInfo i;
        i.uuid = QString::fromUtf8(uuid);
        i.name = QString::fromUtf8(name);
        i.providerType = type;
        if (model)
            i.model = QString::fromUtf8(model);
        return i;
    };
    return {make("local-1", "本机 · 深度求索", AIProviderType::deepseek, "deepseek-chat"),
            make("local-2", "本机 · 克劳德", AIProviderType::anthropic, "claude-3-5-sonnet"),
            make("remote_书房台式机_r1", "书房台式机的 OpenAI 配置", AIProviderType::openai, "gpt-4o"),
            make("remote_笔记本_r2", "笔记本 · 本地模型", AIProviderType::ollama, nullptr),
            make("agent", "google", AIProviderType::openai, "gemini-2.0-flash")};
}

// Titles and descriptions are paired by index and the bound 4 is written out, so a new project
// needs an entry in both arrays and a higher bound.
QList<pilot::ProjectEntity> projects() {
    QList<pilot::ProjectEntity> out;
    const char *titles[] = {"智能客服知识库重构（第二期）", "季度经营分析报告 📊", "移动端离线同步方案", "无描述的项目"};
    const char *descriptions[] = {"把旧知识库迁到新的检索服务", "财务与运营数据汇总", "", "   "};
    for (int i = 0; i < 4; ++i) {
        pilot::ProjectEntity p;
        p.uuid = QStringLiteral("debug-project-") + QString::number(i);
        p.title = QString::fromUtf8(titles[i]);
        // Looks at the first byte only: "" leaves the description at its default, while the three
        // spaces of the last project pass and are stored, giving a description that is blank but
        // not empty.
        if (*descriptions[i])
            p.description = QString::fromUtf8(descriptions[i]);
        out.append(p);
    }
    return out;
}

// Runs from newest to oldest, entry 0 being dated now. A count of zero or less gives an empty
// list.
QList<FileOperationItem> fileOperations(int count) {
    QList<FileOperationItem> out;
    const char *types[] = {"created", "modified", "deleted", "read"};
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        FileOperationItem e;
        e.id = QString::number(i);
        e.operationType = QString::fromUtf8(types[i % 4]);
        // Seven folder numbers repeat while the file number stays unique: i = 9 lands in 模块2 with
        // 9 in its name.
        e.path = QStringLiteral("/home/用户/项目/智能客服知识库/模块%1/子目录/非常长的文件名称_%2_说明文档.md").arg(i % 7).arg(i);
        e.fileSize = std::int64_t(i) * 3917 + 200;
        // Fails at i = 4, 13, 22 and so on, seven times in 60 entries. As 9 and 4 share no factor,
        // the failures move through created, modified, deleted and read instead of sticking to one
        // type.
        e.success = i % 9 != 4;
        if (!e.success)
            e.errorMessage = QStringLiteral("权限不足，无法写入");
        // Entry 59 lies 100300 s back, almost 28 hours, so a list of 60 covers more than one
        // calendar day.
        e.operatedAt = now.addSecs(-qint64(i) * 1700);
        out.append(e);
    }
    return out;
}

QList<SpecItemData> specs() {
    QList<SpecItemData> out;
    const char *statuses[] = {"in_progress", "paused", "not_started", "completed"};
    // Two passes over the four statuses. High priority falls on 0, 3 and 6, which are in progress,
    // completed and not started, so priority and status vary independently.
    for (int i = 0; i < 8; ++i) {
        SpecItemData s;
        s.id = QString::number(i);
        s.title = QStringLiteral("规格 %1：检索接口的分页与排序约定").arg(i + 1);
        s.status = QString::fromUtf8(statuses[i % 4]);
        s.priority = i % 3 == 0 ? QStringLiteral("high") : QStringLiteral("medium");
        s.updateTime = QDateTime::currentDateTime().addSecs(-qint64(i) * 5400);
        out.append(s);
    }
    return out;
}

// Topics 0 and 1 are in progress, 2 to 39 not started and 40 to 119 completed; the cut at the end
// then leaves topic-40 to topic-89 of the completed ones. The bounds 2 and 40 choose both the
// status text and the target list, in two separate expressions that must agree.
TodoTrayData todo() {
    TodoTrayData todo;
    for (int i = 0; i < 120; ++i) {
        TodoTopicData t;
        t.id = QStringLiteral("topic-") + QString::number(i);
        t.title = QStringLiteral("主题 %1：整理客户反馈并拆分任务").arg(i + 1);
        t.status = i < 2 ? QStringLiteral("in_progress") : i < 40 ? QStringLiteral("not_started") : QStringLiteral("completed");
        QList<TodoItemData> items;
        for (int k = 0; k < 3; ++k) {
            TodoItemData item;
            item.id = t.id + QStringLiteral("-") + QString::number(k);
            item.title = QStringLiteral("任务 %1.%2：核对数据来源").arg(i + 1).arg(k + 1);
            item.status = k == 0 ? QStringLiteral("completed") : k == 1 ? QStringLiteral("in_progress") : QStringLiteral("pending");
            item.createTime = QDateTime::currentDateTime().addSecs(-qint64(k) * 4000);
            items.append(item);
        }
        todo.taskItemsMap.insert(t.id, items);
        (i < 2 ? todo.currentTopics : i < 40 ? todo.pendingTopics : todo.completedTopics).append(t);
    }
    // The agent lists at most 50 completed topics.
    while (todo.completedTopics.size() > 50)
        todo.completedTopics.removeLast();
    return todo;
}

ModelSelectorController *modelController(QObject *owner) {
    auto *model = new ModelSelectorController({.simplified = true}, owner);
    model->configs = configs();
    model->selectedConfigUuid = QStringLiteral("agent");
    // Comes after the lists are filled, so whoever reads the controller once it stops loading
    // finds them complete.
    model->setIsLoading(false);
    model->initialised = true;
    return model;
}

ProjectSelectorController *projectController(QObject *owner) {
    auto *project = new ProjectSelectorController({}, owner);
    project->projects = projects();
    // Must name an id made by projects(). The work path below belongs to project 0, so the
    // selected project has no entry in projectWorkPaths.
    project->selectedProjectUuid = QStringLiteral("debug-project-1");
    project->projectWorkPaths.insert(QStringLiteral("debug-project-0"), QStringLiteral("/srv/客服/knowledge-base"));
    project->setIsLoading(false);
    project->initialised = true;
    return project;
}

ChatInputEditor *composer(ModelSelectorController *model, ProjectSelectorController *project) {
    ChatInputEditorSettings settings;
    // Sending does nothing here; the co_return is what makes the lambda a coroutine with a
    // finished task to hand back.
    settings.onSend = [](QString) -> QCoro::Task<> { co_return; };
    settings.hasAttachment = true;
    settings.modelSelectorController = model;
    settings.projectSelectorController = project;
    settings.minHeight = 48;
    settings.maxHeight = 220;
    auto *composer = new ChatInputEditor(settings);
    // The text goes in at the caret, which the editor has once it is focused on screen.
    QPointer<ChatInputEditor> typed(composer);
    // A zero timer fires from the event loop, after the caller has put the returned editor into
    // its layout. With the composer as context, the call is dropped if the editor is destroyed
    // first.
    QTimer::singleShot(0, composer, [typed] {
        if (!typed)
            return;
        typed->editView()->setFocus(Qt::OtherFocusReason);
        typed->controller()->requestFocus();
        typed->controller()->insertContent({}, QStringLiteral("请帮我整理本周的项目进展，并列出下周的三件要事 📋"));
    });
    return composer;
}

void Surface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The theme is read at each paint, so a repaint after a theme change picks up the new colour.
    p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

} // namespace zorv::composer_debug

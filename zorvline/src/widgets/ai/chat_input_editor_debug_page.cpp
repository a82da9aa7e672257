/*
 * Lays out a gallery of the chat composer, its menus and dialogs, and the phone sheets, each in a
 * captioned frame of fixed size. The constructor builds everything in one go from the fixture
 * functions above it, and sections that need the same model or project controller share one
 * instance. Only the composer's text comes later, from a zero timer. A brightness given in the
 * route changes the theme of the whole application while the page exists, and the destructor puts
 * the earlier value back.
 */
#include "widgets/ai/chat_input_editor_debug_page.h"

#include "route/route_table.h"
#include "route/routes.h"
#include "theme/desktop_theme_context.h"
#include "theme/theme_service.h"
#include "widgets/ai/chat_input_editor.h"
#include "widgets/ai/file_operations_popup/file_operations_bottom_sheet.h"
#include "widgets/ai/file_operations_popup/file_operations_trigger_button.h"
#include "widgets/ai/model_selector/model_selector_controller.h"
#include "widgets/ai/model_selector/model_selector_view.h"
#include "widgets/ai/project_selector/project_picker_dialog.h"
#include "widgets/ai/project_selector/project_selector_controller.h"
#include "widgets/ai/project_selector/work_path_dialog.h"
#include "widgets/ai/shared/composer_action_chip.h"
#include "widgets/ai/spec_popup/spec_bottom_sheet.h"
#include "widgets/ai/todo_popup/todo_bottom_sheet_content.h"
#include "widgets/ai/todo_popup/todo_trigger_button.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_text_field.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// The literals hold Chinese text and emoji in UTF-8, so they must be decoded as such and not as
// Latin-1.
QString debugText(const char *s) { return QString::fromUtf8(s); }

// A titled frame of the gallery.
QWidget *debugSection(const QString &caption, QWidget *content, QSize size) {
    auto *wrap = new QWidget;
    auto *column = new QVBoxLayout(wrap);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *label = new QLabel(caption);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
    label->setPalette(pal);
    column->addWidget(label);
    // The fixed size keeps a frame the same whatever the widget inside would ask for. The stretch
    // below it takes up spare height when a neighbour in the same grid row is taller.
    content->setFixedSize(size);
    column->addWidget(content);
    column->addStretch(1);
    return wrap;
}

class DebugSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the theme on each paint, so a repaint after a theme change already uses the new
    // background.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

// The mix covers several providers, local and remote ids, and one entry without a model. The
// constructor selects the id "agent", so that entry must stay.
QList<AIConfigInfo> debugConfigs() {
    auto make = [](const char *uuid, const char *name, AIProviderType type, const char *model) {
        AIConfigInfo i;
        i.uuid = QString::fromUtf8(uuid);
        i.name = QString::fromUtf8(name);
        i.providerType = type;
        // A null pointer leaves the model unset, which is not the same as an empty name; the
        // "remote_笔记本_r2" entry uses this.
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

// The ids run from debug-project-0 to debug-project-3, and the constructor refers to the first two
// by name.
QList<pilot::ProjectEntity> debugProjects() {
    QList<pilot::ProjectEntity> out;
    const char *titles[] = {"智能客服知识库重构（第二期）", "季度经营分析报告 📊", "移动端离线同步方案", "无描述的项目"};
    const char *descriptions[] = {"把旧知识库迁到新的检索服务", "财务与运营数据汇总", "", "   "};
    for (int i = 0; i < 4; ++i) {
        pilot::ProjectEntity p;
        p.uuid = QStringLiteral("debug-project-") + QString::number(i);
        p.title = QString::fromUtf8(titles[i]);
        // The third project's empty text leaves its description unset, while the fourth gets one
        // made only of spaces, so both kinds of blank description appear.
        if (*descriptions[i])
            p.description = QString::fromUtf8(descriptions[i]);
        out.append(p);
    }
    return out;
}

// The remainders give a repeatable mix of types, folders and failures. Item 4 is "created" in
// folder 4, has size 4 * 3917 + 200 = 15868, is dated 6800 seconds back, and fails because 4 % 9
// is 4. Items 13 and 22 fail next. Times go backwards, so the newest item comes first.
QList<FileOperationItem> debugFileOperations(int count) {
    QList<FileOperationItem> out;
    const char *types[] = {"created", "modified", "deleted", "read"};
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        FileOperationItem e;
        e.id = QString::number(i);
        e.operationType = QString::fromUtf8(types[i % 4]);
        e.path = QStringLiteral("/home/用户/项目/智能客服知识库/模块%1/子目录/非常长的文件名称_%2_说明文档.md").arg(i % 7).arg(i);
        e.fileSize = std::int64_t(i) * 3917 + 200;
        e.success = i % 9 != 4;
        if (!e.success)
            e.errorMessage = debugText("权限不足，无法写入");
        // The cast makes the product 64-bit before it is negated and passed on.
        e.operatedAt = now.addSecs(-qint64(i) * 1700);
        out.append(e);
    }
    return out;
}

} // namespace

// The plain route passes no brightness, so that page leaves the theme as it is.
void ChatInputEditorDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new ChatInputEditorDebugPage(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new ChatInputEditorDebugPage(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

ChatInputEditorDebugPage::ChatInputEditorDebugPage(const QString &brightness, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatInputEditorDebugPage"));
    // Any other text, the empty default included, leaves the theme alone and _savedBrightness
    // without a value, so the destructor has nothing to restore.
    if (brightness == u"dark" || brightness == u"light") {
        ThemeServiceImpl &theme = themeService();
        // An unset brightness is saved as an empty string. The optional thus tells three cases
        // apart: no override made, an override over an unset value, and an override over a chosen
        // one.
        _savedBrightness = theme.brightness.value_or(QString());
        theme.brightness = brightness;
        theme.notifyListeners();
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *surface = new DebugSurface;
    auto *grid = new QGridLayout(surface);
    grid->setContentsMargins(24, 20, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(18);

    // The controllers hold fixture data and load nothing.
    auto *model = new ModelSelectorController({.simplified = true}, this);
    model->configs = debugConfigs();
    // Must equal one of the ids from debugConfigs().
    model->selectedConfigUuid = QStringLiteral("agent");
    // No load runs to set these flags, so they are set by hand to present the fixtures as ready
    // data.
    model->setIsLoading(false);
    model->initialised = true;
    auto *project = new ProjectSelectorController({}, this);
    project->projects = debugProjects();
    // The selected project has no work path, while project 0, which is not selected, has one, so
    // both cases are in the data.
    project->selectedProjectUuid = QStringLiteral("debug-project-1");
    project->projectWorkPaths.insert(QStringLiteral("debug-project-0"), QStringLiteral("/srv/客服/knowledge-base"));
    project->setIsLoading(false);
    project->initialised = true;

    // The composer with its tool row.
    auto *composerBox = new QWidget;
    auto *composerColumn = new QVBoxLayout(composerBox);
    composerColumn->setContentsMargins(0, 0, 0, 0);
    composerColumn->setSpacing(6);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(6);
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("file-text"), .label = debugText("规格"), .badge = QStringLiteral("12"),
                                             .tooltip = debugText("规格说明")}));
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("list-checks"), .label = debugText("待办"), .badge = QStringLiteral("37"),
                                             .tooltip = debugText("待办任务")}));
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("file-plus"), .label = debugText("文件"), .badge = QStringLiteral("+3 ~1 -2"),
                                             .tooltip = debugText("文件操作"), .badgeHighlighted = true}));
    tools->addWidget(new ComposerActionChip({.icon = QStringLiteral("upload"), .badge = QStringLiteral("2"),
                                             .tooltip = debugText("已选择 2 个文件，点击查看"), .badgeHighlighted = true}));
    tools->addStretch(1);
    composerColumn->addLayout(tools);
    ChatInputEditorSettings settings;
    // A coroutine that ends at once: pressing send on this page sends nothing.
    settings.onSend = [](QString) -> QCoro::Task<> { co_return; };
    settings.hasAttachment = true;
    settings.modelSelectorController = model;
    settings.projectSelectorController = project;
    settings.minHeight = 48;
    settings.maxHeight = 220;
    auto *composer = new ChatInputEditor(settings);
    // The text goes in at the caret, which the editor has once it is focused on screen.
    QPointer<ChatInputEditor> typed(composer);
    // The composer is the timer's context object, so the call is dropped if the composer is
    // destroyed first.
    QTimer::singleShot(0, composer, [typed] {
        if (!typed)
            return;
        // Focus comes before the insertion, since the text goes to the caret.
        typed->editView()->setFocus(Qt::OtherFocusReason);
        typed->controller()->requestFocus();
        typed->controller()->insertContent({}, debugText("请帮我整理本周的项目进展，并列出下周的三件要事 📋"));
    });
    composerColumn->addWidget(composer);
    // Spans both grid columns, as does the row of phone sheets at the bottom.
    grid->addWidget(debugSection(debugText("输入框（带附件）"), composerBox, QSize(720, 200)), 0, 0, 1, 2);

    auto *modelView = new ModelSelectorView(model);
    grid->addWidget(debugSection(debugText("模型菜单"), modelView->buildMenuCard(), QSize(260, 330)), 1, 0);
    auto *files = new FileOperationsPopupPanel(debugFileOperations(60), {}, {});
    grid->addWidget(debugSection(debugText("文件操作弹窗"), files, QSize(480, 330)), 1, 1);

    // Two pickers over one project controller: this one stays on the list, and the next is
    // switched to its create form and filled in.
    auto *picker = new ProjectPickerDialog(project);
    grid->addWidget(debugSection(debugText("选择项目"), picker, QSize(560, 420)), 2, 0);
    auto *creating = new ProjectPickerDialog(project);
    creating->enterCreateMode();
    creating->nameField()->edit()->setText(debugText("客服机器人 2.0"));
    creating->workPathField()->edit()->setText(QStringLiteral("/srv/客服/bot"));
    grid->addWidget(debugSection(debugText("新建项目"), creating, QSize(460, 380)), 2, 1);
    auto *path = new WorkPathDialog(project, debugText("季度经营分析报告 📊"), QStringLiteral("/srv/不存在的目录/报告"));
    // Sets the state directly, to show the dialog's view for a path that does not exist.
    path->showPathState(WorkPathDialog::PathState::missing);
    grid->addWidget(debugSection(debugText("配置工作路径（路径不存在）"), path, QSize(450, 300)), 3, 0);

    // The phone sheets at phone size.
    auto *phones = new QWidget;
    auto *phoneRow = new QHBoxLayout(phones);
    phoneRow->setContentsMargins(0, 0, 0, 0);
    phoneRow->setSpacing(16);
    auto *specButton = new SpecBottomSheetButton(nullptr, QStringLiteral("debug"), this);
    specButton->hide();
    QList<SpecItemData> specs;
    const char *specStatuses[] = {"in_progress", "paused", "not_started", "completed"};
    // Statuses repeat every four specs, and specs 0, 3 and 6 are high priority. Update times lie
    // 90 minutes apart, the newest first.
    for (int i = 0; i < 8; ++i) {
        SpecItemData s;
        s.id = QString::number(i);
        s.title = QStringLiteral("规格 %1：检索接口的分页与排序约定").arg(i + 1);
        s.status = QString::fromUtf8(specStatuses[i % 4]);
        s.priority = i % 3 == 0 ? QStringLiteral("high") : QStringLiteral("medium");
        s.updateTime = QDateTime::currentDateTime().addSecs(-qint64(i) * 5400);
        specs.append(s);
    }
    specButton->showSpecsForPreview(specs);
    auto *todoButton = new TodoBottomSheetButton(nullptr, QStringLiteral("debug"), this);
    todoButton->hide();
    TodoTrayData todo;
    // Topics 0 and 1 are in progress, 2 to 39 not started and 40 to 119 completed. The status and
    // the choice of list test the same limits, so a change to one must be made in the other.
    for (int i = 0; i < 120; ++i) {
        TodoTopicData t;
        t.id = QStringLiteral("topic-") + QString::number(i);
        t.title = QStringLiteral("主题 %1：整理客户反馈并拆分任务").arg(i + 1);
        t.status = i < 2 ? QStringLiteral("in_progress") : i < 40 ? QStringLiteral("not_started") : QStringLiteral("completed");
        QList<TodoItemData> items;
        // Each topic gets one completed, one running and one pending task, with ids such as
        // "topic-5-0".
        for (int k = 0; k < 3; ++k) {
            TodoItemData item;
            item.id = t.id + QStringLiteral("-") + QString::number(k);
            item.title = QStringLiteral("任务 %1.%2：核对数据来源").arg(i + 1).arg(k + 1);
            item.status = k == 0 ? QStringLiteral("completed") : k == 1 ? QStringLiteral("in_progress") : QStringLiteral("pending");
            item.createTime = QDateTime::currentDateTime().addSecs(-qint64(k) * 4000);
            items.append(item);
        }
        // The tasks are stored under the topic's id. The conditional below yields the chosen list
        // itself, not a copy, so the append changes the tray data.
        todo.taskItemsMap.insert(t.id, items);
        (i < 2 ? todo.currentTopics : i < 40 ? todo.pendingTopics : todo.completedTopics).append(t);
    }
    // Cuts the 80 completed topics to the first 50, which are topics 40 to 89. The task map is not
    // trimmed and keeps the entries of the dropped topics.
    while (todo.completedTopics.size() > 50)
        todo.completedTopics.removeLast();
    todoButton->showDataForPreview(todo);
    const QSize phone(390, 560);
    auto *specSheet = new SpecBottomSheet(specButton);
    auto *todoSheet = new TodoBottomSheetContent(todoButton);
    auto *fileSheet = new FileOperationsBottomSheet(debugFileOperations(60), {}, {});
    // The casts give the three different sheet types one common type, without which the braced
    // list could not be deduced.
    for (QWidget *sheet : {static_cast<QWidget *>(specSheet), static_cast<QWidget *>(todoSheet), static_cast<QWidget *>(fileSheet)}) {
        sheet->setFixedSize(phone);
        phoneRow->addWidget(sheet);
    }
    // The width is exactly three sheets of 390 plus the two gaps of 16 between them, 1202 in all.
    grid->addWidget(debugSection(debugText("手机端：规格、待办、文件"), phones, QSize(3 * 390 + 32, 560)), 4, 0, 1, 2);
    // Extra height goes below the sections, not between them.
    grid->setRowStretch(grid->rowCount(), 1);
    scroll->setWidget(surface);
    outer->addWidget(scroll);
}

// Runs only if the constructor made an override. An empty saved value goes back to unset and any
// other is restored as it was: "light" before a dark page is "light" again afterwards. The
// listeners are told so that the rest of the application follows.
ChatInputEditorDebugPage::~ChatInputEditorDebugPage() {
    if (_savedBrightness) {
        ThemeServiceImpl &theme = themeService();
        theme.brightness = _savedBrightness->isEmpty() ? std::nullopt : std::optional<QString>(*_savedBrightness);
        theme.notifyListeners();
    }
}

} // namespace zorv

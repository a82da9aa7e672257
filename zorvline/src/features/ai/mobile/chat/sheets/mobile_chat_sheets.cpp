/*
 * Builds the bottom sheets of the phone chat page: context and tools, model choice, pending files,
 * more actions, and the actions of one message. Sheets based on ChatSheetView share one cycle:
 * build() discards the old body and calls the subclass's fill(), which turns the controller's
 * state into popup rows. Rows capture QPointers and check them before passing a tap on.
 * showChatSheet() opens a sheet and awaits the value given to closeChatPopup(); the message sheet
 * uses that value to carry the picked action back to show(), which then runs it.
 */
#include "features/ai/mobile/chat/sheets/mobile_chat_sheets.h"
#include "moc_mobile_chat_sheets.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/mobile/chat/sheets/chat_popup_style.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/file_operations_popup/file_operations_bottom_sheet.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace {

QFont sheetFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(scaledTextPixels(pixels));
    f.setWeight(weight);
    return f;
}

// A list of rows with gaps of `gap`, scrolling when taller than the sheet allows.
QScrollArea *sheetScroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is fitted to the viewport's width, so with the horizontal bar off the rows
    // narrow with the sheet while their height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    makeThinScrollBars(scroll);
    scroll->setWidget(content);
    // The scroll area fills its widget's background; the sheet's surface shows through instead.
    content->setAutoFillBackground(false);
    return scroll;
}

// The layout makes each row a child of the returned column, so deleting the column deletes the
// rows. The trailing stretch takes the spare height, which keeps a short list at the top instead
// of spreading its rows.
QWidget *sheetColumn(QList<QWidget *> rows, int gap, QMargins margins = QMargins(14, 10, 14, 10)) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(margins);
    box->setSpacing(gap);
    for (QWidget *r : rows)
        box->addWidget(r);
    box->addStretch(1);
    return w;
}

// The type is checked before conversion, so a missing key, a number or a null all read as empty
// text, and callers need a single test for emptiness.
QString sheetFileText(const Json &entry, const char *key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<QString>() : QString();
}

} // namespace

// Wraps the finished sheet in a builder, as the frame expects. Each call of that builder hands out
// the same widget, so one sheet object serves one opening. The task yields the value the popup was
// closed with.
QCoro::Task<QVariant> showChatSheet(QWidget *context, QWidget *sheet, double heightShare) {
    std::function<QWidget *()> builder = [sheet] { return sheet; };
    QVariant value = co_await showDrawboardBottomSheet(context, std::move(builder), heightShare, false);
    co_return value;
}

// Callers pass the sheet itself or a view within a dialog. Null is ignored, so a guarded pointer
// whose widget has gone can be passed as it is.
void closeChatPopup(QWidget *inside, const QVariant &value) {
    if (inside)
        closeDesktopDialog(inside, value);
}

// ---- the sheet view ----

ChatSheetView::ChatSheetView(ui::MvcController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 8);
    box->setSpacing(0);
}

// Replaces the whole body rather than updating rows, so row pointers from an earlier build must
// not be kept: fetch them again through row() or rows(). The handle is added first, so what fill()
// appends lands below it.
void ChatSheetView::build() {
    delete _body.data();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ChatPopupStyle::handle());
    fill(column);
    _body = body;
    layout()->addWidget(body);
    body->show();
}

void ChatSheetView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    ChatPopupStyle::paintSheet(p, QRectF(rect()), ChatPopupStyle::scheme(this));
}

QList<ChatPopupRow *> ChatSheetView::rows() const { return ChatPopupRow::rowsIn(_body); }

ChatPopupRow *ChatSheetView::row(const QString &title) const { return ChatPopupRow::titledIn(_body, title); }

// Finds the title by object name, so the label in the title row must keep the name
// chatPopupTitleText. Without a body or such a label the result is empty.
QString ChatSheetView::titleText() const {
    auto *l = _body ? _body->findChild<QLabel *>(QStringLiteral("chatPopupTitleText")) : nullptr;
    return l ? l->text() : QString();
}

// ---- context and tools ----

ChatToolsSheetController::ChatToolsSheetController(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, ChatControllerBase *chat,
                                                   Callback openModelSelector, Callback openPendingFiles, Callback openProjectPicker,
                                                   Callback pickFiles, QObject *parent)
    : ui::MvcContextController(parent), _agentProxy(std::move(agentProxy)), _chat(chat), _openModel(std::move(openModelSelector)),
      _openPending(std::move(openPendingFiles)), _openProject(std::move(openProjectPicker)), _pickFiles(std::move(pickFiles)) {}

ChatControllerBase *ChatToolsSheetController::chat() const { return _chat; }

// Reaches the concrete selector behind the chat's general interface. The result is null without a
// chat and when the chat uses another kind of selector, and callers treat both as having no
// project.
ProjectSelectorController *ChatToolsSheetController::projectSelector() const {
    if (!_chat)
        return nullptr;
    auto *p = dynamic_cast<ComposerChatProjectSelector *>(&_chat->projectSelectorController());
    return p ? &p->controller() : nullptr;
}

void ChatToolsSheetController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    // A repeated initialisation must not start a second load. The busy flag goes up before the
    // task starts, so the project row shows as loading from the outset.
    if (projectLoadStarted)
        return;
    projectLoadStarted = true;
    projectLoading = true;
    updateView();
    fireAndForget(loadProjects());
}

// The exception is held back until the busy flag is down and the view is redrawn; rethrowing
// straight from the catch would leave the row loading for good. `self` guards the members, as the
// sheet can close during the await.
QCoro::Task<> ChatToolsSheetController::loadProjects() {
    QPointer<ChatToolsSheetController> self(this);
    std::exception_ptr failure;
    try {
        if (ProjectSelectorController *p = projectSelector())
            co_await p->ensureLoaded();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        projectLoading = false;
        updateView();
    }
    // Not handled here: the app's error handler reports it.
    if (failure)
        std::rethrow_exception(failure);
}

bool ChatToolsSheetController::projectRowBusy() const {
    ProjectSelectorController *p = projectSelector();
    return projectLoading || (p && p->isLoading());
}

QString ChatToolsSheetController::projectName() const {
    if (projectRowBusy())
        return QStringLiteral("加载项目中");
    ProjectSelectorController *p = projectSelector();
    const auto project = p ? p->selectedProject() : std::nullopt;
    return project ? project->title : QStringLiteral("未选择项目");
}

QString ChatToolsSheetController::modelName() const {
    const auto config = _chat ? _chat->getAgentProviderConfig() : std::nullopt;
    return config && !config->model.isEmpty() ? config->model : QStringLiteral("未选择");
}

// The pending list belongs to ChatViewControllerBase, so a null chat or one of another class
// counts as zero files, which also makes openFiles() go to the picker.
int ChatToolsSheetController::fileCount() const {
    auto *phone = qobject_cast<ChatViewControllerBase *>(_chat.data());
    return phone ? int(phone->pendingFiles.size()) : 0;
}

QString ChatToolsSheetController::fileLabel() const {
    const int n = fileCount();
    return n == 0 ? QStringLiteral("添加文件") : QString::number(n) + QStringLiteral(" 个待发送");
}

// Closing comes first and the callback waits for a later event loop turn, so what it opens doesn't
// start from within the tap on the closing sheet. Using qApp as the context, and moving the
// callback into the timer, lets the call happen even when the sheet and this controller are gone
// by then.
void ChatToolsSheetController::closeAndRun(QWidget *context, Callback callback) {
    closeChatPopup(context);
    if (callback)
        QTimer::singleShot(0, qApp, std::move(callback));
}

void ChatToolsSheetController::openProject(QWidget *context) {
    // The row's loading state already blocks taps; this check also covers direct calls and a load
    // that began after the row was built.
    if (projectRowBusy())
        return;
    closeAndRun(context, _openProject);
}

void ChatToolsSheetController::openModel(QWidget *context) { closeAndRun(context, _openModel); }

// With 0 files there is nothing to list, so the picker opens directly; with 1 or more the pending
// list opens. The count is taken at the tap, not from the label drawn earlier.
void ChatToolsSheetController::openFiles(QWidget *context) { closeAndRun(context, fileCount() == 0 ? _pickFiles : _openPending); }

ChatToolsSheetView::ChatToolsSheetView(ChatToolsSheetController *controller, QWidget *parent) : ChatSheetView(controller, parent) {
    setObjectName(QStringLiteral("chatToolsSheet"));
}

ChatToolsSheetController *ChatToolsSheetView::toolsController() const {
    return static_cast<ChatToolsSheetController *>(controller());
}

void ChatToolsSheetView::fill(QVBoxLayout *body) {
    ChatToolsSheetController *c = toolsController();
    body->addWidget(ChatPopupStyle::titleRow(QStringLiteral("sliders-horizontal"), QStringLiteral("上下文与工具")));
    body->addWidget(ChatPopupStyle::dividerLine());
    if (!c)
        return;
    QPointer<ChatToolsSheetView> self(this);
    QPointer<ChatToolsSheetController> guard(c);
    const bool busy = c->projectRowBusy();
    // Designated initialisers have to follow the declaration order of ChatPopupRowSettings; the
    // fields left out keep their defaults, here an enabled row with a trailing chevron.
    auto *project = new ChatPopupRow({.icon = QStringLiteral("folder"),
                                      .title = QStringLiteral("项目"),
                                      .subtitle = c->projectName(),
                                      .onTap = [self, guard] {
                                          if (self && guard)
                                              guard->openProject(self);
                                      },
                                      .loading = busy,
                                      .minimumHeight = 58});
    auto *model = new ChatPopupRow({.icon = QStringLiteral("sparkles"),
                                    .title = QStringLiteral("模型"),
                                    .subtitle = c->modelName(),
                                    .onTap = [self, guard] {
                                        if (self && guard)
                                            guard->openModel(self);
                                    },
                                    .minimumHeight = 58});
    auto *files = new ChatPopupRow({.icon = QStringLiteral("file-plus"),
                                    .title = QStringLiteral("附件"),
                                    .subtitle = c->fileLabel(),
                                    .onTap = [self, guard] {
                                        if (self && guard)
                                            guard->openFiles(self);
                                    },
                                    .selected = c->fileCount() > 0,
                                    .minimumHeight = 58});
    body->addWidget(sheetScroll(sheetColumn({project, model, files}, 8)), 1);
    // Reset because the earlier trays were deleted with the old body; without an agent proxy it
    // stays null, as the sheet then has no tray buttons.
    _trays = nullptr;
    if (c->agentProxy()) {
        body->addWidget(ChatPopupStyle::dividerLine());
        auto *trays = new QWidget;
        trays->setObjectName(QStringLiteral("chatToolsTrays"));
        auto *row = new QHBoxLayout(trays);
        row->setContentsMargins(14, 10, 14, 4);
        row->setSpacing(8);
        const QString employeeId = c->chat() ? c->chat()->employeeId() : QString();
        row->addWidget(new SpecBottomSheetButton(c->agentProxy(), employeeId), 1);
        row->addWidget(new TodoBottomSheetButton(c->agentProxy(), employeeId), 1);
        row->addWidget(new FileOperationsBottomSheetButton(employeeId), 1);
        _trays = trays;
        body->addWidget(trays);
    }
}

// ---- model choice ----

QString ModelSelectorSheetView::iconFor(const AIConfigInfo &config) {
    // There is no default case, so compilers that check enum switches can point out a provider
    // added later. The return after the switch gives such a value the same icon as openai.
    switch (config.providerType) {
    case AIProviderType::openai:
        return QStringLiteral("sparkles");
    case AIProviderType::anthropic:
        return QStringLiteral("brain");
    case AIProviderType::ollama:
        return QStringLiteral("monitor");
    case AIProviderType::deepseek:
        return QStringLiteral("chart-no-axes-combined");
    }
    return QStringLiteral("sparkles");
}

QString ModelSelectorSheetView::subtitleFor(const AIConfigInfo &config) {
    QString label;
    switch (config.providerType) {
    case AIProviderType::openai:
        label = QStringLiteral("OpenAI");
        break;
    case AIProviderType::anthropic:
        label = QStringLiteral("Anthropic");
        break;
    case AIProviderType::ollama:
        label = QStringLiteral("Ollama");
        break;
    case AIProviderType::deepseek:
        label = QStringLiteral("DeepSeek");
        break;
    }
    // An unset model and an empty one are treated alike. For Ollama with no model the row reads
    // "Ollama - 未指定".
    const QString model = config.model && !config.model->isEmpty() ? *config.model : QStringLiteral("未指定");
    return label + QStringLiteral(" - ") + model;
}

ModelSelectorSheetView::ModelSelectorSheetView(ModelSelectorController *controller, Manage onManage, QWidget *parent)
    : QWidget(parent), _controller(controller), _onManage(std::move(onManage)) {
    setObjectName(QStringLiteral("modelSelectorSheet"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 8);
    box->setSpacing(0);
    if (controller) {
        QPointer<ModelSelectorSheetView> self(this);
        // Rebuilding is put off to a later event loop turn: a notification can arrive while a row
        // of the present body is still handling its tap, and rebuild() deletes that row. `self` is
        // checked both on notification and in the timer.
        _listener = controller->addListener([self] {
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->rebuild();
                });
        });
    }
    rebuild();
}

ModelSelectorSheetView::~ModelSelectorSheetView() {
    // The controller may outlive this view, so the listener has to be taken off here; if the
    // controller went first, there is nothing left to detach from.
    if (_controller)
        _controller->removeListener(_listener);
}

// The middle of the sheet is a spinner while loading, the options once loaded, or nothing without
// a controller. The title above and the manage row below are added in each case, so the configs
// can be managed even during a load.
void ModelSelectorSheetView::rebuild() {
    delete _body.data();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ChatPopupStyle::handle());
    column->addWidget(ChatPopupStyle::titleRow(QStringLiteral("sparkles"), QStringLiteral("选择模型")));
    column->addWidget(ChatPopupStyle::dividerLine());
    QPointer<ModelSelectorSheetView> self(this);
    if (_controller && _controller->isLoading()) {
        auto *spinner = new LucideIcon(QStringLiteral("loader-circle"), 24);
        spinner->setObjectName(QStringLiteral("modelSheetSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (_controller) {
        QList<QWidget *> options;
        QPointer<ModelSelectorController> guard = _controller;
        for (const AIConfigInfo &config : _controller->configs) {
            const bool selected = _controller->selectedConfigUuid && *_controller->selectedConfigUuid == config.uuid;
            // The handler keeps its own copy of config, because a reference into `configs` would
            // dangle once the list is replaced.
            options << new ChatPopupRow({.icon = iconFor(config),
                                         .title = config.name,
                                         .subtitle = subtitleFor(config),
                                         .onTap = [self, guard, config] {
                                             if (!self || !guard)
                                                 return;
                                             closeChatPopup(self);
                                             fireAndForget(guard->onConfigSelected(config));
                                         },
                                         .selected = selected,
                                         .trailing = selected ? QStringLiteral("circle-check") : QStringLiteral("circle")});
        }
        column->addWidget(sheetScroll(sheetColumn(options, 6)), 1);
    }
    column->addWidget(ChatPopupStyle::dividerLine());
    auto *manage = new ChatPopupRow({.icon = QStringLiteral("sliders-horizontal"),
                                     .title = QStringLiteral("管理AI配置"),
                                     .subtitle = QStringLiteral("添加、编辑或删除模型配置"),
                                     .onTap = [self] {
                                         // Unlike a model row, this one doesn't close the sheet
                                         // but hands it to the callback, which decides what
                                         // happens to it.
                                         if (self && self->_onManage)
                                             fireAndForget(self->_onManage(self));
                                     },
                                     .primary = true});
    column->addWidget(sheetColumn({manage}, 0, QMargins(14, 8, 14, 4)));
    _body = body;
    layout()->addWidget(body);
    body->show();
}

QList<ChatPopupRow *> ModelSelectorSheetView::rows() const { return ChatPopupRow::rowsIn(_body); }

ChatPopupRow *ModelSelectorSheetView::row(const QString &title) const { return ChatPopupRow::titledIn(_body, title); }

bool ModelSelectorSheetView::showsSpinner() const {
    return _body && _body->findChild<QWidget *>(QStringLiteral("modelSheetSpinner"));
}

void ModelSelectorSheetView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    ChatPopupStyle::paintSheet(p, QRectF(rect()), ChatPopupStyle::scheme(this));
}

// ---- pending files ----

PendingFilesSheetController::PendingFilesSheetController(mobile::ChatViewController *chat, std::function<QCoro::Task<>()> pickFiles,
                                                         QObject *parent)
    : ui::MvcContextController(parent), _chat(chat), _pickFiles(std::move(pickFiles)) {}

mobile::ChatViewController *PendingFilesSheetController::chat() const { return _chat; }

int PendingFilesSheetController::fileCount() const { return _chat ? int(_chat->pendingFiles.size()) : 0; }

// Units step at 1024 and 1048576, and the larger ones are given with one decimal: 1023 is "1023
// B", 1536 is "1.5 KB" and 1572864 is "1.5 MB". Rounding comes after the unit is chosen, so
// 1048575 reads "1024.0 KB".
QString PendingFilesSheetController::sizeText(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// Taking out the last file closes the sheet, as an empty list has nothing to act on, and skips the
// redraw. With files left, the redraw refreshes both the rows and the count in the title: from 2
// files, one removal leaves "1个待发送文件".
void PendingFilesSheetController::removeFile(const QString &fileId) {
    if (!_chat)
        return;
    PendingFiles::removePendingFile(*_chat, fileId);
    if (_chat->pendingFiles.isEmpty()) {
        closeChatPopup(context);
        return;
    }
    updateView();
}

void PendingFilesSheetController::clearFiles() {
    if (_chat)
        PendingFiles::clearPendingFiles(*_chat);
    updateView();
}

// Without a picker the task ends at once; otherwise it lasts as long as the picker's own task, so
// a failure there passes on through this one.
QCoro::Task<> PendingFilesSheetController::pickFile() {
    if (!_pickFiles)
        co_return;
    auto picking = _pickFiles();
    co_await std::move(picking);
}

PendingFilesSheetView::PendingFilesSheetView(PendingFilesSheetController *controller, QWidget *parent)
    : ChatSheetView(controller, parent) {
    setObjectName(QStringLiteral("pendingFilesSheet"));
}

PendingFilesSheetController *PendingFilesSheetView::filesController() const {
    return static_cast<PendingFilesSheetController *>(controller());
}

void PendingFilesSheetView::fill(QVBoxLayout *body) {
    PendingFilesSheetController *c = filesController();
    QPointer<PendingFilesSheetView> self(this);
    QPointer<PendingFilesSheetController> guard(c);
    auto *close = new ChatPopupRow({.icon = QStringLiteral("x"), .title = QString(), .onTap = [self] { closeChatPopup(self); },
                                    .trailing = QString(), .minimumHeight = 32});
    close->setObjectName(QStringLiteral("pendingFilesClose"));
    close->setFixedSize(58, 40);
    close->setToolTip(QStringLiteral("关闭"));
    body->addWidget(ChatPopupStyle::titleRow(QStringLiteral("file-plus"),
                                             QString::number(c ? c->fileCount() : 0) + QStringLiteral("个待发送文件"), close));
    body->addWidget(ChatPopupStyle::dividerLine());
    QList<QWidget *> rows;
    if (c && c->chat()) {
        for (const Json &f : c->chat()->pendingFiles) {
            const QString name = sheetFileText(f, "fileName");
            const auto size = f.find("fileSize");
            // A size that is absent or not an integer counts as 0 and shows as "0 B", instead of
            // dropping the file from the list.
            const qint64 bytes = size != f.end() && size->is_number_integer() ? size->get<qint64>() : 0;
            const QString id = sheetFileText(f, "fileId");
            auto *line = new QWidget;
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(6);
            // This row has no onTap, so the file itself takes no taps; removal belongs to the
            // separate x row beside it, which holds the file's id by value.
            h->addWidget(new ChatPopupRow({.icon = QStringLiteral("file"),
                                           .title = name.isEmpty() ? QStringLiteral("未知文件") : name,
                                           .subtitle = PendingFilesSheetController::sizeText(bytes),
                                           .trailing = QString()}),
                         1);
            auto *remove = new ChatPopupRow({.icon = QStringLiteral("x"),
                                             .title = QString(),
                                             .onTap = [guard, id] {
                                                 if (guard)
                                                     guard->removeFile(id);
                                             },
                                             .trailing = QString()});
            remove->setObjectName(QStringLiteral("pendingFileRemove"));
            remove->setToolTip(QStringLiteral("移除"));
            remove->setFixedWidth(58);
            h->addWidget(remove);
            rows << line;
        }
    }
    QScrollArea *list = sheetScroll(sheetColumn(rows, 6));
    // Caps the list at 42% of the window's height, so a long one scrolls and leaves room for the
    // footer. A height of 844 gives int(354.48), that is 354 pixels.
    const int screen = window() ? window()->height() : 844;
    list->setMaximumHeight(int(screen * 0.42));
    body->addWidget(list, 1);
    auto *footer = new QWidget;
    auto *f = new QHBoxLayout(footer);
    f->setContentsMargins(14, 8, 14, 4);
    f->setSpacing(8);
    f->addWidget(new ChatPopupRow({.icon = QStringLiteral("plus"),
                                   .title = QStringLiteral("添加文件"),
                                   .onTap =
                                       [self, guard] {
                                           if (!self || !guard)
                                               return;
                                           closeChatPopup(self);
                                           fireAndForget(guard->pickFile());
                                       },
                                   .trailing = QString(),
                                   .primary = true}),
                 1);
    f->addWidget(new ChatPopupRow({.icon = QStringLiteral("trash-2"),
                                   .title = QStringLiteral("清空全部"),
                                   .onTap =
                                       [self, guard] {
                                           if (!self || !guard)
                                               return;
                                           // Clearing goes first: the controller may not outlast
                                           // the popup, so nothing here relies on it after the
                                           // close.
                                           guard->clearFiles();
                                           closeChatPopup(self);
                                       },
                                   .destructive = true,
                                   .trailing = QString()}),
                 1);
    body->addWidget(footer);
}

// ---- more actions ----

MoreActionsSheetController::MoreActionsSheetController(ChatControllerBase *chat, Callback openEmployeeDetail, Callback stopTask,
                                                       Callback switchDevice, Callback openModelConfig, Callback clearSession,
                                                       QObject *parent)
    : ui::MvcContextController(parent), openEmployeeDetail(std::move(openEmployeeDetail)), stopTask(std::move(stopTask)),
      switchDevice(std::move(switchDevice)), openModelConfig(std::move(openModelConfig)), clearSession(std::move(clearSession)),
      _chat(chat) {}

bool MoreActionsSheetController::canStopTask() const { return _chat && (_chat->isSending() || _chat->isStreaming()); }

// The callback is a parameter by value, so it stays valid even if closing the popup destroys this
// controller and the row that was tapped. It is called at once, not through the event loop as in
// ChatToolsSheetController::closeAndRun().
void MoreActionsSheetController::runAction(QWidget *context, Callback callback) {
    closeChatPopup(context);
    if (callback)
        callback();
}

MoreActionsSheetView::MoreActionsSheetView(MoreActionsSheetController *controller, QWidget *parent)
    : ChatSheetView(controller, parent) {
    setObjectName(QStringLiteral("moreActionsSheet"));
}

void MoreActionsSheetView::fill(QVBoxLayout *body) {
    auto *c = static_cast<MoreActionsSheetController *>(controller());
    body->addWidget(ChatPopupStyle::titleRow(QStringLiteral("ellipsis"), QStringLiteral("更多操作")));
    body->addWidget(ChatPopupStyle::dividerLine());
    if (!c)
        return;
    QPointer<MoreActionsSheetView> self(this);
    QPointer<MoreActionsSheetController> guard(c);
    const QColor error = ChatPopupStyle::scheme(this).error.toQColor();
    // A disabled item gets no callback at all, on top of its enabled flag. Labels are read as
    // UTF-8 because they hold Chinese text, while the icon names are plain ASCII.
    auto item = [&](const char *icon, const char *label, MoreActionsSheetController::Callback callback, bool enabled,
                    bool destructive, std::optional<QColor> accent) {
        ChatPopupRowSettings s;
        s.icon = QString::fromLatin1(icon);
        s.title = QString::fromUtf8(label);
        s.enabled = enabled;
        s.destructive = destructive;
        s.accent = accent;
        if (enabled)
            s.onTap = [self, guard, callback] {
                if (self && guard)
                    guard->runAction(self, callback);
            };
        return new ChatPopupRow(s);
    };
    // Read once, so the stop row's enabled flag and its error accent can't disagree. It is a
    // snapshot: the row follows the chat's state only at the next build.
    const bool stoppable = c->canStopTask();
    QList<QWidget *> rows{
        item("user-round", "员工详情", c->openEmployeeDetail, true, false, std::nullopt),
        item("circle-stop", "中断任务", c->stopTask, stoppable, false, stoppable ? std::optional<QColor>(error) : std::nullopt),
        item("arrow-up-down", "切换设备", c->switchDevice, true, false, std::nullopt),
        item("sliders-horizontal", "AI模型配置", c->openModelConfig, true, false, std::nullopt),
        item("trash-2", "清空会话", c->clearSession, true, true, std::nullopt),
    };
    body->addWidget(sheetScroll(sheetColumn(rows, 8)), 1);
}

// ---- one message's actions ----

namespace {

class MessageActionCell : public QWidget {
public:
    MessageActionCell(QString icon, QString label, bool destructive, std::function<void()> onTap)
        : _icon(std::move(icon)), _label(std::move(label)), _destructive(destructive), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("messageActionCell"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(64);
    }
    const QString &label() const { return _label; }
    bool hasHeightForWidth() const override { return true; }
    // Cells keep a width to height ratio of 1.2 but aren't lower than 64: a width of 84 gives 70,
    // matching sizeHint(), while a width of 60 gives 50 and is raised to 64.
    int heightForWidth(int w) const override { return std::max(64, int(w / 1.2)); }
    QSize sizeHint() const override { return QSize(84, 70); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ColorScheme s = ChatPopupStyle::scheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the block of icon box and label: 48 for the box and 22 for the label, being a
        // gap of 6 and a line of 16. In an 84 × 70 cell the box starts at (18, 0) and the label at
        // y 54. The lower bound of 0 keeps the box from moving above the top edge of a cell lower
        // than 70.
        const QRectF box((width() - 48) / 2.0, std::max(0.0, (height() - 48 - 22) / 2.0), 48, 48);
        p.setPen(Qt::NoPen);
        p.setBrush(_destructive ? schemeColor(s.errorContainer, 0.5) : schemeColor(s.surfaceContainerHighest, 0.5));
        p.drawRoundedRect(box, 12, 12);
        const QColor fg = _destructive ? s.error.toQColor() : s.primary.toQColor();
        LucideIconRenderer::paint(p, box.adjusted(13, 13, -13, -13), {_icon, 22, fg});
        const QFont f = sheetFont(12);
        p.setFont(f);
        p.setPen(_destructive ? fg : s.onSurface.toQColor());
        const QRectF text(0, box.bottom() + 6, width(), 16);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QFontMetricsF(f).elidedText(_label, Qt::ElideRight, width() - 4));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _icon, _label;
    bool _destructive;
    std::function<void()> _onTap;
};

} // namespace

// The order here is the order of the cells. Copy and forward are offered for each message; a
// failed or exhausted message of one's own gives copy, forward, resend, delete, and someone else's
// message with text gives copy, saveToNote, forward. Both fit the four columns of the grid.
QList<MessageAction> MessageActionSheet::actionsFor(const ChatMessage &m, bool own, const Callbacks &) {
    QList<MessageAction> out{MessageAction::copy};
    if (!own && !m.text().isEmpty())
        out << MessageAction::saveToNote;
    out << MessageAction::forward;
    using S = MessageProcessingStatus;
    if (own && (m.processingStatus == S::failed || m.processingStatus == S::exhausted))
        out << MessageAction::resend;
    if (own)
        out << MessageAction::delete_;
    return out;
}

QString MessageActionSheet::labelOf(MessageAction a) {
    switch (a) {
    case MessageAction::copy:
        return QStringLiteral("复制");
    case MessageAction::saveToNote:
        return QStringLiteral("存到笔记");
    case MessageAction::forward:
        return QStringLiteral("转发");
    case MessageAction::delete_:
        return QStringLiteral("删除");
    case MessageAction::resend:
        return QStringLiteral("重新发送");
    }
    return QString();
}

QString MessageActionSheet::iconOf(MessageAction a) {
    switch (a) {
    case MessageAction::copy:
        return QStringLiteral("copy");
    case MessageAction::saveToNote:
        return QStringLiteral("file-plus");
    case MessageAction::forward:
        return QStringLiteral("arrow-right");
    case MessageAction::delete_:
        return QStringLiteral("trash-2");
    case MessageAction::resend:
        return QStringLiteral("refresh-cw");
    }
    return QString();
}

// The actions are worked out from _message, since the parameter has already been moved from at
// that point. This relies on _message being declared before _actions, as members are initialised
// in declaration order.
MessageActionSheet::MessageActionSheet(ChatMessage message, bool own, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _actions(actionsFor(_message, own, callbacks)) {
    setObjectName(QStringLiteral("messageActionSheet"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(16, 0, 16, 8);
    box->setSpacing(8);
    box->addWidget(ChatPopupStyle::handle());
    auto *title = new QLabel(QStringLiteral("消息操作"));
    title->setObjectName(QStringLiteral("chatPopupTitleText"));
    title->setFont(sheetFont(16, QFont::DemiBold));
    box->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    QPointer<MessageActionSheet> self(this);
    for (int i = 0; i < _actions.size(); ++i) {
        const MessageAction a = _actions[i];
        // The cell closes the sheet with the action's number and does no more; show() maps the
        // number back and does the work after the sheet's task has ended.
        auto *cell = new MessageActionCell(iconOf(a), labelOf(a), a == MessageAction::delete_, [self, a] {
            if (self)
                closeChatPopup(self, int(a));
        });
        grid->addWidget(cell, i / 4, i % 4);
    }
    // All four columns get the same stretch, even empty ones, so three actions have cells as wide
    // as four would.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    box->addLayout(grid);
    box->addStretch(1);
}

QStringList MessageActionSheet::labels() const {
    QStringList out;
    for (MessageAction a : _actions)
        out << labelOf(a);
    return out;
}

// The static_cast relies on the object name: MessageActionCell sets messageActionCell on itself,
// so a widget of another class under this sheet must not take that name.
QWidget *MessageActionSheet::cell(const QString &label) const {
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("messageActionCell")))
        if (static_cast<MessageActionCell *>(w)->label() == label)
            return w;
    return nullptr;
}

void MessageActionSheet::paintEvent(QPaintEvent *) {
    const ColorScheme s = ChatPopupStyle::scheme(this);
    QPainter p(this);
    ChatPopupStyle::paintSheet(p, QRectF(rect()), s);
}

QCoro::Task<std::optional<MessageAction>> MessageActionSheet::show(QWidget *context, bool own, ChatMessage message, Callbacks callbacks) {
    QPointer<QWidget> ctx(context);
    // The sheet gets copies, as the message and the callbacks are needed again after it has
    // closed.
    auto *sheet = new MessageActionSheet(message, own, callbacks);
    const QVariant value = co_await showChatSheet(context, sheet, chat_sheet_share::messageActions);
    // Validity is tested before conversion: toInt() on an invalid QVariant gives 0, which could be
    // taken for an action numbered 0. A page that has gone in the meantime also cancels the
    // action.
    if (!value.isValid() || !ctx)
        co_return std::nullopt;
    const auto action = MessageAction(value.toInt());
    co_await run(ctx, action, message, callbacks);
    co_return action;
}

// Copying is done here and then reported through onCopy, and saving to a note is awaited here;
// forward, delete and resend are left wholly to their callbacks, so an unset one makes the action
// do nothing.
QCoro::Task<> MessageActionSheet::run(QWidget *context, MessageAction action, ChatMessage message, Callbacks callbacks) {
    QPointer<QWidget> ctx(context);
    switch (action) {
    case MessageAction::copy:
        QGuiApplication::clipboard()->setText(message.text());
        if (ctx)
            showShellToast(ctx, QStringLiteral("已复制到剪贴板"));
        if (callbacks.onCopy)
            callbacks.onCopy();
        break;
    case MessageAction::saveToNote:
        co_await BubbleActionButtons::saveMessageToNote(message, ctx);
        break;
    case MessageAction::forward:
        if (callbacks.onForward)
            callbacks.onForward();
        break;
    case MessageAction::delete_:
        if (callbacks.onDelete)
            callbacks.onDelete();
        break;
    case MessageAction::resend:
        if (callbacks.onResend)
            callbacks.onResend();
        break;
    }
}

} // namespace zorv

/*
 * Lays a conversation view over the whole stack and an input section along its bottom edge, both
 * bound to the tab's current chat controller. sync() replaces or refreshes the view, hands the
 * section new settings and places the two. Height flows the other way: a layout request or resize
 * of the section schedules one measure(), which turns its height into bottom padding for the view.
 * Chat controllers the tab replaces collect in _retired, to be freed after the view that used
 * them. Most callbacks hold their targets by QPointer, because tasks and timers can outlive them.
 */
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "moc_desktop_employee_chat_stack.cpp"

#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_bindings.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "features/ai/desktop/employee/message_tab/chat/employee_chat_view.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/desktop/employee/message_tab/chat/pending_files_panel.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "features/ai/desktop/employee/widget/employee_chat_header.h"
#include "kit/settings/settings_controls.h"
#include "features/ai/ui/chat_input_editor.h"
#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "features/ai/ui/spec_popup/spec_trigger_button.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/file_dialogs.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace zorv {

// One instance for the process, made on first use. A pickFiles function set here takes the place
// of the file dialog in ChatInputSection::pickFiles().
DesktopEmployeeChatSlots &DesktopEmployeeChatSlots::instance() {
    static DesktopEmployeeChatSlots slots;
    return slots;
}

namespace {

// Null for a missing tab, for a tab without a chat and for a controller of another type; callers
// treat all three as no conversation.
desktop::ChatViewController *chatStackChat(MessageTabController *tab) {
    return tab ? dynamic_cast<desktop::ChatViewController *>(tab->chatViewController()) : nullptr;
}

// Entries already destroyed elsewhere read as null and are skipped. The rest go through
// deleteLater(), so they live until control is back in the event loop.
void chatStackFree(const QList<QPointer<QObject>> &chats) {
    for (const QPointer<QObject> &chat : chats)
        if (chat)
            chat->deleteLater();
}

// The raised card of the input section.
class ChatInputCard : public QWidget {
public:
    ChatInputCard() {
        setObjectName(QStringLiteral("chatInputCard"));
        // Colours are read at paint time, so a repaint is all a theme change needs.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        QPainterPath path;
        // The half pixel inset keeps the 1 px outline inside the widget: at a width of 100 the
        // path runs from 0.5 to 99.5 and its stroke covers 0 to 100.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
        p.setPen(QPen(DesktopAiTeamStyle::line(c, 0.1), 1));
        p.drawPath(path);
    }
};

// The strip across the card's top edge: a vertical drag reports the upward movement.
class ChatInputHotspot : public QWidget {
public:
    explicit ChatInputHotspot(std::function<void(double)> onDelta) : _onDelta(std::move(onDelta)) {
        setObjectName(QStringLiteral("chatInputResizeHotspot"));
        setCursor(Qt::SizeVerCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    std::function<void(double)> _onDelta;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        _dragging = true;
        _lastY = event->globalPosition().y();
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (!_dragging)
            return;
        // Global coordinates, because the strip moves with the section it resizes and local ones
        // would shift under the pointer. Moving up from 300 to 290 reports +10, which the stack
        // adds to the editor height.
        const double y = event->globalPosition().y();
        const double delta = _lastY - y;
        _lastY = y;
        if (_onDelta)
            _onDelta(delta);
    }
    void mouseReleaseEvent(QMouseEvent *) override { _dragging = false; }

private:
    bool _dragging = false;
    double _lastY = 0;
};

} // namespace

// --- input section ---

ChatInputSection::ChatInputSection(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("chatInputSection"));
    _card = new ChatInputCard;
    // The card and the hotspot are in no layout; place() sets their geometry.
    _card->setParent(this);
    auto *cardBox = new QVBoxLayout(_card);
    cardBox->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    cardBox->setSpacing(0);
    // The tool row and the composer scroll inside the card when the pane is too low for them
    // (the header above keeps its place).
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("chatInputScroll"));
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("chatInputContent"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _scroll->setWidget(_content);
    cardBox->addWidget(_scroll);
    // The content lies inside a scroll area, so the section watches it directly to learn that it
    // needs another height.
    _content->installEventFilter(this);
    _toolbar = new QWidget;
    _toolbar->setObjectName(QStringLiteral("chatToolbar"));
    new SettingsWrapLayout(_toolbar, 6, 6);
    column->addWidget(_toolbar);
    _sendFile = new ComposerActionChip({.icon = QStringLiteral("upload")});
    _sendFile->setObjectName(QStringLiteral("sendFileChip"));
    _toolbar->layout()->addWidget(_sendFile);
    // The callback is looked up in _settings on each drag step, so setSettings() need not touch
    // the hotspot.
    _hotspot = new ChatInputHotspot([this](double d) {
        if (_settings.onEditorHeightDragDelta)
            _settings.onEditorHeightDragDelta(d);
    });
    _hotspot->setParent(this);
    // Has to follow the tool row and the send chip, since syncTrays() takes the chip out of that
    // row and puts it back.
    syncComposer();
    syncSendFile();
}

ChatInputSection::~ChatInputSection() = default;

void ChatInputSection::setSettings(Settings settings) {
    _settings = std::move(settings);
    syncComposer();
    syncSendFile();
    place();
}

// Without a chat the composer and trays stay as they were; the stack hides the section in that
// case.
void ChatInputSection::syncComposer() {
    desktop::ChatViewController *chat = _settings.chat;
    if (!chat)
        return;
    syncTrays();
    QPointer<desktop::ChatViewController> guard(chat);
    ChatInputEditorSettings s;
    s.onSend = [guard](QString text) -> QCoro::Task<> {
        // The inner coroutine takes its values as parameters, which are copied into its frame.
        // Captures live in the closure object and would be lost if that went away while the
        // message is still streaming.
        return [](QPointer<desktop::ChatViewController> c, QString t) -> QCoro::Task<> {
            // Without the line breaks the editor writes around the message.
            if (c)
                co_await c->streamMessage(assistantMessageText(t));
        }(guard, std::move(text));
    };
    s.isSending = chat->isSending();
    s.onStop = [guard] {
        if (guard)
            fireAndForget(guard->stopStreaming());
    };
    // A selector of another type leaves the composer without that controller.
    if (auto *model = dynamic_cast<ComposerChatModelSelector *>(&chat->modelSelectorController()))
        s.modelSelectorController = &model->controller();
    if (auto *project = dynamic_cast<ComposerChatProjectSelector *>(&chat->projectSelectorController()))
        s.projectSelectorController = &project->controller();
    s.hasAttachment = !chat->pendingFiles.isEmpty();
    s.minHeight = 48;
    s.maxHeight = 220;
    s.editorHeight = _settings.editorHeight;
    // A new composer only for another employee.
    if (_composer && _composerEmployee == chat->employeeId()) {
        // The same employee can come with a new chat controller. The kept editor then gets
        // callbacks bound to the new one, so sending and stopping reach the current chat.
        _composer->setSettings(std::move(s));
        return;
    }
    // Deleted at once, which also takes it out of the layout, so the column never holds two
    // editors.
    delete _composer.data();
    _composerEmployee = chat->employeeId();
    _composer = new ChatInputEditor(std::move(s));
    _composer->setObjectName(QStringLiteral("chat_input_") + chat->employeeId());
    _content->layout()->addWidget(_composer);
}

void ChatInputSection::syncTrays() {
    desktop::ChatViewController *chat = _settings.chat;
    if (!chat)
        return;
    QPointer<MessageTabController> tab = _settings.tab;
    auto openSpecs = [tab] {
        if (tab)
            fireAndForget(tab->openSpecPanel());
    };
    auto openTodos = [tab] {
        if (tab)
            fireAndForget(tab->openTodoPanel());
    };
    // The three buttons need an employee id, so they wait for the first chat. The send chip is
    // removed and added again to stay last in the row. Later calls only pass on the new id and
    // callbacks.
    if (!_spec) {
        auto *flow = _toolbar->layout();
        flow->removeWidget(_sendFile);
        _spec = new SpecTriggerButton(chat->employeeId(), openSpecs);
        _todo = new TodoTriggerButton(chat->employeeId(), openTodos);
        _files = new FileOperationsTriggerButton(chat->employeeId());
        for (QWidget *w : std::initializer_list<QWidget *>{_spec, _todo, _files})
            flow->addWidget(w);
        flow->addWidget(_sendFile);
        return;
    }
    _spec->setEmployeeId(chat->employeeId());
    _spec->setOnTap(openSpecs);
    _todo->setEmployeeId(chat->employeeId());
    _todo->setOnTap(openTodos);
    _files->setEmployeeId(chat->employeeId());
}

void ChatInputSection::syncSendFile() {
    desktop::ChatViewController *chat = _settings.chat;
    // With three files pending the badge reads "3" and the tooltip names the count; with none, the
    // fresh settings carry no badge.
    const int count = chat ? int(chat->pendingFiles.size()) : 0;
    ComposerActionChip::Settings s;
    s.icon = QStringLiteral("upload");
    if (count == 0) {
        s.tooltip = QStringLiteral("发送文件");
    } else {
        s.badge = QString::number(count);
        s.badgeHighlighted = true;
        s.tooltip = QStringLiteral("已选择 ") + QString::number(count) + QStringLiteral(" 个文件，点击查看");
    }
    s.onTap = [this] { onSendFileTapped(); };
    _sendFile->setSettings(std::move(s));
}

void ChatInputSection::onSendFileTapped() {
    desktop::ChatViewController *chat = _settings.chat;
    if (!chat)
        return;
    // With nothing pending a tap goes straight to the picker; otherwise it opens the popup, which
    // gets the picker as a callback.
    if (chat->pendingFiles.isEmpty()) {
        fireAndForget(pickFiles());
        return;
    }
    QPointer<ChatInputSection> self(this);
    PendingFilesPopup::open(_sendFile, chat, [self]() -> QCoro::Task<> {
        return [](QPointer<ChatInputSection> me) -> QCoro::Task<> {
            if (me)
                co_await me->pickFiles();
        }(self);
    });
}

QCoro::Task<> ChatInputSection::pickFiles() {
    QPointer<ChatInputSection> self(this);
    // The chat is fixed before the picker opens, so files chosen while the user switches
    // conversations still go to the one they were picked for.
    QPointer<desktop::ChatViewController> chat = _settings.chat;
    if (!chat)
        co_return;
    QStringList paths;
    auto &slots = DesktopEmployeeChatSlots::instance();
    if (slots.pickFiles) {
        auto picking = slots.pickFiles(this);
        paths = co_await std::move(picking);
    } else {
        paths = ui::openFileNames(this, QStringLiteral("选择文件"));
    }
    // One after another, in the picker's order.
    for (const QString &path : paths) {
        // Each addition can suspend, and the chat may be gone when it resumes.
        if (!chat)
            co_return;
        auto adding = PendingFiles::addPendingFile(*chat, path);
        co_await std::move(adding);
    }
    // Shows the count of the chat the section has now, which need not be the one that received the
    // files.
    if (self)
        self->syncSendFile();
}

// Uses the same card width as place(), and the sum mirrors the margins subtracted there, so a
// section of this height gives the content exactly the height it asked for. The side margin
// doubles as the bottom margin.
int ChatInputSection::heightForWidth(int width) const {
    const int cardWidth = std::min(kMaxCardWidth, std::max(1, width - 2 * kSideMargin));
    int h = _content->layout()->totalHeightForWidth(std::max(1, cardWidth - 2 * kCardPadding));
    // Negative when the layout's height does not depend on its width.
    if (h < 0)
        h = _content->sizeHint().height();
    return kTopMargin + 2 * kCardPadding + h + kSideMargin;
}

QSize ChatInputSection::sizeHint() const {
    const int w = width() > 0 ? width() : kMaxCardWidth + 2 * kSideMargin;
    return QSize(w, heightForWidth(w));
}

void ChatInputSection::place() {
    const int cardWidth = std::min(kMaxCardWidth, std::max(1, width() - 2 * kSideMargin));
    const int x = (width() - cardWidth) / 2;
    const int h = std::max(1, height() - kTopMargin - kSideMargin);
    _card->setGeometry(x, kTopMargin, cardWidth, h);
    // Starts 2 px above the card's edge and is raised over the card, so that a press on the edge
    // lands here.
    _hotspot->setGeometry(0, kTopMargin - 2, width(), kHotspotHeight);
    _hotspot->raise();
}

void ChatInputSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor shadow = DesktopLayoutTokens::popupShadowColor(currentDesktopTheme());
    // The shadow is painted by the section because the card cannot draw outside its own bounds.
    shadow.setAlphaF(shadow.alphaF() * 0.6);
    paintBoxShadow(p, QRectF(_card->geometry()), 14, BoxShadow{shadow, QPointF(0, 6), 18, 0});
}

void ChatInputSection::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

// The posted request reaches event(), and on its way passes the stack's filter on this section,
// which is how the stack hears of the new height.
bool ChatInputSection::eventFilter(QObject *watched, QEvent *event) {
    // The content's size changed (a taller editor, a wrapped tool row): the section's too.
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

bool ChatInputSection::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

// --- stack ---

DesktopEmployeeChatStack::DesktopEmployeeChatStack(MessageTabController *tab, QWidget *parent)
    : QWidget(parent), _tab(tab) {
    setObjectName(QStringLiteral("desktopEmployeeChatStack"));
    _syncTimer = new QTimer(this);
    _syncTimer->setSingleShot(true);
    _syncTimer->setInterval(0);
    connect(_syncTimer, &QTimer::timeout, this, &DesktopEmployeeChatStack::sync);
    if (_tab) {
        QPointer<DesktopEmployeeChatStack> self(this);
        // The stack takes over the controllers the tab replaces, since its view may still use
        // them. If the stack is gone, the callback disposes of the chat itself.
        _tab->setRetiredChatTaker([self](ui::MvcController *chat) {
            if (self)
                self->_retired << chat;
            else
                chat->deleteLater();
        });
    }
    sync();
    scheduleMeasure();
}

DesktopEmployeeChatStack::~DesktopEmployeeChatStack() {
    if (_tab)
        _tab->setRetiredChatTaker(nullptr);
    // The deferred deletion lets these chats outlive the child view, which goes in the base
    // destructor right after this.
    chatStackFree(_retired);
}

// A change of conversation waits for the next event loop turn, so several in a row cost one
// rebuild. If the tab goes from A to B and back to A before the timer fires, the view of A still
// fits: the timer is stopped and the view is only refreshed.
void DesktopEmployeeChatStack::requestSync() {
    if (_view && _viewChat != chatStackChat(_tab)) {
        _syncTimer->start();
        return;
    }
    _syncTimer->stop();
    sync();
}

bool DesktopEmployeeChatStack::isSyncWaiting() const { return _syncTimer->isActive(); }

void DesktopEmployeeChatStack::syncView() {
    desktop::ChatViewController *chat = chatStackChat(_tab);
    QPointer<MessageTabController> tab = _tab;
    EmployeeChatViewInputs in;
    in.onClearSession = [tab] {
        if (tab)
            fireAndForget(tab->clearCurrentSession());
    };
    in.onSpecTap = [tab](const SpecSummaryItem &item) {
        if (tab)
            tab->openSpecDetail(item.id, item.title);
    };
    in.onTodoTap = [tab](const TodoSummaryItem &item) {
        if (tab)
            tab->openTodoDetail(item.id, item.title);
    };
    in.isDetailPanelOpen = tab && tab->detailPanelController()->isPanelOpen;
    in.onToggleDetailPanel = [tab] {
        if (tab)
            tab->togglePanel();
    };
    in.bottomPadding = int(std::lround(_reservedInputHeight));
    if (_view && _viewChat == chat) {
        _view->setInputs(std::move(in));
        return;
    }
    // Keyed by the chat controller: a new one gets a new view. The old one is let go at once
    // and taken down on a timer's turn of its own (a posted call would join the turn that
    // paints the new conversation, which deleting its rows would lengthen), then the chat
    // controllers the tab replaced.
    if (EmployeeChatView *old = _view.data()) {
        old->dispose();
        old->hide();
        // The exchange empties _retired, so a controller replaced from now on waits for the next
        // change of view. The order inside matters: the view goes before the chats it may refer
        // to.
        QTimer::singleShot(1, this, [old = QPointer<EmployeeChatView>(old), retired = std::exchange(_retired, {})] {
            delete old.data();
            chatStackFree(retired);
        });
    } else {
        // No view is left that could use them.
        chatStackFree(std::exchange(_retired, {}));
    }
    // Cleared now, so that place() and measure() no longer reach the old view while it waits for
    // deletion.
    _view = nullptr;
    _viewChat = chat;
    if (!chat)
        return;
    _view = new EmployeeChatView(chat, std::move(in), this);
    _view->show();
    // A new child starts on top and would cover the input section.
    _view->lower();
}

void DesktopEmployeeChatStack::sync() {
    syncView();
    desktop::ChatViewController *chat = chatStackChat(_tab);
    ChatInputSection::Settings s;
    s.chat = chat;
    s.tab = _tab;
    s.editorHeight = _editorHeight;
    QPointer<DesktopEmployeeChatStack> self(this);
    s.onEditorHeightDragDelta = [self](double d) {
        if (self)
            self->onEditorHeightDragDelta(d);
    };
    if (!_input) {
        _input = new ChatInputSection(std::move(s), this);
        _input->installEventFilter(this);
    } else {
        _input->setSettings(std::move(s));
    }
    _input->setVisible(chat != nullptr);
    place();
    scheduleMeasure();
}

// At the upper limit a further upward drag clamps to the current height, the difference is 0 and
// no sync runs.
void DesktopEmployeeChatStack::onEditorHeightDragDelta(double delta) {
    const double next = std::clamp(_editorHeight + delta, kMinEditorHeight, kMaxEditorHeight);
    if (std::abs(next - _editorHeight) < 0.5)
        return;
    _editorHeight = next;
    sync();
}

// The flag merges all requests of one event loop turn into a single measurement, taken after the
// pending changes.
void DesktopEmployeeChatStack::scheduleMeasure() {
    if (_isMeasureScheduled)
        return;
    _isMeasureScheduled = true;
    QTimer::singleShot(0, this, [this] { measure(); });
}

// For callers that need the result now. The timer still fires, but finds the flag cleared and does
// nothing.
void DesktopEmployeeChatStack::flushMeasure() {
    if (_isMeasureScheduled)
        measure();
}

void DesktopEmployeeChatStack::measure() {
    if (!_isMeasureScheduled)
        return;
    _isMeasureScheduled = false;
    if (!isVisible() || !_input || !_input->isVisible())
        return;
    ++_measureCount;
    // The view keeps 24 px clear above the section: an input height of 150 asks for 174, unless
    // the initial reserve is larger.
    const double h = std::max(kInitialReservedHeight, double(inputHeight() + 24));
    // Ends the cycle in which placing the section resizes it and so schedules another measurement:
    // the next pass finds the same height and stops.
    if (std::abs(h - _reservedInputHeight) < 0.5)
        return;
    _reservedInputHeight = h;
    // Another conversation waits for its sync (which takes the height with it).
    if (_viewChat == chatStackChat(_tab))
        syncView();
    place();
}

int DesktopEmployeeChatStack::inputHeight() const {
    if (!_input)
        return 0;
    // In a stack 600 high with the header ending at 60, a natural height of 700 is cut to 540,
    // provided kLeastHeight is smaller. When less than kLeastHeight remains, that minimum wins.
    const int natural = _input->heightForWidth(width());
    // Below the header: the thread gives way first, then the section scrolls its content.
    int headerBottom = 0;
    // The layout is activated first, so the header's position is current and not that of the last
    // pass.
    if (_view && _view->header()) {
        if (QLayout *layout = _view->layout())
            layout->activate();
        headerBottom = _view->header()->mapTo(_view, QPoint(0, _view->header()->height())).y();
    }
    return std::min(natural, std::max(ChatInputSection::kLeastHeight, height() - headerBottom));
}

void DesktopEmployeeChatStack::place() {
    if (_view)
        _view->setGeometry(rect());
    if (_input) {
        // Anchored to the bottom: with a stack height of 600 and 150 for the section, its top is
        // at 450. The view keeps the full area beneath it and relies on its bottom padding.
        const int h = inputHeight();
        _input->setGeometry(0, height() - h, width(), h);
        _input->raise();
    }
}

void DesktopEmployeeChatStack::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
    scheduleMeasure();
}

bool DesktopEmployeeChatStack::eventFilter(QObject *watched, QEvent *event) {
    // The section's size changed (a taller editor, a wrapped tool row).
    if (watched == _input && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        // Only a layout request places the section again; a resize is usually the outcome of
        // place() itself and just needs measuring.
        if (event->type() == QEvent::LayoutRequest)
            place();
        scheduleMeasure();
    }
    return QWidget::eventFilter(watched, event);
}

ChatInputEditor *ChatInputSection::composer() const { return _composer; }

EmployeeChatView *DesktopEmployeeChatStack::chatView() const { return _view; }

} // namespace zorv

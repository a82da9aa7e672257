/*
 * Runs the phone's chat page: a header, the message list, an optional notice about the key store
 * and a composer, all laid out by hand on one stage widget. The constructor makes these parts
 * once, and build() afterwards brings them in line with the chat controller and ends by placing
 * them. Typed text flows from the input to the controller, while controller changes flow back
 * through the sync methods, with flags that stop the two directions from echoing each other.
 * Sheets and dialogs go first to replaceable slots and otherwise to built-in views. Because much
 * of the work is asynchronous, handlers hold guarded pointers and test them again after a wait.
 */
#include "features/ai/mobile/chat/mobile_ai_chat_page.h"
#include "moc_mobile_ai_chat_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "core/space/space_util.h"
#include "features/ai/desktop/employee/message_tab/chat/desktop_employee_chat_stack.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"
#include "features/ai/mobile/chat/mobile_chat_message_list.h"
#include "features/ai/mobile/chat/mobile_chat_palette.h"
#include "features/ai/mobile/chat/full_content/full_content_page.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_dialogs.h"
#include "features/ai/mobile/chat/sheets/mobile_chat_sheets.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "features/ai/ui/chat_summary_card/summary_items.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "features/ai/ui/shared/work_item_route_arguments.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/persistence/api_key_store_state.h"
#include "zorv_ui/file_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

// One set of slots serves all chat pages. It is created on first use, and an empty slot means that
// the page opens its built-in sheet or dialog.
MobileAiChatSlots &MobileAiChatSlots::instance() {
    static MobileAiChatSlots slots;
    return slots;
}

namespace {

// Sizes are given in unscaled pixels and pass through scaledTextPixels, so fonts made here follow
// the text scale.
QFont chatPageFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(scaledTextPixels(pixels));
    f.setWeight(weight);
    return f;
}

// Sets two roles because Qt widgets differ in the one they draw with: labels use WindowText, text
// editors use Text.
void chatPageColour(QWidget *w, const QColor &c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// Opens a slot and waits for it to finish. The name serves the log line written for an empty slot;
// the page methods test the slot before they call this, since an empty one sends them to the
// built-in view.
QCoro::Task<> chatPageSlot(const MobileAiChatSlots::Open &open, MobileAiChatPage *page, const char *name) {
    if (!open) {
        qInfo("mobile chat: no %s installed", name);
        co_return;
    }
    auto opening = open(page);
    co_await std::move(opening);
}

// Coroutines handed to sheets and dialogs take their inputs as parameters: a lambda's captures
// would go with the popup that holds the lambda while the coroutine still runs.
QCoro::Task<> chatPagePick(QPointer<MobileAiChatPage> page) {
    // The sheet that started this may outlive the page, in which case there is nothing left to add
    // files to.
    if (page)
        co_await page->handlePickFile();
}

QCoro::Task<> chatPageAfterSwitch(QPointer<MobileAiChatPage> page) {
    if (page)
        co_await page->afterDeviceSwitch();
}

// The sheet is closed before the settings open, so the settings are not stacked on top of it. The
// raw sheet pointer is not used after the close, while page and selector are tested afterwards,
// because closing may have taken them away.
QCoro::Task<> chatPageManageModels(QWidget *sheet, QPointer<MobileAiChatPage> page, QPointer<ModelSelectorController> selector) {
    closeChatPopup(sheet);
    if (page && selector)
        co_await selector->openSettings(page);
}

// Deletes by id and reports the outcome in a toast. The failure is logged even when the page has
// been closed during the wait; just the toast depends on the page still being there.
QCoro::Task<> chatPageDelete(QPointer<MobileAiChatPage> page, QPointer<mobile::ChatViewController> chat, QString id) {
    if (!chat)
        co_return;
    try {
        co_await chat->deleteMessage(id);
        if (page)
            page->toast(QStringLiteral("消息已删除"));
    } catch (...) {
        AILogger::error(QStringLiteral("删除消息失败"), std::current_exception());
        if (page)
            page->toast(QStringLiteral("删除失败"));
    }
}

// Holds its own copy of the message, so the retry does not depend on the list item it was started
// from. An exception from the controller ends here in the log and a toast and does not reach the
// caller.
QCoro::Task<> chatPageResend(QPointer<MobileAiChatPage> page, QPointer<mobile::ChatViewController> chat, ChatMessage message) {
    if (!chat)
        co_return;
    try {
        co_await chat->resendMessage(message);
        if (page)
            page->toast(QStringLiteral("正在重新发送..."));
    } catch (...) {
        AILogger::error(QStringLiteral("重新发送消息失败"), std::current_exception());
        if (page)
            page->toast(QStringLiteral("重新发送失败"));
    }
}

// Runs `action` on a tap (press and release inside).
class ChatTapArea : public QWidget {
public:
    std::function<void()> onTap;

protected:
    // Qt delivers the release to the widget that was pressed even when the finger has moved off
    // it. Testing the position lets the user cancel a tap by sliding away.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// The 38 × 38 send or stop circle.
class ChatSendButton : public ChatTapArea {
public:
    ChatSendButton() {
        setObjectName(QStringLiteral("mobileChatSend"));
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
    }
    // Accepts the words sendButtonState() produces: "disabled", "send" and "stop". An unchanged
    // state returns early, so the call made on each edit of the text does not cause a repaint.
    void setState(QString state) {
        if (state == _state)
            return;
        _state = std::move(state);
        setToolTip(_state == u"stop" ? QStringLiteral("停止回复") : QStringLiteral("发送"));
        update();
    }
    const QString &state() const { return _state; }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileChatPalette p = MobileChatPalette::inner(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Both "send" and "stop" get the glow and the gradient; the two differ in the icon alone.
        const bool lit = _state != u"disabled";
        if (lit) {
            QColor glow = p.accent;
            glow.setAlphaF(0.18f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            // With a 38 pixel button the circle is 34 wide and starts at x = 2. The glow reaches 2
            // pixels further on the left and right, which makes it 38 wide and fills the button's
            // width.
            painter.drawEllipse(r.adjusted(-2, 0, 2, 2));
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, p.accent);
            g.setColorAt(1, p.primaryGradientEnd());
            painter.setBrush(g);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.surfaceMuted);
        }
        painter.drawEllipse(r);
        LucideIconRenderer::paint(painter, r.adjusted(9, 9, -9, -9),
                                  {_state == u"stop" ? QStringLiteral("circle-stop") : QStringLiteral("send"), 18,
                                   lit ? p.onAccent : p.textMuted});
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A disabled circle still receives mouse events, so the tap is dropped here and onTap does
        // not run.
        if (_state != u"disabled")
            ChatTapArea::mouseReleaseEvent(event);
    }

private:
    // Starts disabled, matching an empty input, until the first sync sets the real state.
    QString _state = QStringLiteral("disabled");
};

// The 36 × 36 send-file button: a plain "plus", or with files pending an accent circle and a count badge.
class ChatSendFileButton : public ChatTapArea {
public:
    ChatSendFileButton() {
        setObjectName(QStringLiteral("mobileChatSendFile"));
        // The widget is larger than the 36 pixel circle, which sits at the bottom left. The spare
        // 4 pixels above and to the right let the badge stand out over the circle's edge.
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("发送文件"));
    }
    void setCount(int count) {
        if (count == _count)
            return;
        _count = count;
        update();
    }
    int count() const { return _count; }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileChatPalette p = MobileChatPalette::inner(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 4, 36, 36);
        // Without pending files just the plus is drawn, larger and in the secondary text colour,
        // with no circle or badge.
        if (_count <= 0) {
            LucideIconRenderer::paint(painter, circle.adjusted(7, 7, -7, -7), {QStringLiteral("plus"), 22, p.textSecondary});
            return;
        }
        QColor border = p.accent;
        border.setAlphaF(0.18f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(p.accentSoft);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        LucideIconRenderer::paint(painter, circle.adjusted(8, 8, -8, -8), {QStringLiteral("plus"), 20, p.accent});
        const QString n = QString::number(_count);
        painter.setFont(chatPageFont(10, QFont::DemiBold));
        // The badge is at least 18 pixels wide and grows with the number: a text 14 pixels wide
        // gives 14 + 8 = 22, so the badge starts at 40 - 22 = 18 and stays flush with the right
        // edge.
        const double w = std::max(18.0, QFontMetricsF(painter.font()).horizontalAdvance(n) + 8);
        const QRectF badge(width() - w, 0, w, 18);
        painter.setPen(QPen(p.surface, 2));
        painter.setBrush(p.accentTertiary);
        painter.drawRoundedRect(badge.adjusted(1, 1, -1, -1), 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, n);
    }

private:
    int _count = 0;
};

// A rounded box with a border, painted behind its layout.
class ChatPageBox : public QWidget {
public:
    std::function<void(QPainter &, const MobileChatPalette &, const QRectF &)> paint;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!paint)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres a one-pixel border on the pixel grid; without it the border
        // would be blurred and partly cut off at the widget's edge.
        paint(p, MobileChatPalette::inner(this), QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The composer's input: Enter sends, Shift+Enter breaks the line.
class ChatPageInput : public QPlainTextEdit {
public:
    std::function<void()> onSubmit;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Covers the main Enter key and the one on the number pad. Any other key, and Enter with
        // Shift, goes to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit)
                onSubmit();
            // Returning without the base class keeps the line break out of the text, even when no
            // onSubmit is set.
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// One line cut with an ellipsis at whatever width the layout gives it.
class ChatElidedLabel : public QLabel {
public:
    // A plain label asks for room for its whole text and would push the neighbouring buttons out
    // of the row. Reporting 10 pixels lets the layout shrink it.
    QSize minimumSizeHint() const override { return QSize(10, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // The text is cut at paint time for the current width, so text() still returns it in full
        // and a resize needs no new setText().
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// The avatar's connection dot.
class ChatConnectionDot : public QWidget {
public:
    explicit ChatConnectionDot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("mobileChatConnectionDot"));
        setFixedSize(10, 10);
        // The dot overlaps the avatar; letting mouse events through means a tap on it still
        // reaches the avatar's handler.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool offline = false;

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileChatPalette p = MobileChatPalette::inner(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.surface, 1.5));
        painter.setBrush(offline ? p.textMuted : p.statusAccent);
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

QString chatPageFileName(const Json &entry) {
    const auto it = entry.find("fileName");
    // The type is checked before the read because get throws on a value of another type. A
    // missing, non-string or empty name ends up as the "未知文件" label.
    const QString name = it != entry.end() && it->is_string() ? it->get<QString>() : QString();
    return name.isEmpty() ? QStringLiteral("未知文件") : name;
}

qint64 chatPageFileSize(const Json &entry) {
    const auto it = entry.find("fileSize");
    // A missing size or one that is not an integer counts as 0, so a malformed entry still gets
    // its line in the bar.
    return it != entry.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

} // namespace

MobileAiChatPage::MobileAiChatPage(mobile::ChatViewController *controller, QString sessionId, QWidget *parent)
    : ui::MvcView(controller, parent), _sessionId(std::move(sessionId)) {
    setObjectName(QStringLiteral("mobileAiChatPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QPointer<MobileAiChatPage> self(this);
    // A toast handler that is already set is left in place. The page's own handler holds a guarded
    // pointer, as the controller may call it when the page is gone.
    if (controller && !controller->onToast)
        controller->onToast = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
    // The stage starts without a parent: the background container that will hold it is not made
    // until build(), when the colour is known.
    _stage = new QWidget;
    _stage->setObjectName(QStringLiteral("mobileChatStage"));
    // The stage has no layout, so its children do not follow its size by themselves; the filter
    // turns its resize events into place() calls.
    _stage->installEventFilter(this);

    MobileChatMessageListInputs inputs;
    inputs.onLongPress = [self](const ChatMessage &m, bool own) {
        if (self)
            fireAndForget(self->handleMessageLongPress(m, own));
    };
    inputs.onTodoTap = [self](const TodoSummaryItem &i) {
        if (self)
            self->openTodoDetail(i);
    };
    inputs.onSpecTap = [self](const SpecSummaryItem &i) {
        if (self)
            self->openSpecEdit(i);
    };
    inputs.onToast = [self](const QString &t) {
        if (self)
            self->toast(t);
    };
    _list = new MobileChatMessageList(controller, std::move(inputs), _stage);
    _header = makeHeader();
    _header->setParent(_stage);
    _composer = makeComposer();
    _composer->setParent(_stage);
    _composer->installEventFilter(this);
    _keyNotice = new QLabel(_stage);
    _keyNotice->setObjectName(QStringLiteral("MobileChatKeyStoreNotice"));
    // Plain text keeps the notice from being interpreted as markup, whatever characters it
    // contains.
    _keyNotice->setTextFormat(Qt::PlainText);
    _keyNotice->setWordWrap(true);
    _keyNotice->setContentsMargins(12, 6, 12, 6);
    _keyNotice->hide();
}

MobileAiChatPage::~MobileAiChatPage() = default;

mobile::ChatViewController *MobileAiChatPage::chatController() const {
    // Unchecked, and valid because the constructor takes no other controller type. The pointer can
    // be null, so callers test it.
    return static_cast<mobile::ChatViewController *>(controller());
}

void MobileAiChatPage::toast(const QString &text) { showShellToast(this, text); }

// Builds the fixed widgets of the header. Texts, colours, the avatar picture and the dot's state
// are filled in by syncHeader(), which relies on the members set here.
QWidget *MobileAiChatPage::makeHeader() {
    QPointer<MobileAiChatPage> self(this);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("mobileChatHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 8, 8, 8);
    row->setSpacing(8);
    DesktopButton *back = mobile_employee::iconButton(QStringLiteral("chevron-left"), QStringLiteral("返回"), [self] {
        if (self)
            self->handleBack();
    });
    back->setObjectName(QStringLiteral("mobileChatBack"));
    row->addWidget(back);

    auto *avatarBox = new ChatTapArea;
    avatarBox->setObjectName(QStringLiteral("mobileChatAvatar"));
    avatarBox->setFixedSize(40, 40);
    avatarBox->onTap = [self] {
        if (self)
            fireAndForget(self->showDeviceSwitchDialog());
    };
    _dot = new ChatConnectionDot(avatarBox);
    _avatarBox = avatarBox;
    row->addWidget(avatarBox);

    auto *title = new ChatTapArea;
    title->setObjectName(QStringLiteral("mobileChatTitleBlock"));
    // Avatar and title block share one handler, so a tap on either opens the device switch.
    title->onTap = avatarBox->onTap;
    auto *texts = new QVBoxLayout(title);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    _title = new ChatElidedLabel;
    _title->setObjectName(QStringLiteral("mobileChatTitle"));
    _title->setFont(chatPageFont(16, QFont::DemiBold));
    // Together with the label's small size hint this lets long names shrink to an ellipsis, so the
    // menu button keeps its place on a narrow screen.
    _title->setMinimumWidth(10);
    _subtitle = new ChatElidedLabel;
    _subtitle->setObjectName(QStringLiteral("mobileChatSubtitle"));
    _subtitle->setFont(chatPageFont(12));
    _subtitle->setMinimumWidth(10);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _titleBlock = title;
    row->addWidget(title, 1);

    DesktopButton *more = mobile_employee::iconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), [self] {
        if (self)
            fireAndForget(self->showMoreActionSheet());
    });
    more->setObjectName(QStringLiteral("mobileChatMore"));
    row->addWidget(more);
    return header;
}

// Stacks the bar of pending files, hidden at first, above the rounded input row. The side buttons
// are aligned to the bottom, so they stay next to the last line when the input grows.
QWidget *MobileAiChatPage::makeComposer() {
    QPointer<MobileAiChatPage> self(this);
    auto *composer = new QWidget;
    composer->setObjectName(QStringLiteral("mobileChatComposer"));
    auto *column = new QVBoxLayout(composer);
    column->setContentsMargins(12, 4, 12, 10);
    column->setSpacing(8);

    auto *bar = new ChatPageBox;
    bar->setObjectName(QStringLiteral("mobileChatPendingBar"));
    bar->paint = [](QPainter &p, const MobileChatPalette &pal, const QRectF &r) {
        p.setPen(QPen(pal.hairline, 1));
        p.setBrush(pal.surfaceMuted);
        p.drawRoundedRect(r, 8, 8);
    };
    auto *barBox = new QVBoxLayout(bar);
    barBox->setContentsMargins(10, 8, 10, 8);
    barBox->setSpacing(4);
    bar->hide();
    _pendingBar = bar;
    column->addWidget(bar);

    auto *inputBox = new ChatPageBox;
    inputBox->setObjectName(QStringLiteral("mobileChatInputBox"));
    inputBox->paint = [](QPainter &p, const MobileChatPalette &pal, const QRectF &r) {
        p.setPen(QPen(pal.hairline, 1));
        p.setBrush(pal.isDark ? QColor(255, 255, 255, 13) : QColor(255, 255, 255, 235));
        p.drawRoundedRect(r, 24, 24);
    };
    inputBox->setMinimumHeight(48);
    auto *row = new QHBoxLayout(inputBox);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    auto *sendFile = new ChatSendFileButton;
    sendFile->onTap = [self] {
        if (!self || !self->chatController())
            return;
        // The same button has two jobs: with nothing pending it goes straight to the file picker,
        // otherwise it opens the sheet that lists the files already chosen.
        if (self->chatController()->pendingFiles.isEmpty())
            fireAndForget(self->handlePickFile());
        else
            fireAndForget(self->showPendingFilesSheet());
    };
    _sendFile = sendFile;
    row->addWidget(sendFile, 0, Qt::AlignBottom);
    DesktopButton *tools = mobile_employee::iconButton(QStringLiteral("sliders-horizontal"), QStringLiteral("上下文与工具"), [self] {
        if (self)
            fireAndForget(self->showChatToolsSheet());
    });
    tools->setObjectName(QStringLiteral("mobileChatTools"));
    row->addWidget(tools, 0, Qt::AlignBottom);

    auto *input = new ChatPageInput;
    input->setObjectName(QStringLiteral("mobileChatInput"));
    input->setFrameShape(QFrame::NoFrame);
    input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    input->viewport()->setAutoFillBackground(false);
    input->setAutoFillBackground(false);
    // The rounded box behind the input paints the background; an editor with its own fill would
    // hide that box's colour.
    input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    input->setFont(chatPageFont(15));
    input->document()->setDocumentMargin(2);
    input->onSubmit = [self] {
        if (self && self->_input)
            fireAndForget(self->sendInputText(self->_input->toPlainText()));
    };
    // Programmatic changes emit this signal too, which is why onInputEdited() checks the
    // _syncingInput flag.
    connect(input, &QPlainTextEdit::textChanged, this, [this] { onInputEdited(); });
    _input = input;
    // The viewport's width decides how much of the placeholder fits, so its resize events are
    // watched to cut the hint again.
    input->viewport()->installEventFilter(this);
    row->addWidget(input, 1, Qt::AlignVCenter);

    DesktopButton *mic = mobile_employee::iconButton(QStringLiteral("mic"), QStringLiteral("语音输入"), [self] {
        if (self)
            self->toast(QStringLiteral("语音输入暂未接入"));
    });
    mic->setObjectName(QStringLiteral("mobileChatVoice"));
    row->addWidget(mic, 0, Qt::AlignBottom);
    auto *send = new ChatSendButton;
    send->onTap = [self] {
        if (!self || !self->chatController())
            return;
        // The state is worked out afresh at the tap and not read from the painted button, so a
        // reply that has begun or ended since the last repaint is handled correctly.
        if (self->sendButtonState() == u"stop")
            fireAndForget(self->chatController()->stopStreaming());
        else if (self->_input)
            fireAndForget(self->sendInputText(self->_input->toPlainText()));
    };
    _send = send;
    row->addWidget(send, 0, Qt::AlignBottom);
    _inputBox = inputBox;
    column->addWidget(inputBox);
    return composer;
}

// ---- header ----

QString MobileAiChatPage::titleText() const {
    // The team name stands in until the controller has an employee.
    mobile::ChatViewController *c = chatController();
    return c && c->employee() ? c->employee()->name : QStringLiteral("AI团队");
}

QString MobileAiChatPage::deviceLabel() const {
    mobile::ChatViewController *c = chatController();
    // The checks run from the least to the most specific: no employee or an empty device id reads
    // as unbound, an id equal to this space's own id as this machine, and any other id by its
    // resolved name. Until that name is known, a general label for a remote device is used.
    if (!c || !c->employee())
        return QStringLiteral("未绑定");
    const std::optional<QString> &device = c->employee()->currentDeviceId;
    if (!device || device->isEmpty())
        return QStringLiteral("未绑定");
    if (*device == SpaceUtil::getCurrentSpaceId())
        return QStringLiteral("本机");
    return c->deviceName().value_or(QStringLiteral("远程设备"));
}

// Shortens counts for the subtitle with one decimal: 950 stays "950", 12345 becomes "12.3k" and
// 1500000 becomes "1.5m".
QString MobileAiChatPage::formatCompactTokenCount(std::int64_t n) {
    if (n >= 1000000)
        return QString::number(double(n) / 1000000.0, 'f', 1) + u'm';
    if (n >= 1000)
        return QString::number(double(n) / 1000.0, 'f', 1) + u'k';
    return QString::number(n);
}

// An empty record gives no text at all, which lets the header fall back to its hint about
// switching devices.
std::optional<QString> MobileAiChatPage::tokenTooltipFor(const pilot::TokenUsageRecord &u) {
    if (u.isEmpty())
        return std::nullopt;
    return QStringLiteral("输入: ") + QString::number(u.promptTokens) + QStringLiteral(" · 输出: ") +
           QString::number(u.completionTokens) + QStringLiteral(" · 总计: ") + QString::number(u.totalTokens) +
           QStringLiteral(" tokens");
}

std::optional<QString> MobileAiChatPage::tokenTooltip() const {
    mobile::ChatViewController *c = chatController();
    return c ? tokenTooltipFor(c->sessionUsage()) : std::nullopt;
}

// The order is connection, device, usage. A disconnected chat on this machine with 12345 tokens
// reads "离线 · 本机 · 12.3k tokens" once joined; the device is present in all cases, so the list is
// not empty.
QStringList MobileAiChatPage::appBarSubtitleParts(const QString &device) const {
    QStringList parts;
    mobile::ChatViewController *c = chatController();
    if (c && c->connectionState() == pilot::DeviceConnectionState::disconnected)
        parts << QStringLiteral("离线");
    parts << device;
    if (c && c->sessionUsage().isNotEmpty())
        parts << formatCompactTokenCount(c->sessionUsage().totalTokens) + QStringLiteral(" tokens");
    return parts;
}

// Brings the header in line with the controller. It also runs when the stage is resized, so the
// avatar is made again just when the name or picture address has changed.
void MobileAiChatPage::syncHeader() {
    mobile::ChatViewController *c = chatController();
    const MobileChatPalette pal = MobileChatPalette::inner(this);
    // Without a controller the expression yields a temporary, whose life the const reference
    // extends to the end of the method.
    const auto &e = c ? c->employee() : std::optional<pilot::AiEmployeeEntity>();
    const QString name = e ? e->name : QString();
    const std::optional<QString> url = e ? e->avatar : std::nullopt;
    // The line break separates the two parts, so that "ab" with "c" and "a" with "bc" do not give
    // the same key.
    const QString key = name + u'\n' + url.value_or(QString());
    if (!_avatar || key != _avatarKey) {
        delete _avatar.data();
        _avatarKey = key;
        _avatar = mobile_employee::avatar(name, url, 36, 10);
        _avatar->setParent(_avatarBox);
        // The tap belongs to the box around the avatar, so the picture lets mouse events through.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->setGeometry(0, 2, 36, 36);
        _avatar->show();
    }
    if (auto *dot = static_cast<ChatConnectionDot *>(_dot)) {
        dot->offline = c && c->connectionState() == pilot::DeviceConnectionState::disconnected;
        // The avatar fills x 0 to 36 and y 2 to 38 of its box. The 10 pixel dot at (28, 29)
        // therefore covers its lower right corner and stands out slightly beyond it.
        dot->move(28, 29);
        // A newly made avatar is stacked above its older siblings and would cover the dot.
        dot->raise();
        dot->update();
    }
    _title->setText(titleText());
    chatPageColour(_title, pal.text);
    const QStringList parts = appBarSubtitleParts(deviceLabel());
    _subtitle->setText(parts.join(QStringLiteral(" · ")));
    _subtitle->setVisible(!parts.isEmpty());
    chatPageColour(_subtitle, pal.textSecondary);
    _titleBlock->setToolTip(tokenTooltip().value_or(QStringLiteral("切换设备")));
}

// ---- composer ----

QString MobileAiChatPage::sendButtonState() const {
    mobile::ChatViewController *c = chatController();
    if (!c)
        return QStringLiteral("disabled");
    // Stopping takes priority over sending: text typed while a reply is running does not turn the
    // circle back into a send button.
    if (c->isSending() || c->isStreaming())
        return QStringLiteral("stop");
    // The field is the freshest source; the controller's text stands in while no field exists.
    // Files alone are enough to send, and text made up of blanks does not count.
    const QString text = _input ? _input->toPlainText() : c->inputText();
    return !text.trimmed().isEmpty() || !c->pendingFiles.isEmpty() ? QStringLiteral("send") : QStringLiteral("disabled");
}

QString MobileAiChatPage::inputHint() const {
    // With files pending the typed text becomes an optional remark to them, so the hint changes.
    mobile::ChatViewController *c = chatController();
    return c && !c->pendingFiles.isEmpty() ? QStringLiteral("添加备注（可选）...") : QStringLiteral("输入消息，或粘贴文件路径");
}

int MobileAiChatPage::sendFileBadge() const { return static_cast<ChatSendFileButton *>(_sendFile)->count(); }

QStringList MobileAiChatPage::pendingBarLines() const {
    QStringList lines;
    // isHidden() reports an explicit hide of the bar itself, so the lines can be read even when
    // the page around it is not on screen.
    if (!_pendingBar || _pendingBar->isHidden())
        return lines;
    // The labels may show shortened text; the property set by syncPendingBar() holds the full
    // line.
    for (QLabel *l : _pendingBar->findChildren<QLabel *>())
        lines << l->property("fullText").toString();
    return lines;
}

// Empties the bar and fills it again from the controller's list: a heading with the clear button,
// up to three files and a line for the rest.
void MobileAiChatPage::syncPendingBar() {
    mobile::ChatViewController *c = chatController();
    const QList<Json> files = c ? c->pendingFiles : QList<Json>();
    auto *box = static_cast<QVBoxLayout *>(_pendingBar->layout());
    while (QLayoutItem *item = box->takeAt(0)) {
        // Runs from a rebuild, never inside one of these widgets' own events.
        delete item->widget();
        // takeAt() hands the layout item to the caller, and deleting an item does not delete the
        // widget it refers to. Both are therefore deleted, the widget first, as the item is needed
        // to reach it.
        delete item;
    }
    _pendingBar->setVisible(!files.isEmpty());
    if (files.isEmpty())
        return;
    const MobileChatPalette pal = MobileChatPalette::inner(this);
    QPointer<MobileAiChatPage> self(this);
    auto label = [](const QString &text, const QColor &colour, QFont font) {
        auto *l = new QLabel(text);
        // Keeps the whole text for pendingBarLines(), since the visible text of a file line is cut
        // below.
        l->setProperty("fullText", text);
        l->setFont(font);
        l->setMinimumWidth(10);
        chatPageColour(l, colour);
        return l;
    };
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(6);
    headRow->addWidget(new LucideIcon(QStringLiteral("file-plus"), 16, pal.accent));
    headRow->addWidget(label(QString::number(files.size()) + QStringLiteral("个文件待发送"), pal.accent, chatPageFont(13, QFont::DemiBold)), 1);
    auto *clear = new ChatTapArea;
    clear->setObjectName(QStringLiteral("mobileChatPendingClear"));
    clear->setFixedSize(22, 22);
    clear->setCursor(Qt::PointingHandCursor);
    auto *x = new LucideIcon(QStringLiteral("x"), 16, pal.textMuted, std::nullopt, clear);
    x->move(3, 3);
    // Without this the icon would take the tap, and the area that holds onTap would not see it.
    x->setAttribute(Qt::WA_TransparentForMouseEvents);
    clear->onTap = [self] {
        if (self && self->chatController())
            PendingFiles::clearPendingFiles(*self->chatController());
    };
    headRow->addWidget(clear);
    box->addWidget(head);
    // Sets aside 60 pixels for the margins, the icon and the spacing: a bar 336 wide leaves 276
    // for the text. The lower bound keeps the width usable when the bar has not been laid out yet.
    const int width = std::max(60, _pendingBar->width() - 60);
    // Limits the bar's height: five files give three lines and a closing "...还有2个文件", while
    // exactly three give no closing line.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, files.size()); ++i) {
        auto *line = new QWidget;
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(6);
        lineRow->addWidget(new LucideIcon(QStringLiteral("file"), 14, pal.textMuted));
        const QString text = chatPageFileName(files[i]) + QStringLiteral("  (") + PendingFiles::sizeText(chatPageFileSize(files[i])) + u')';
        QLabel *l = label(text, pal.textSecondary, chatPageFont(12));
        l->setText(l->fontMetrics().elidedText(text, Qt::ElideRight, width));
        lineRow->addWidget(l, 1);
        box->addWidget(line);
    }
    if (files.size() > 3)
        box->addWidget(label(QStringLiteral("...还有") + QString::number(files.size() - 3) + QStringLiteral("个文件"), pal.textMuted,
                             chatPageFont(12)));
    // Shown now, so that the composer's height counts them at once.
    for (int i = 0; i < box->count(); ++i)
        if (QWidget *w = box->itemAt(i)->widget())
            w->show();
}

// Copies the controller's state into the composer. The pending bar is refreshed before the input
// height, because syncInputHeight() ends in place(), which measures the whole composer including
// the bar.
void MobileAiChatPage::syncComposer() {
    mobile::ChatViewController *c = chatController();
    if (!c)
        return;
    // Writing just when the texts differ preserves the cursor while the user types. During a
    // hand-over the field is left alone, so what is typed meanwhile is not replaced from the
    // controller.
    if (_input->toPlainText() != c->inputText() && !_handingOver) {
        // setPlainText() emits textChanged; the flag keeps onInputEdited() from writing the same
        // text back and from laying out in the middle of the sync.
        _syncingInput = true;
        _input->setPlainText(c->inputText());
        _input->moveCursor(QTextCursor::End);
        _syncingInput = false;
    }
    fitInputHint();
    const MobileChatPalette pal = MobileChatPalette::inner(this);
    QPalette ip = _input->palette();
    ip.setColor(QPalette::Text, pal.text);
    ip.setColor(QPalette::PlaceholderText, pal.textMuted);
    ip.setColor(QPalette::Highlight, pal.accentSoft);
    _input->setPalette(ip);
    _input->setCursorWidth(2);
    // _send and _sendFile are held as plain widgets. The casts rely on makeComposer() having put
    // exactly these two classes there.
    static_cast<ChatSendButton *>(_send)->setState(sendButtonState());
    static_cast<ChatSendFileButton *>(_sendFile)->setCount(int(c->pendingFiles.size()));
    _sendFile->setToolTip(c->pendingFiles.isEmpty() ? QStringLiteral("发送文件") : QString());
    syncPendingBar();
    syncInputHeight();
}

void MobileAiChatPage::fitInputHint() {
    // The input is one line high while empty: a hint wrapped on a narrow screen would show cut in
    // half, so it is elided to the line (the placeholder is drawn inside the document margins).
    const QString hint = inputHint();
    // Removes the document margin on both sides and one pixel of slack: a viewport of 200 with a
    // margin of 2 leaves 200 - 4 - 1 = 195. Before the first layout the result can be zero or
    // less, and the hint is then used uncut.
    const int width = _input->viewport()->width() - 2 * int(std::ceil(_input->document()->documentMargin())) - 1;
    const QString shown = width > 0 ? _input->fontMetrics().elidedText(hint, Qt::ElideRight, width) : hint;
    // Skipping an unchanged hint avoids needless repaints, as this runs on each sync and on each
    // viewport resize.
    if (_input->placeholderText() != shown)
        _input->setPlaceholderText(shown);
}

void MobileAiChatPage::syncInputHeight() {
    // One to four lines, then it scrolls.
    const int line = _input->fontMetrics().lineSpacing();
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs: one long paragraph over three rows counts
    // as 3. A block without a finished layout reports no lines and is counted as 1.
    for (QTextBlock b = _input->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 4);
    // With a line spacing of 20, one line gives 32 pixels and three give 72; from four lines on
    // the height stays at 92 and the scroll bar takes over.
    _input->setFixedHeight(lines * line + 12);
    place();
}

// Carries the user's edits to the controller and then updates what depends on the text: the
// circle's state and the input's height. Changes made by the page itself are skipped, since the
// code making them does its own syncing.
void MobileAiChatPage::onInputEdited() {
    if (_syncingInput)
        return;
    if (mobile::ChatViewController *c = chatController())
        c->setInputText(_input->toPlainText());
    static_cast<ChatSendButton *>(_send)->setState(sendButtonState());
    syncInputHeight();
}

// ---- layout ----

void MobileAiChatPage::build() {
    // The stage and its parts survive repeated builds and are just updated here, so the input
    // keeps its cursor and the list stays the same object.
    mobile::ChatViewController *c = chatController();
    if (!c)
        return;
    const MobileChatPalette outer = MobileChatPalette::of(schemeOf(this));
    if (!_background || _backgroundColour != outer.background) {
        // The background container takes its colour when made.
        _stage->setParent(nullptr);
        // Deleting a widget deletes its children. The stage had to be detached beforehand, or the
        // list, header and composer would be destroyed with the old container.
        delete _background;
        _backgroundColour = outer.background;
        BackgroundContainer::Settings s;
        s.child = _stage;
        s.decoration = outer.background;
        _background = new BackgroundContainer(s);
        layout()->addWidget(_background);
    }
    _list->sync();
    syncHeader();
    syncComposer();
    // The model's key the key store cannot give: said under the header, not left to a failed send.
    std::optional<QString> notice = AIConfigServiceImpl::keyStoreProblem();
    if (!notice && pilot::apiKeyDataKeyUnreadable())
        notice = AIConfigServiceImpl::kKeyStoreProblem;
    // When the problem goes away the old text stays in the label, which does no harm because the
    // label is hidden below.
    if (notice && _keyNotice->text() != *notice)
        _keyNotice->setText(*notice);
    const MobileChatPalette pal = MobileChatPalette::inner(this);
    // Set on each build so that a changed palette reaches the notice. The background is written
    // with its alpha value, as the plain name of a colour would drop the transparency.
    _keyNotice->setStyleSheet(scaledTextCss(QStringLiteral("QLabel#MobileChatKeyStoreNotice { color: %1; background: %2; font-size: 13px; }")
                                                .arg(pal.error.name(), pal.errorSoft.name(QColor::HexArgb))));
    _keyNotice->setVisible(notice.has_value());
    // Nothing to write to or act on while the conversation's employee does not exist.
    _composer->setVisible(!c->isEmployeeMissing());
    // The button is found by the object name given in makeHeader(), so the two strings have to
    // stay equal.
    if (QWidget *more = _header->findChild<QWidget *>(QStringLiteral("mobileChatMore")))
        more->setVisible(!c->isEmployeeMissing());
    // Comes last because the notice's visibility and the composer's size, both settled above,
    // decide the geometry.
    place();
}

// Positions the parts by hand, because the composer may overlap the list, which a box layout would
// not allow. It may be called at any time and as often as needed; it works from the current sizes.
void MobileAiChatPage::place() {
    if (!_stage)
        return;
    const QRect r = _stage->rect();
    const int w = r.width();
    _header->setGeometry(0, 0, w, kHeaderHeight);
    mobile::ChatViewController *c = chatController();
    const bool files = c && !c->pendingFiles.isEmpty();
    // Never less than kComposerInset, so the composer covers the strip kept free below the list
    // even when its own content is lower.
    const int composerHeight = std::max(_composer->sizeHint().height(), kComposerInset);
    _composer->setGeometry(0, r.height() - composerHeight, w, composerHeight);
    const int bottom = files ? kComposerInsetWithFiles : kComposerInset;
    int top = kHeaderHeight;
    if (_keyNotice->isVisible()) {
        // The notice wraps, so its height depends on the width. While visible it moves the top of
        // the list down by that height and does not cover any messages.
        const int noticeHeight = _keyNotice->heightForWidth(w);
        _keyNotice->setGeometry(0, kHeaderHeight, w, noticeHeight);
        top += noticeHeight;
    }
    // The lower edge uses one of two fixed insets and not the measured composer, so the list keeps
    // its size while the input grows. The max() guards against a negative height on a very short
    // stage.
    _list->setGeometry(0, top, w, std::max(0, r.height() - top - bottom));
    // A composer taller than the inset (a bar of several files) would hide the newest items.
    _list->thread()->setBottomPadding(MobileChatMessageList::kBottomInset + std::max(0, composerHeight - bottom));
    // The children overlap, so they are stacked above the list again; otherwise messages could be
    // drawn over the composer.
    _header->raise();
    _keyNotice->raise();
    _composer->raise();
}

void MobileAiChatPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    place();
}

bool MobileAiChatPage::eventFilter(QObject *watched, QEvent *event) {
    // The stage has no layout that would react when the composer's preferred size changes, for
    // instance after files are added. The request is picked up here and answered with a new
    // placement.
    if (watched == _composer && event->type() == QEvent::LayoutRequest)
        place();
    if (_input && watched == _input->viewport() && event->type() == QEvent::Resize)
        fitInputHint();
    if (watched == _stage && event->type() == QEvent::Resize) {
        place();
        if (chatController())
            syncHeader();
    }
    // The events are observed, not consumed: the base class decides the return value, and the
    // widgets still handle their own resizing.
    return ui::MvcView::eventFilter(watched, event);
}

// ---- operations ----

void MobileAiChatPage::handleBack() {
    Router &router = Routes::of(this);
    // With no page below this one the tap has no effect, so the router is not asked to pop its
    // last page.
    if (router.canPop())
        router.pop();
}

// Empties the field at once and then waits for the controller to take the message. Enter and the
// send circle both end up here. The text is passed by value, because the field it came from is
// cleared while the coroutine is running.
QCoro::Task<> MobileAiChatPage::sendInputText(QString text) {
    QPointer<MobileAiChatPage> self(this);
    QPointer<mobile::ChatViewController> chat = chatController();
    // A hand-over in progress blocks a second send, which also holds for a new text typed during
    // the wait.
    if (!chat || _handingOver)
        co_return;
    if (text.trimmed().isEmpty() && chat->pendingFiles.isEmpty())
        co_return;
    // The page takes the text now: a second tap or Enter before the agent has it finds nothing to send.
    _handingOver = true;
    // clear() would otherwise run onInputEdited(). The controller's text is instead emptied
    // explicitly two steps further on, before syncComposer() compares the two.
    _syncingInput = true;
    _input->clear();
    _syncingInput = false;
    chat->setInputText(QString());
    syncComposer();
    try {
        auto sending = chat->sendMessage(text);
        co_await std::move(sending);
    } catch (...) {
        AILogger::error(QStringLiteral("发送消息失败"), std::current_exception());
        if (self)
            toast(QStringLiteral("发送失败: ") + AILogger::errorText(std::current_exception()));
    }
    // The page may have been closed during the wait, and the lines below write to its members.
    if (!self)
        co_return;
    // Reached after success and after a caught failure alike. If the flag stayed set, the page
    // would refuse all further messages.
    _handingOver = false;
    syncComposer();
}

QCoro::Task<> MobileAiChatPage::handlePickFile() {
    QPointer<MobileAiChatPage> self(this);
    QPointer<mobile::ChatViewController> chat = chatController();
    if (!chat)
        co_return;
    QStringList paths;
    auto &slots = DesktopEmployeeChatSlots::instance();
    // An installed picker takes the place of the system's file dialog. The slot is shared with the
    // desktop chat, so setting it affects both.
    if (slots.pickFiles) {
        auto picking = slots.pickFiles(this);
        paths = co_await std::move(picking);
    } else {
        paths = ui::openFileNames(this, QStringLiteral("选择文件"));
    }
    for (const QString &path : paths) {
        // Each file is added with a wait, and the controller may be gone after any of them; the
        // remaining paths are then dropped.
        if (!chat)
            co_return;
        auto adding = PendingFiles::addPendingFile(*chat, path);
        co_await std::move(adding);
    }
}

QCoro::Task<> MobileAiChatPage::showChatToolsSheet() {
    // A slot that is set replaces the built-in sheet entirely, and none of the code below runs.
    // The other sheet methods follow the same pattern.
    if (const auto &open = MobileAiChatSlots::instance().showChatToolsSheet) {
        co_await chatPageSlot(open, this, "tools sheet");
        co_return;
    }
    mobile::ChatViewController *c = chatController();
    if (!c)
        co_return;
    QPointer<MobileAiChatPage> self(this);
    // Turns a page coroutine into the plain callback the sheet expects. The callback does nothing
    // once the page is gone, and the started operation runs on its own without the sheet waiting
    // for it.
    auto later = [self](QCoro::Task<> (MobileAiChatPage::*op)()) {
        return [self, op] {
            if (self)
                fireAndForget((self.data()->*op)());
        };
    };
    auto *controller = new ChatToolsSheetController(c->agentProxy(), c, later(&MobileAiChatPage::showModelBottomSheet),
                                                    later(&MobileAiChatPage::showPendingFilesSheet),
                                                    later(&MobileAiChatPage::showProjectBottomSheet),
                                                    later(&MobileAiChatPage::handlePickFile));
    auto *view = new ChatToolsSheetView(controller);
    // The view needs its controller at construction, so ownership is settled afterwards: the
    // controller now lives as long as the sheet's view.
    controller->setParent(view);
    co_await showChatSheet(this, view, chat_sheet_share::tools);
}

QCoro::Task<> MobileAiChatPage::showModelBottomSheet() {
    if (const auto &open = MobileAiChatSlots::instance().showModelBottomSheet) {
        co_await chatPageSlot(open, this, "model sheet");
        co_return;
    }
    mobile::ChatViewController *c = chatController();
    // The page can work with one kind of selector. For any other kind, or without a controller,
    // the cast gives null and no sheet is opened.
    auto *model = c ? dynamic_cast<ComposerChatModelSelector *>(&c->modelSelectorController()) : nullptr;
    if (!model)
        co_return;
    QPointer<MobileAiChatPage> self(this);
    QPointer<ModelSelectorController> selector(&model->controller());
    // The view may outlive the selector or the page, so both are handed on as guarded pointers and
    // tested when the user chooses to manage the models.
    auto *view = new ModelSelectorSheetView(selector, [self, selector](QWidget *sheet) { return chatPageManageModels(sheet, self, selector); });
    co_await showChatSheet(this, view, chat_sheet_share::model);
}

QCoro::Task<> MobileAiChatPage::showPendingFilesSheet() {
    if (const auto &open = MobileAiChatSlots::instance().showPendingFilesSheet) {
        co_await chatPageSlot(open, this, "pending files sheet");
        co_return;
    }
    mobile::ChatViewController *c = chatController();
    if (!c)
        co_return;
    QPointer<MobileAiChatPage> self(this);
    // Picking more files goes through a free coroutine with the page as a parameter, so it can
    // finish even if the sheet and this closure are destroyed first.
    auto *controller = new PendingFilesSheetController(c, [self] { return chatPagePick(self); });
    auto *view = new PendingFilesSheetView(controller);
    controller->setParent(view);
    co_await showChatSheet(this, view, chat_sheet_share::pendingFiles);
}

QCoro::Task<> MobileAiChatPage::showMoreActionSheet() {
    if (const auto &open = MobileAiChatSlots::instance().showMoreActionSheet) {
        co_await chatPageSlot(open, this, "more actions sheet");
        co_return;
    }
    mobile::ChatViewController *c = chatController();
    if (!c)
        co_return;
    QPointer<MobileAiChatPage> self(this);
    QPointer<mobile::ChatViewController> chat(c);
    // The actions are matched by position: employee details, stop the reply, switch the device,
    // configure models, clear the session. Several have the same type, so swapping two would
    // compile and attach the wrong action.
    auto *controller = new MoreActionsSheetController(
        c,
        [self, chat] {
            if (!self || !chat)
                return;
            // The router and the location are parameters and not captures. The closure is a
            // temporary that ends with this statement, while the coroutine's frame keeps its own
            // copies of the parameters.
            fireAndForget([](Router *r, QString to) -> QCoro::Task<> {
                auto pushed = r->push(to, true);
                co_await std::move(pushed);
            }(&Routes::of(self), QStringLiteral("/mobile/ai/employee/detail/") + chat->employeeId()));
        },
        [chat] {
            if (chat)
                fireAndForget(chat->stopStreaming());
        },
        [self] {
            if (self)
                fireAndForget(self->showDeviceSwitchDialog());
        },
        [self] {
            if (self)
                fireAndForget(self->openModelConfig());
        },
        [self] {
            if (self)
                fireAndForget(self->handleClearSession());
        });
    auto *view = new MoreActionsSheetView(controller);
    controller->setParent(view);
    co_await showChatSheet(this, view, chat_sheet_share::moreActions);
}

QCoro::Task<> MobileAiChatPage::handleClearSession() {
    if (const auto &open = MobileAiChatSlots::instance().showClearSessionDialog) {
        co_await chatPageSlot(open, this, "clear session dialog");
        co_return;
    }
    if (mobile::ChatViewController *c = chatController())
        co_await ClearSessionDialogView::show(this, c);
}

QCoro::Task<> MobileAiChatPage::showDeviceSwitchDialog() {
    mobile::ChatViewController *c = chatController();
    // Tested ahead of the slot here, unlike in the sheet methods, because without an employee
    // there is no device binding to change, whichever dialog is used.
    if (!c || !c->employee())
        co_return;
    if (const auto &open = MobileAiChatSlots::instance().showDeviceSwitchDialog) {
        co_await chatPageSlot(open, this, "device switch dialog");
        co_return;
    }
    QPointer<MobileAiChatPage> self(this);
    // Runs when the dialog reports a switch. It starts a free coroutine, so the follow-up work
    // depends on the page alone and not on the dialog.
    std::function<QCoro::Task<>()> afterSwitch = [self] { return chatPageAfterSwitch(self); };
    co_await DeviceSwitchDialogView::show(this, *c->employee(), std::move(afterSwitch));
}

QCoro::Task<> MobileAiChatPage::showProjectBottomSheet() {
    QPointer<mobile::ChatViewController> chat = chatController();
    if (!chat)
        co_return;
    // As with the models, just one selector type offers a picker; with any other type the call
    // ends without opening anything.
    auto *project = dynamic_cast<ComposerChatProjectSelector *>(&chat->projectSelectorController());
    if (!project)
        co_return;
    auto opening = project->controller().openProjectPicker(this);
    co_await std::move(opening);
}

QCoro::Task<> MobileAiChatPage::afterDeviceSwitch() {
    QPointer<mobile::ChatViewController> chat = chatController();
    if (!chat)
        co_return;
    // The switch has to be finished before the name is looked up, since the client tested and
    // passed on below is the one the controller holds afterwards.
    co_await chat->onDeviceSwitched();
    // Tested again after the wait: the chat may have been closed, or there may be no client to ask
    // for a name.
    if (!chat || !chat->deviceClient())
        co_return;
    co_await chat->resolveDeviceName(chat->deviceClient());
}

QCoro::Task<> MobileAiChatPage::openModelConfig() {
    QPointer<MobileAiChatPage> self(this);
    QPointer<mobile::ChatViewController> chat = chatController();
    auto pushing = Routes::of(this).push(QStringLiteral("/mobile/ai/model-config"));
    co_await std::move(pushing);
    if (!chat)
        co_return;
    // Done after the push has completed, so the selector reloads its state for the chat. The
    // controller is tested first, as it may have gone during the wait.
    co_await chat->modelSelectorController().refresh();
}

QCoro::Task<> MobileAiChatPage::handleMessageLongPress(ChatMessage message, bool own) {
    QPointer<MobileAiChatPage> self(this);
    QPointer<mobile::ChatViewController> chat = chatController();
    // Copied and not referenced, so this call keeps a valid function even if the slot is replaced
    // while the actions are being shown.
    const auto open = MobileAiChatSlots::instance().showMessageActions;
    MobileAiChatSlots::MessageActions actions;
    actions.onCopy = [] {};
    actions.onForward = [self] {
        if (self)
            self->toast(QStringLiteral("转发功能开发中"));
    };
    // For messages of the other side onDelete and onResend stay unset. Resending is further
    // limited to own messages whose processing has failed or is exhausted.
    if (own) {
        const QString id = message.id;
        // Just the id is captured for deletion, whereas resending needs the whole message and
        // takes a copy of it. Both captures happen before the message is moved away below.
        actions.onDelete = [self, chat, id] { return chatPageDelete(self, chat, id); };
        using S = MessageProcessingStatus;
        if (message.processingStatus == S::failed || message.processingStatus == S::exhausted)
            actions.onResend = [self, chat, message] { return chatPageResend(self, chat, message); };
    }
    if (open) {
        auto showing = open(this, std::move(message), own, std::move(actions));
        co_await std::move(showing);
        co_return;
    }
    // The built-in sheet takes plain callbacks, while the slot interface returns tasks, so the two
    // are converted here. An unset action is not wrapped: wrapping it would give the sheet a
    // callback that throws when run.
    MessageActionSheet::Callbacks callbacks;
    callbacks.onCopy = actions.onCopy;
    callbacks.onForward = actions.onForward;
    if (actions.onDelete)
        callbacks.onDelete = [run = actions.onDelete] { fireAndForget(run()); };
    if (actions.onResend)
        callbacks.onResend = [run = actions.onResend] { fireAndForget(run()); };
    co_await MessageActionSheet::show(this, own, std::move(message), std::move(callbacks));
}

void MobileAiChatPage::pushSummaryRoute(const QString &route, const char *idKey, const QString &id) {
    mobile::ChatViewController *c = chatController();
    // The target page is given the proxy as an argument, so without one the tap has no effect.
    if (!c || !c->agentProxy())
        return;
    QVariantMap extra;
    extra.insert(QStringLiteral("employeeId"), c->employeeId());
    extra.insert(QString::fromLatin1(idKey), id);
    extra.insert(QStringLiteral("agentProxy"), agentProxyArgument(c->agentProxy()));
    // The arguments are passed as parameters for the coroutine's frame to copy, because the
    // closure itself is gone once this statement ends.
    fireAndForget([](Router *r, QString to, QVariant value) -> QCoro::Task<> {
        auto pushed = r->push(to, value);
        co_await std::move(pushed);
    }(&Routes::of(this), route, extra));
}

void MobileAiChatPage::openTodoDetail(const TodoSummaryItem &item) {
    pushSummaryRoute(QStringLiteral("/mobile/ai/todo-detail"), "topicId", item.id);
}

void MobileAiChatPage::openSpecEdit(const SpecSummaryItem &item) {
    pushSummaryRoute(QStringLiteral("/mobile/ai/spec-edit"), "specId", item.id);
}

void installMobileAiChatRoutes() {
    // One call registers both chat routes, so code that installs the chat page need not install
    // the full message page separately.
    installMobileFullContentRoute();
    Routes::setBuilder(QStringLiteral("/mobile/ai/chat/:sessionId"), [](QWidget *, const RouteState &state) -> QWidget * {
        // The last part of the path arrives as an argument under the placeholder's name. The
        // session id goes to both the controller and the page, and a missing employee id becomes
        // an empty string.
        const QString sessionId = state.arguments.value(QStringLiteral("sessionId")).toString();
        auto *controller = new mobile::ChatViewController(state.arguments.value(QStringLiteral("employeeId")).toString(), sessionId);
        auto *page = new MobileAiChatPage(controller, sessionId);
        // Hands the controller to the page, which deletes it when it is itself destroyed; the
        // guarded pointers in running coroutines then turn null.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv

/*
 * Shows a single chat message as rendered Markdown and offers ways to copy it or save it as a
 * note. The controller starts in a loading state, makes the Markdown viewer a moment later and
 * asks the view to update; the page's build then swaps the progress indicator for the viewer. Page
 * and controller share that viewer through a shared pointer, and the controller disposes it. Menu
 * choices are plain string keys that pass from the action sheet to one dispatcher, which calls
 * either the page's own copy methods or the controller.
 */
#include "features/ai/mobile/chat/full_content/full_content_page.h"
#include "moc_full_content_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_missing_item.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

FullContentController::FullContentController(QString content, bool isUser, QDateTime createdAt, QObject *parent)
    : ui::MvcContextController(parent), _content(std::move(content)), _isUser(isUser), _createdAt(std::move(createdAt)) {}

// Covers a controller destroyed without onDispose() having run. After onDispose() the pointer is
// empty, so the viewer is not disposed a second time.
FullContentController::~FullContentController() {
    if (_viewer)
        _viewer->dispose();
}

// Puts the loading state on screen first and leaves the making of the viewer for kViewerDelayMs
// later, so the page can appear before the Markdown work starts.
void FullContentController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    setIsLoading(true);
    updateView();
    QPointer<FullContentController> self(this);
    // With this as the timer's context object, Qt drops the call if the controller is destroyed in
    // the meantime. The isActive test covers a controller that still exists but whose view is no
    // longer in use.
    QTimer::singleShot(kViewerDelayMs, this, [self] {
        if (self && self->isActive)
            self->makeViewer();
    });
}

// The text colour is fixed when the viewer is made: onPrimary for the user's own message,
// onSurface for a reply. Loading must be cleared before updateView(), since build() shows the
// progress indicator as long as isLoading() holds.
void FullContentController::makeViewer() {
    const ColorScheme s = schemeOf(context);
    const QColor text = _isUser ? s.onPrimary.toQColor() : s.onSurface.toQColor();
    _viewer = std::make_shared<MarkdownViewerController>(_content, text, 14.0, false);
    setIsLoading(false);
    updateView();
}

// Resetting the pointer after the disposal is what keeps the destructor from disposing the same
// viewer again. The base class is told last, once this class has let go of its own part.
void FullContentController::onDispose() {
    if (_viewer) {
        _viewer->dispose();
        _viewer.reset();
    }
    ui::MvcContextController::onDispose();
}

// Picks the unit by elapsed seconds, with integer division rounding down: 59 gives "刚刚", 150 gives
// "2分钟前", 7300 gives "2小时前", and from 86400 on the local date and time are shown. A time later
// than now gives a negative difference and so also reads "刚刚", as does an invalid date, for which
// secsTo returns 0.
QString FullContentController::formatTime(const QDateTime &createdAt, const QDateTime &now) {
    const qint64 seconds = createdAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    const QDateTime local = createdAt.toLocalTime();
    // Just the minute is padded to two digits, so 5 March at seven past nine becomes "3/5 9:07".
    // The year is not shown.
    return QString::number(local.date().month()) + u'/' + QString::number(local.date().day()) + u' ' +
           QString::number(local.time().hour()) + u':' + QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QString FullContentController::formatTime() const { return formatTime(_createdAt, QDateTime::currentDateTime()); }

// Prefers the rendered viewer, which can supply rich text. Before the viewer is ready it falls
// back to putting the Markdown source on the clipboard, and empty content leaves the clipboard
// untouched.
QCoro::Task<> FullContentController::copyContent(QWidget *ctx) {
    // The widget can be destroyed while the copy is awaited, so the toast goes through this guard
    // and not through ctx.
    QPointer<QWidget> guard(ctx);
    if (_viewer && _viewer->ready()) {
        co_await _viewer->copyAsRichText(ctx);
        if (guard)
            showShellToast(guard, QStringLiteral("已复制到剪贴板"));
        co_return;
    }
    if (_content.isEmpty())
        co_return;
    QGuiApplication::clipboard()->setText(_content);
    if (guard)
        showShellToast(guard, QStringLiteral("已复制到剪贴板"));
}

QCoro::Task<> FullContentController::saveToNote() {
    if (_content.isEmpty()) {
        BubbleActionButtons::showToast(context, QStringLiteral("内容为空"));
        co_return;
    }
    // The note is made from a fresh message that carries nothing but the text; the author and the
    // time of the original are not passed on.
    ChatMessage message;
    message.content = _content;
    co_await BubbleActionButtons::saveMessageToNote(message, context);
}

// The layout is made once here and stays empty until build() puts the body in it. Later builds
// replace the body, not the layout.
FullContentPage::FullContentPage(FullContentController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("fullContentPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// An unchecked cast: it relies on the constructor accepting no other controller type. The result
// can still be null, which the callers test.
FullContentController *FullContentPage::contentController() const { return static_cast<FullContentController *>(controller()); }

// The order here is the order in the menu. Saving as a note is offered for replies alone, so a
// user's message ends with the divider entry, which openMenu() leaves out.
QStringList FullContentPage::menuValues() const {
    QStringList values{QStringLiteral("copy_rich"), QStringLiteral("copy_text"), QStringLiteral("copy_markdown"), QString()};
    FullContentController *c = contentController();
    if (c && !c->isUser())
        values << QStringLiteral("save_to_note");
    return values;
}

// Gives an empty string for the divider and for a key it does not know. A new key needs an entry
// here, in menuValues(), in onMenuSelect() and in the icon table of openMenu().
QString FullContentPage::menuLabel(const QString &value) {
    if (value == u"copy_rich")
        return QStringLiteral("复制富文本");
    if (value == u"copy_text")
        return QStringLiteral("复制纯文本");
    if (value == u"copy_markdown")
        return QStringLiteral("复制 Markdown");
    if (value == u"save_to_note")
        return QStringLiteral("保存到笔记");
    return QString();
}

void FullContentPage::copyAsText() {
    FullContentController *c = contentController();
    if (!c || c->content().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(c->content());
    showShellToast(this, QStringLiteral("已复制纯文本到剪贴板"));
}

void FullContentPage::copyAsMarkdown() {
    FullContentController *c = contentController();
    if (!c || c->content().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(c->content());
    showShellToast(this, QStringLiteral("已复制 Markdown 到剪贴板"));
}

// Takes the key by value, because the coroutine's frame must own it after the tap handler has
// returned. An unknown key falls through without effect.
QCoro::Task<> FullContentPage::onMenuSelect(QString value) {
    QPointer<FullContentController> c = contentController();
    if (!c)
        co_return;
    if (value == u"copy_rich")
        co_await c->copyContent(this);
    else if (value == u"copy_text")
        copyAsText();
    else if (value == u"copy_markdown")
        copyAsMarkdown();
    else if (value == u"save_to_note")
        co_await c->saveToNote();
}

QCoro::Task<> FullContentPage::openMenu() {
    QPointer<FullContentPage> self(this);
    // Built on the first call and kept for the program's lifetime, as the icon names do not depend
    // on the page or the message.
    static const QHash<QString, QString> icons{{QStringLiteral("copy_rich"), QStringLiteral("copy")},
                                               {QStringLiteral("copy_text"), QStringLiteral("heading")},
                                               {QStringLiteral("copy_markdown"), QStringLiteral("code")},
                                               {QStringLiteral("save_to_note"), QStringLiteral("file-plus")}};
    QList<MobileActionSheetItem> items;
    for (const QString &value : menuValues()) {
        if (value.isEmpty())
            continue;
        MobileActionSheetItem item;
        item.icon = MobileIcon(icons.value(value));
        item.label = menuLabel(value);
        // Runs after the loop has moved on and possibly after the page is gone, hence the copied
        // key and the guarded pointer.
        item.onTap = [self, value] {
            if (self)
                fireAndForget(self->onMenuSelect(value));
        };
        items << item;
    }
    co_await showMobileActionSheet(this, QStringLiteral("更多"), items);
}

QString FullContentPage::titleText() const { return _title ? _title->text() : QString(); }
QString FullContentPage::timeText() const { return _time ? _time->text() : QString(); }

void FullContentPage::build() {
    FullContentController *c = contentController();
    if (!c)
        return;
    // Removes the body of the previous build along with its labels and viewer view. _title and
    // _time are raw pointers into that body, so they are set again further down in this same call;
    // returning between the two would leave them dangling.
    delete _body.data();
    QPointer<FullContentPage> self(this);
    const ColorScheme s = schemeOf(this);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("fullContentBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 8, 8, 8);
    row->setSpacing(8);
    DesktopButton *back = mobile_employee::iconButton(QStringLiteral("chevron-left"), QStringLiteral("返回"), [self] {
        if (self)
            mobileLeaveMissingPage(self);
    });
    row->addWidget(back);
    row->addWidget(new LucideIcon(c->isUser() ? QStringLiteral("user") : QStringLiteral("bot"), 22, s.primary.toQColor()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title = new QLabel(c->isUser() ? QStringLiteral("我的消息") : QStringLiteral("AI 回复"));
    QFont tf = _title->font();
    tf.setPixelSize(scaledTextPixels(16));
    tf.setWeight(QFont::DemiBold);
    _title->setFont(tf);
    _time = new QLabel(c->formatTime());
    QFont sf = _time->font();
    sf.setPixelSize(scaledTextPixels(12));
    _time->setFont(sf);
    QPalette tp = _time->palette();
    tp.setColor(QPalette::WindowText, schemeColor(s.onSurface, 0.6));
    _time->setPalette(tp);
    texts->addWidget(_title);
    texts->addWidget(_time);
    row->addLayout(texts, 1);
    DesktopButton *menu = mobile_employee::iconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), [self] {
        if (self)
            fireAndForget(self->openMenu());
    });
    menu->setObjectName(QStringLiteral("fullContentMenu"));
    row->addWidget(menu);
    column->addWidget(bar);
    // The menu's copy and save entries need text to work on, so the button is hidden for an empty
    // message.
    menu->setVisible(!c->content().isEmpty());
    if (c->content().isEmpty()) {
        // Opened without a message (an old link): nothing to read, copy or send.
        column->addWidget(mobileMissingItemBody(this, QStringLiteral("file-text"), QStringLiteral("没有可显示的内容"),
                                                QStringLiteral("这条消息的内容已不可用，请回到会话中查看。")),
                          1);
        _viewerView = nullptr;
    } else if (c->isLoading() || !c->sharedViewer()) {
        column->addWidget(mobile_employee::progress(), 1);
        // No viewer view exists in this state, so viewer() answers null until the build that
        // follows makeViewer().
        _viewerView = nullptr;
    } else {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        makeThinScrollBars(scroll);
        auto *content = new QWidget;
        content->setAutoFillBackground(false);
        auto *pad = new QVBoxLayout(content);
        pad->setContentsMargins(16, 16, 16, 16);
        // The view receives the shared pointer, so it can keep the viewer object alive alongside
        // the controller.
        auto *viewer = new MarkdownContentViewerView(c->sharedViewer());
        pad->addWidget(viewer);
        pad->addStretch(1);
        scroll->setWidget(content);
        // Repeated because QScrollArea::setWidget turns autoFillBackground on for its widget;
        // without this second call the content would cover the page background with a flat colour.
        content->setAutoFillBackground(false);
        _viewerView = viewer;
        column->addWidget(scroll, 1);
    }
    BackgroundContainer::Settings bg;
    bg.child = page;
    auto *background = new BackgroundContainer(bg);
    _body = background;
    layout()->addWidget(background);
    // On a rebuild the page is already visible, and Qt shows a child added through a layout just
    // on a later turn of the event loop. Showing it here avoids a moment with no body.
    background->show();
}

void installMobileFullContentRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/ai/chat/full-content"), [](QWidget *, const RouteState &state) -> QWidget * {
        // Missing arguments convert to an empty text, false and an invalid date. Such a page still
        // opens and shows the body for an unavailable message.
        auto *controller = new FullContentController(state.arguments.value(QStringLiteral("content")).toString(),
                                                     state.arguments.value(QStringLiteral("isUser")).toBool(),
                                                     state.arguments.value(QStringLiteral("createdAt")).toDateTime());
        auto *page = new FullContentPage(controller);
        // The controller had to exist before the page; now the page owns it and deletes it with
        // itself.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv

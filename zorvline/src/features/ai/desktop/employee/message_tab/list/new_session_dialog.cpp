/*
 * Lists the employees of a session-list controller under a search field and turns a choice into a
 * conversation. The static open() drives it: it starts a reload, shows the dialog and waits; a
 * row's tap closes the dialog with the employee's uuid, and only then does open() ask the
 * controller for the session and pass its id to the caller. While the dialog shows, the keyword
 * and the controller's employees both feed shownKey(), and a change of either leads to
 * rebuildRows(), which builds the list anew. Callbacks reach the dialog through a QPointer, since
 * they may run after it is gone.
 */
#include "features/ai/desktop/employee/message_tab/list/new_session_dialog.h"
#include "moc_new_session_dialog.cpp"

#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

bool newSessionEmployeeMatches(const pilot::AiEmployeeEntity &employee, const QString &keyword) {
    // Without a keyword every employee matches, so the dialog opens with the full list.
    if (keyword.isEmpty())
        return true;
    // Blanks in the keyword count: "an " finds "Jan Li" but not "Jan".
    const QString k = keyword.toLower();
    if (employee.name.toLower().contains(k))
        return true;
    // The description is optional; an employee without one can match by name only.
    return employee.description && employee.description->toLower().contains(k);
}

namespace {

// The 36 circle of a row: the accent at 13 % and the picture or the initial.
class SessionEmployeeAvatar : public QWidget {
public:
    SessionEmployeeAvatar(const pilot::AiEmployeeEntity &e, QColor accent, QWidget *parent)
        : QWidget(parent), _accent(accent), _initial(SessionEmployeeRow::initialFor(e.name)) {
        setFixedSize(36, 36);
        const QString url = e.avatar.value_or(QString());
        if (!url.isEmpty()) {
            // The team avatar loads the picture; it is used only when that succeeds.
            _picture = DesktopAiTeamStyle::avatar(e.name, 36, {.color = accent, .imageUrl = url}, this);
            // The child stays hidden and never paints by itself; paintEvent() draws it by hand
            // once it has an image.
            _picture->hide();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The cast gives null when the employee has no avatar URL, and the row then falls through
        // to the initial.
        auto *picture = qobject_cast<DesktopAiTeamAvatar *>(_picture);
        // Asked anew at each paint, so the initial stands in for as long as the avatar reports no
        // image.
        if (picture && picture->showsImage()) {
            // DrawChildren alone leaves out the window background, so nothing is filled behind the
            // picture.
            picture->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
            return;
        }
        QColor fill = _accent;
        fill.setAlphaF(0.13);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        QFont f = font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(_accent);
        p.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    QColor _accent;
    QString _initial;
    QWidget *_picture = nullptr;
};

// A 7 × 7 primary dot.
class SessionEmployeeOnlineDot : public QWidget {
public:
    explicit SessionEmployeeOnlineDot(QWidget *parent) : QWidget(parent) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

// ---- SessionEmployeeRow ----

QString SessionEmployeeRow::initialFor(const QString &name) {
    // The empty check must come first, as at(0) needs at least one character.
    return name.isEmpty() ? QStringLiteral("?") : QString(name.at(0));
}

SessionEmployeeRow::SessionEmployeeRow(pilot::AiEmployeeEntity employee, QColor accent, bool online,
                                       std::function<void()> onTap, QWidget *parent)
    : DesktopAiTeamRow(false, parent), _employee(std::move(employee)), _accent(accent), _online(online),
      _onTap(std::move(onTap)) {
    setMinimumHeight(64);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    // From here on the code reads _employee: the parameter was moved into it and no longer holds
    // the data.
    row->addWidget(new SessionEmployeeAvatar(_employee, accent, this), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *name = new DesktopText(_employee.name, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralTextColor(c), 14.0, 700, std::nullopt, 0.0};
    }, 1, this);
    // With the Ignored policy the text's own width does not count, so a long name cannot widen the
    // row; it gets the space that the status on the right leaves over.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(name);
    // Trimmed before the check, so a description of blanks alone adds no second line.
    const QString description = _employee.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        auto *text = new DesktopText(description, [](const DesktopTheme &c) {
            return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 12.0, std::nullopt, std::nullopt, 0.0};
        }, 1, this);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(text);
    }
    row->addLayout(column, 1);
    auto *status = new QHBoxLayout;
    status->setSpacing(5);
    if (_online)
        status->addWidget(new SessionEmployeeOnlineDot(this), 0, Qt::AlignVCenter);
    // The style builder takes its own copy of the flag, so it does not depend on the row when it
    // runs.
    status->addWidget(new DesktopText(_online ? QStringLiteral("在线") : QStringLiteral("离线"), [online = _online](const DesktopTheme &c) {
        return DesktopTextStyle{online ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralMutedColor(c),
                                12.0, std::nullopt, std::nullopt, 0.0};
    }, 1, this), 0, Qt::AlignVCenter);
    row->addLayout(status);
}

void SessionEmployeeRow::onTap() {
    // Calling an empty std::function would throw, so a row without a handler ignores the tap.
    if (!_onTap)
        return;
    auto tap = _onTap; // closing the dialog deletes this row
    tap();
}

// ---- NewSessionDialog ----

NewSessionDialog::NewSessionDialog(BaseSessionListController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _text(new DesktopTextController(this)) {
    setObjectName(QStringLiteral("NewSessionDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QPointer<NewSessionDialog> self(this);
    // Both callbacks end in setKeyword(). Should clearing the field fire onChanged as well, the
    // second call finds the keyword unchanged and does nothing.
    _search = new DesktopSidebarSearchField({.controller = _text,
                                             .hint = QStringLiteral("搜索员工名称或描述..."),
                                             .onChanged = [self](const QString &text) {
                                                 if (self)
                                                     self->setKeyword(text);
                                             },
                                             .onClear = [self] {
                                                 if (self)
                                                     self->setKeyword(QString());
                                             },
                                             .autofocus = true},
                                            this);
    _search->clearButton()->setToolTip(QStringLiteral("清空搜索"));
    column->addWidget(_search);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    // A stop only while the list has more than it shows: the arrows scroll it then.
    makeKeyboardScrollView(scroll);
    _body = new QWidget;
    _body->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(_body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // The stretch stays the last item of the layout. Rows are inserted before it and so keep to
    // the top when the list is short.
    rows->addStretch(1);
    scroll->setWidget(_body);
    column->addWidget(scroll, 1);
    // The first build comes before the listener is added, so _shown is already filled when
    // controllerChanged() first compares against it.
    rebuildRows();
    if (_controller)
        _listener = _controller->addListener([self] {
            if (self)
                self->controllerChanged();
        });
}

// The controller can outlive the dialog, so the listener is taken off here. If the controller went
// first, the QPointer is null and there is nothing to remove.
NewSessionDialog::~NewSessionDialog() {
    if (_controller)
        _controller->removeListener(_listener);
}

// The keyword comes first, then one string per employee in the controller's order, such as
// "u1\nAnna\nWrites\n1" for one who is online. A new order therefore counts as a change too, which
// matters as a row's accent depends on its position.
QStringList NewSessionDialog::shownKey() const {
    QStringList key{_keyword};
    if (_controller)
        for (const auto &e : _controller->employees())
            key << e.uuid + u'\n' + e.name + u'\n' + e.description.value_or(QString()) + u'\n'
                       + QString::number(_controller->isEmployeeOnline(e.uuid));
    return key;
}

void NewSessionDialog::controllerChanged() {
    if (shownKey() != _shown)
        rebuildRows();
}

void NewSessionDialog::setKeyword(const QString &keyword) {
    // An unchanged keyword keeps the rows that are there.
    if (keyword == _keyword)
        return;
    // Must be stored before the rebuild, which reads _keyword both for the filter and for the key.
    _keyword = keyword;
    rebuildRows();
}

QString NewSessionDialog::emptyText() const { return _emptyText ? _emptyText->text() : QString(); }

void NewSessionDialog::rebuildRows() {
    // Deleting a widget also takes it out of its layout, so only the stretch is left and the new
    // rows can start at index 0. The list is cleared next because qDeleteAll() leaves the dead
    // pointers in it.
    qDeleteAll(_rowViews);
    _rowViews.clear();
    // Deleting null is harmless, so this also serves after a build that had rows. _emptyText comes
    // from this widget and has to be reset together with it.
    delete _empty;
    _empty = nullptr;
    _emptyText = nullptr;
    // Records what this build shows, before the early return below, so the empty state is compared
    // on later updates as well.
    _shown = shownKey();
    // The cast holds because the constructor gives _body a QVBoxLayout.
    auto *rows = static_cast<QVBoxLayout *>(_body->layout());
    // Stands in for the controller's employees when there is no controller.
    static const QList<pilot::AiEmployeeEntity> noEmployees;
    const auto &employees = _controller ? _controller->employees() : noEmployees;
    QList<pilot::AiEmployeeEntity> matching;
    for (const auto &e : employees)
        if (newSessionEmployeeMatches(e, _keyword))
            matching.append(e);
    if (matching.isEmpty()) {
        // Two cases end up without rows: with no employees at all the text asks to create one,
        // while with 5 employees and a keyword that fits none it says that nothing was found.
        const bool none = employees.isEmpty();
        auto *empty = new EmployeeEmptyState({none ? QStringLiteral("user-plus") : QStringLiteral("search-x"),
                                              none ? QStringLiteral("暂无可用员工，请先在通讯录中创建")
                                                   : QStringLiteral("没有找到匹配的员工")},
                                             _body);
        _empty = empty;
        _emptyText = empty->title();
        rows->insertWidget(0, _empty);
        return;
    }
    const DesktopTheme &c = currentDesktopTheme();
    QPointer<NewSessionDialog> self(this);
    for (int i = 0; i < matching.size(); ++i) {
        const QString uuid = matching[i].uuid;
        // The controller needs no check here: a match can only come from its employees. The accent
        // follows the position in the filtered list, so the third employee has index 2 at first
        // and index 0 once the keyword leaves only that one.
        auto *row = new SessionEmployeeRow(matching[i], DesktopAiTeamStyle::accentForIndex(c, i),
                                           _controller->isEmployeeOnline(uuid), [self, uuid] {
                                               if (self)
                                                   closeDesktopDialog(self, uuid);
                                           },
                                           _body);
        rows->insertWidget(i, row);
        _rowViews.append(row);
    }
}

void NewSessionDialog::open(QWidget *context, BaseSessionListController *controller,
                            std::function<void(const QString &)> onSelect) {
    // Controller and context may both go away while the dialog is open, so the coroutine holds
    // guarded pointers and checks the controller again after the wait.
    QPointer<BaseSessionListController> guarded(controller);
    fireAndForget([context = QPointer<QWidget>(context), guarded, onSelect = std::move(onSelect)]() -> QCoro::Task<> {
        if (!context || !guarded)
            co_return;
        // Employees made since the list last loaded (on this page or another device) join the
        // rows when the reload ends.
        fireAndForget(guarded->refresh());
        // The reload above is not awaited: the dialog opens at once with the employees known so
        // far, and its listener brings in the others.
        auto builder = [guarded, context]() -> QWidget * {
            auto *dialog = new NewSessionDialog(guarded);
            DesktopDialogFrameSettings frame;
            frame.title = QStringLiteral("选择员工开始对话");
            frame.content = dialog;
            frame.width = 400;
            frame.height = 440;
            auto *card = new DesktopDialogFrame(frame);
            if (card->closeButton())
                card->closeButton()->setToolTip(QStringLiteral("关闭创建会话窗口"));
            // The dialog lives in the window's popup layer: it goes with the page that opened it.
            if (context)
                QObject::connect(context, &QObject::destroyed, card, [card] { closeDesktopDialog(card); });
            return card;
        };
        const QVariant chosen = co_await showDesktopDialog(context, builder);
        // Only a row's tap closes the dialog with a QString; any other kind of result counts as no
        // choice.
        if (!guarded || chosen.typeId() != QMetaType::QString)
            co_return;
        auto creating = guarded->createSession(chosen.toString());
        const std::optional<QString> sessionId = co_await std::move(creating);
        // Without a session id nothing is selected and onSelect is not called.
        if (sessionId && onSelect)
            onSelect(*sessionId);
    });
}

} // namespace zorv

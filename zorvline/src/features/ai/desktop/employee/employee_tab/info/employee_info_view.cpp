/*
 * Draws the detail side of the team page: a hand-painted tab bar, the frame of one employee and
 * the tab that swaps such frames. The controllers hold the state, and each build() compares it
 * with the widgets on show and changes what differs. A click on the bar emits currentChanged,
 * which goes to the controller's switchInfoTab; the next build() brings the bar and the stack to
 * selectedTabIndex. A frame is kept while its record exists and gets a fresh header on later
 * builds, whereas EmployeesTabView makes a new frame when the selected controller changes.
 */
#include "features/ai/desktop/employee/employee_tab/info/employee_info_view.h"
#include "moc_employee_info_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee_list/employee_avatar_style.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_view.h"
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/mcp/employee_mcp_view.h"
#include "features/ai/desktop/employee/employee_tab/info/permission/employee_permission_view.h"
#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_view.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zorv {

namespace {

QFont infoTabFont(const QWidget *w, bool selected) {
    QFont f = w->font();
    f.setPixelSize(scaledTextPixels(13));
    f.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    return f;
}

constexpr int kInfoTabGap = 20;
constexpr int kInfoTabLeft = 16;

// A painted background in the neutral background colour.
class InfoBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

// The 32-pixel initial of the header.
class InfoInitial : public QWidget {
public:
    explicit InfoInitial(QString initial) : _initial(std::move(initial)) { setFixedSize(32, 32); }
    const QString &initial() const { return _initial; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(c));
        p.drawEllipse(QRectF(0, 0, 32, 32));
        QFont f = font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(DesktopLayoutTokens::primaryStrongColor(c));
        p.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    QString _initial;
};

// A 1-pixel line in the line colour.
class InfoDivider : public QWidget {
public:
    InfoDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::line(currentDesktopTheme()));
    }
};

} // namespace

// ---- tab bar

EmployeeInfoTabBar::EmployeeInfoTabBar(QStringList labels, int current, QWidget *parent)
    : QWidget(parent), _labels(std::move(labels)), _current(current) {
    setObjectName(QStringLiteral("employeeInfoTabBar"));
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
}

// Ignores the current index and values outside 0 to size - 1, so currentChanged goes out only for
// a real change. That check also ends the round trip when build() hands back the index the bar has
// just sent.
void EmployeeInfoTabBar::setCurrentIndex(int index) {
    if (index == _current || index < 0 || index >= _labels.size())
        return;
    _current = index;
    update();
    Q_EMIT currentChanged(index);
}

// Adds up widths from the left: labels 30 and 40 wide start at 16 and at 16 + 30 + 20 = 66. Every
// label is measured in the heavier selected font, so a change of selection moves no neighbour. An
// index outside the list gives an empty rectangle.
QRect EmployeeInfoTabBar::labelRect(int index) const {
    int x = kInfoTabLeft;
    for (int i = 0; i < _labels.size(); ++i) {
        const int w = QFontMetrics(infoTabFont(this, true)).horizontalAdvance(_labels[i]);
        if (i == index)
            return QRect(x, 0, w, height());
        x += w + kInfoTabGap;
    }
    return {};
}

// QRect::right() is x + width - 1, so a last label 40 wide at 66 ends at 105 and gives 105 + 16 =
// 121.
QSize EmployeeInfoTabBar::sizeHint() const {
    const QRect last = labelRect(int(_labels.size()) - 1);
    return {last.right() + kInfoTabLeft, 40};
}

void EmployeeInfoTabBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    for (int i = 0; i < _labels.size(); ++i) {
        const QRect r = labelRect(i);
        const bool selected = i == _current;
        p.setFont(infoTabFont(this, selected));
        p.setPen(selected ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::mutedColor(c));
        p.drawText(r, Qt::AlignCenter, _labels[i]);
        if (selected)
            p.fillRect(QRect(r.left(), height() - 2, r.width(), 2), DesktopLayoutTokens::primaryColor(c));
    }
}

void EmployeeInfoTabBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Each hit area grows by half the gap on both sides, so neighbours meet without a hole: labels
    // at 16 to 45 and 66 to 105 answer to 6 to 55 and 56 to 115.
    for (int i = 0; i < _labels.size(); ++i)
        if (labelRect(i).adjusted(-kInfoTabGap / 2, 0, kInfoTabGap / 2, 0).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            return;
        }
}

// ---- frame

EmployeeInfoView::EmployeeInfoView(EmployeeInfoController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("employeeInfoView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
}

EmployeeInfoController *EmployeeInfoView::infoController() const { return static_cast<EmployeeInfoController *>(controller()); }

// Needs c->employee to be set, which build() checks first. Besides returning the header it points
// _send at the new button, so sendButton() follows each rebuilt header. The header does not watch
// the record; a changed record shows only through another call.
QWidget *EmployeeInfoView::makeHeader() {
    EmployeeInfoController *c = infoController();
    const pilot::AiEmployeeEntity &e = *c->employee;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("employeeInfoHeader"));
    header->setMinimumHeight(58);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(16, 10, 16, 10);
    h->setSpacing(10);
    h->addWidget(new InfoInitial(MobileEmployeeAvatarStyle::initialFor(e.name)), 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *tv = new QVBoxLayout(texts);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto *name = new DesktopText(e.name, [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 15;
        s.weight = 800;
        s.color = DesktopLayoutTokens::neutralTextColor(t);
        return s;
    });
    name->setObjectName(QStringLiteral("employeeInfoName"));
    // Ignored keeps a long name from widening the header; the label takes what the badge and the
    // button leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(name, 1);
    nameRow->addWidget(EmployeeDetailStyle::statusBadge(c->isOnline()), 0, Qt::AlignVCenter);
    tv->addLayout(nameRow);
    if (e.description && !e.description->isEmpty()) {
        auto *d = EmployeeDetailStyle::mutedText(*e.description);
        d->setObjectName(QStringLiteral("employeeInfoDescription"));
        d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tv->addWidget(d);
    }
    h->addWidget(texts, 1, Qt::AlignVCenter);
    QPointer<EmployeeInfoController> guard(c);
    _send = new DesktopButton({.icon = QStringLiteral("send"),
                               .label = QStringLiteral("发送消息"),
                               .style = [](const DesktopTheme &t) { return EmployeeDetailStyle::primaryButtonStyle(t); },
                               .onPressed = [guard] {
                                   if (guard)
                                       guard->sendMessage();
                               },
                               .iconSize = 14,
                               .iconGap = 6});
    _send->setObjectName(QStringLiteral("employeeSendMessage"));
    h->addWidget(_send, 0, Qt::AlignVCenter);
    return header;
}

// Three cases: no record shows the empty state, the first record builds the whole frame, and a
// later build with a record replaces only the header and aligns the tabs. Keeping the frame keeps
// the tab views alive.
void EmployeeInfoView::build() {
    EmployeeInfoController *c = infoController();
    if (!c)
        return;
    if (!c->employee) {
        // Deleting through the QPointer clears it, which the later test of _frame relies on;
        // without a frame this deletes null, which does nothing.
        delete _frame.data();
        if (!_empty) {
            auto *bg = new InfoBackground;
            auto *bv = new QVBoxLayout(bg);
            bv->addWidget(new EmployeeEmptyState({QStringLiteral("bot"), QStringLiteral("选择一个员工查看信息")}));
            _empty = bg;
            layout()->addWidget(bg);
        }
        return;
    }
    delete _empty.data();
    if (!_frame) {
        auto *frame = new InfoBackground;
        auto *v = new QVBoxLayout(frame);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        _header = makeHeader();
        v->addWidget(_header);
        v->addWidget(new InfoDivider);
        QStringList labels;
        // The labels run by tab index, and the stack pages below must be added in that same order,
        // since selectedTabIndex picks both.
        for (int i = 0; i < EmployeeInfoController::tabCount; ++i)
            labels << EmployeeInfoController::tabLabel(i);
        _tabs = new EmployeeInfoTabBar(labels, c->selectedTabIndex);
        v->addWidget(_tabs);
        v->addWidget(new InfoDivider);
        _stack = new QStackedWidget;
        _stack->setObjectName(QStringLiteral("employeeInfoTabs"));
        _stack->addWidget(new EmployeeConfigView(c->configController));
        _stack->addWidget(new EmployeeSkillView(c->skillController));
        _stack->addWidget(new EmployeeMcpView(c->mcpController));
        _stack->addWidget(new EmployeePermissionView(c->permissionController));
        v->addWidget(_stack, 1);
        QPointer<EmployeeInfoController> guard(c);
        connect(_tabs, &EmployeeInfoTabBar::currentChanged, this, [guard](int index) {
            if (guard)
                guard->switchInfoTab(index);
        });
        _frame = frame;
        layout()->addWidget(frame);
    } else {
        // The header follows the record a tab saved.
        auto *v = static_cast<QVBoxLayout *>(_frame->layout());
        // replaceWidget puts the new header in the old one's place and hands back the old layout
        // item, which is then the caller's to delete. It leaves the old widget alive, so that is
        // deleted separately before _header moves on.
        QWidget *fresh = makeHeader();
        delete v->replaceWidget(_header, fresh); // the old header's layout item
        delete _header;
        _header = fresh;
    }
    // A selection changed from outside the bar is passed on here. The bar emits currentChanged for
    // it, which brings the controller the index it already holds.
    if (_tabs->currentIndex() != c->selectedTabIndex)
        _tabs->setCurrentIndex(c->selectedTabIndex);
    _stack->setCurrentIndex(c->selectedTabIndex);
}

// ---- employees tab

EmployeesTabView::EmployeesTabView(EmployeeTabController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("employeesTabView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

// Rebuilds only when the selected controller changes; updates within one employee are left to the
// frame's own build().
void EmployeesTabView::build() {
    auto *c = static_cast<EmployeeTabController *>(controller());
    if (!c)
        return;
    EmployeeInfoController *selected = c->selectedController();
    // _shown must be tested as well: on the first build both controllers can be null, and
    // comparing them alone would leave the tab without its empty state.
    if (_shown && selected == _shownController)
        return;
    // _info points at the same widget as _shown when a frame is up, so it becomes null here too
    // and infoView() gives null in the empty state.
    delete _shown.data();
    _shownController = selected;
    if (!selected) {
        auto *bg = new InfoBackground;
        auto *bv = new QVBoxLayout(bg);
        bv->addWidget(new EmployeeEmptyState({QStringLiteral("bot"), QStringLiteral("选择一个员工查看信息")}));
        _shown = bg;
    } else {
        // A new frame for every choice: keyed by its controller.
        _info = new EmployeeInfoView(selected);
        _shown = _info;
    }
    layout()->addWidget(_shown);
}

} // namespace zorv

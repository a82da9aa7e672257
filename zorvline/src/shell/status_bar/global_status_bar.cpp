/*
 * Draws the bottom bar and keeps its crumb trail and sync button in step with their inputs.
 * build() creates the child widgets on its first run; on later runs it moves the sync listener and
 * the timer view to the current controller. Crumb inputs pass through resolvedBreadcrumbs into
 * rebuildCrumbs, which recreates the widgets and ends in fitCrumbs, while a resize of the row runs
 * fitCrumbs alone. Status changes reach rebuildSyncButton through the listener, which swaps the
 * icon, a turning one while syncing. The setters may be called before build(), since they store
 * their input and rebuild only once _built is set.
 */
#include "shell/status_bar/global_status_bar.h"
#include "moc_global_status_bar.cpp"

#include "core/navigation/navigation_helper.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/task/desktop/app_bar_timer/app_bar_timer_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "shell/status_bar/global_status_bar_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace zorv {

namespace {

// What the sync button shows for one status; spins selects RotatingSyncIcon instead of a still
// LucideIcon.
struct SyncButtonLook {
    QString icon;
    QColor color;
    QString tooltip;
    bool spins = false;
};

// Depends on nothing but its arguments, so rebuildSyncButton can call it again at paint time to
// get the colour for the theme then in use.
SyncButtonLook syncButtonLook(SyncStatus status, const DesktopTheme &t) {
    switch (status) {
    case SyncStatus::idle:
        return {QStringLiteral("cloud"), DesktopLayoutTokens::neutralFaintColor(t), QStringLiteral("暂无进行中的同步任务")};
    case SyncStatus::syncing:
        return {QStringLiteral("refresh-cw"), DesktopLayoutTokens::primaryStrongColor(t), QStringLiteral("同步中..."), true};
    case SyncStatus::completed:
        return {QStringLiteral("circle-check"), DesktopLayoutTokens::primaryStrongColor(t), QStringLiteral("同步完成")};
    case SyncStatus::failed:
        return {QStringLiteral("triangle-alert"), DesktopLayoutTokens::roseColor(t), QStringLiteral("同步失败")};
    case SyncStatus::unsynced:
        return {QStringLiteral("cloud-upload"), DesktopLayoutTokens::amberColor(t), QStringLiteral("有未完成的同步任务")};
    }
    // Reached only by a value outside the enum; the look then has an empty icon name and an
    // invalid colour. Without a default label the compiler can warn when a new status lacks a
    // case.
    return {};
}

DesktopButtonStyle crumbEditButtonStyle(const DesktopTheme &t, QColor iconColor) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::icon;
    s.fixedSize = QSizeF(18, 18);
    s.radius = 4;
    s.iconSize = 13;
    s.backgroundColor = [t](ControlStates st) -> std::optional<QColor> {
        // Pressed is tested first because a button under the pointer is usually hovered as well,
        // and the hover colour would otherwise win.
        if (st.testFlag(ControlState::pressed))
            return DesktopLayoutTokens::neutralSurfacePressedColor(t);
        if (st.testFlag(ControlState::hovered) || st.testFlag(ControlState::focused))
            return DesktopLayoutTokens::neutralSurfaceHoverColor(t);
        return QColor(Qt::transparent);
    };
    s.foregroundColor = stateColorAll(iconColor);
    s.iconColor = stateColorAll(iconColor);
    s.overlayColor = stateColorAll(QColor(Qt::transparent));
    return s;
}

// The content of the rename dialog; Enter saves, Escape cancels (the dialog host handles it).
class CrumbRenameContent : public QWidget {
public:
    CrumbRenameContent(const StatusBarBreadcrumbItem &item) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        DesktopFieldDecorationOptions o;
        o.labelText = item.editFieldLabel;
        o.hintText = item.emptyTitle;
        field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        field->setObjectName(QStringLiteral("CrumbRenameField"));
        // 360 wide, narrower in a small window.
        field->setMaximumWidth(360);
        // Fills in the stored title, not displayTitle(), so that an untitled item starts with an
        // empty field. The placeholder name appears as the hint and cannot be saved by accident.
        field->setText(item.title.value_or(QString()));
        field->edit()->selectAll();
        box->addWidget(field);
        // The field is not on screen yet while the dialog is being built, so focus waits for the
        // next pass of the event loop. With the line edit as the context object, the call is
        // dropped if the edit is destroyed first.
        QTimer::singleShot(0, field->edit(), [e = field->edit()] {
            e->setFocus();
            e->selectAll();
        });
    }
    DesktopTextField *field;
};

} // namespace

QString StatusBarBreadcrumbItem::displayTitle() const {
    const QString t = title.value_or(QString()).trimmed();
    return t.isEmpty() ? emptyTitle : t;
}

// ---- RotatingSyncIcon

class RotatingSyncIcon::Private {
public:
    QVariantAnimation animation;
    QTimer watchdog;
};

RotatingSyncIcon::RotatingSyncIcon(QString iconName, QColor iconColor, double size, double padding, QWidget *parent)
    : QWidget(parent), d(new Private), _name(std::move(iconName)), _color(std::move(iconColor)), _size(size),
      _padding(padding) {
    setObjectName(QStringLiteral("RotatingSyncIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the turned square, so that its corners are never cut.
    const int side = int(std::ceil(_size * M_SQRT2 + 2 * _padding));
    setFixedSize(side, side);
    d->animation.setStartValue(0.0);
    d->animation.setEndValue(1.0);
    d->animation.setDuration(1000);
    // A loop count of -1 repeats until stop() is called; each new value asks for a repaint through
    // the connection below.
    d->animation.setLoopCount(-1);
    connect(&d->animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    d->animation.start();
    d->watchdog.setInterval(100);
    connect(&d->watchdog, &QTimer::timeout, this, [this] {
        if (d->animation.state() != QAbstractAnimation::Running)
            d->animation.start();
    });
    d->watchdog.start();
}

// Both members live in d, so they are stopped and deleted here, before the QWidget part that their
// handlers use is torn down.
RotatingSyncIcon::~RotatingSyncIcon() {
    d->watchdog.stop();
    d->animation.stop();
    delete d;
}

// The animation value runs from 0 to 1, so a quarter of a second into a turn it is 0.25 and the
// angle 1.57 radians.
double RotatingSyncIcon::angle() const { return d->animation.currentValue().toDouble() * 6.28; }
bool RotatingSyncIcon::isSpinning() const { return d->animation.state() == QAbstractAnimation::Running; }

void RotatingSyncIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = QRectF(rect()).center();
    // With the origin moved to the centre before rotating, the icon turns on the spot; its
    // rectangle is therefore given from -_size/2. QPainter wants degrees, hence the conversion
    // from radians.
    p.translate(c);
    p.rotate(angle() * 180.0 / M_PI);
    LucideIconRenderer::paint(p, QRectF(-_size / 2, -_size / 2, _size, _size),
                              LucideIconRequest{_name, _size, color()});
}

// ---- GlobalStatusBar

GlobalStatusBar::GlobalStatusBar(GlobalStatusBarController *controller, QStringList breadcrumbs,
                                 QList<StatusBarBreadcrumbItem> breadcrumbItems, QWidget *parent)
    : ui::MvcView(controller, parent), _breadcrumbs(std::move(breadcrumbs)),
      _breadcrumbItems(std::move(breadcrumbItems)) {
    setObjectName(QStringLiteral("GlobalStatusBar"));
    setFixedHeight(barHeight);
    // paintEvent fills the background itself, so no style sheet background is asked for.
    setAttribute(Qt::WA_StyledBackground, false);
}

GlobalStatusBar::~GlobalStatusBar() {
    // The QPointer is null if the controller went first, and then there is no listener left to
    // remove.
    if (_listenedController)
        _listenedController->syncStatus.removeListener(_syncListenerId);
}

// Null when no controller is set or it is of another type; callers have to check.
GlobalStatusBarController *GlobalStatusBar::statusController() const {
    return qobject_cast<GlobalStatusBarController *>(controller());
}

void GlobalStatusBar::setBreadcrumbs(QStringList breadcrumbs) {
    _breadcrumbs = std::move(breadcrumbs);
    // Before build() there is no crumb row to fill; the stored value is picked up when build()
    // calls rebuildCrumbs.
    if (_built)
        rebuildCrumbs();
}

void GlobalStatusBar::setBreadcrumbItems(QList<StatusBarBreadcrumbItem> items) {
    _breadcrumbItems = std::move(items);
    if (_built)
        rebuildCrumbs();
}

void GlobalStatusBar::setRoutePath(QString path) {
    _routePath = std::move(path);
    if (_built)
        rebuildCrumbs();
}

QStringList GlobalStatusBar::defaultBreadcrumbs(const QString &path) {
    if (path.startsWith(u"/ai"))
        return {QStringLiteral("AI 团队")};
    // Has to come before the "/note" test, which also matches this path: "/note/detail/7" gives
    // two crumbs, "/note/list" one. These are plain prefix tests, and a path that matches none of
    // them, the empty one included, gets the application name.
    if (path.startsWith(u"/note/detail"))
        return {QStringLiteral("笔记"), QStringLiteral("详情")};
    if (path.startsWith(u"/note"))
        return {QStringLiteral("笔记")};
    if (path.startsWith(u"/doc"))
        return {QStringLiteral("文档")};
    if (path.startsWith(u"/task"))
        return {QStringLiteral("任务")};
    if (path.startsWith(u"/settings"))
        return {QStringLiteral("设置")};
    return {QStringLiteral("ZorvLine")};
}

QList<StatusBarBreadcrumbItem> GlobalStatusBar::resolvedBreadcrumbs() const {
    if (!_breadcrumbItems.isEmpty())
        return _breadcrumbItems;
    const QStringList texts = _breadcrumbs.isEmpty() ? defaultBreadcrumbs(_routePath) : _breadcrumbs;
    QList<StatusBarBreadcrumbItem> out;
    // Crumbs made from plain texts have no onTitleChanged, so rebuildCrumbs gives them no edit
    // button.
    for (const QString &t : texts) {
        StatusBarBreadcrumbItem item;
        item.title = t;
        out.append(item);
    }
    return out;
}

void GlobalStatusBar::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    // A one pixel line along the top edge; the row's top margin of 1 in build() keeps the children
    // off it.
    p.fillRect(QRect(0, 0, width(), 1), DesktopLayoutTokens::neutralLineColor(t));
}

// May run many times. The widgets are made once, under _built, while the part after that block
// runs on every call and copes with a changed controller.
void GlobalStatusBar::build() {
    GlobalStatusBarController *c = statusController();
    if (!c)
        return;
    if (!_built) {
        _built = true;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 1, 8, 0);
        row->setSpacing(8);
        auto *left = new QWidget(this);
        auto *leftRow = new QHBoxLayout(left);
        leftRow->setContentsMargins(0, 0, 0, 0);
        leftRow->setSpacing(2);
        _menuBar = new DesktopMenuBar(left);
        leftRow->addWidget(_menuBar, 0, Qt::AlignVCenter);
        _crumbRow = new QWidget(left);
        _crumbRow->setObjectName(QStringLiteral("StatusBarCrumbs"));
        _crumbRow->setMinimumWidth(0);
        // Ignored lets the layout make the row narrower than its crumbs ask for. Without it long
        // titles would push against the right-hand group, and fitCrumbs would have no shortage of
        // width to react to.
        _crumbRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *crumbs = new QHBoxLayout(_crumbRow);
        crumbs->setContentsMargins(0, 0, 0, 0);
        crumbs->setSpacing(0);
        leftRow->addWidget(_crumbRow, 1);
        // The row's width changes with the window, and the filter is how fitCrumbs hears of it.
        _crumbRow->installEventFilter(this);
        row->addWidget(left, 1);

        auto *right = new QWidget(this);
        auto *rightRow = new QHBoxLayout(right);
        rightRow->setContentsMargins(0, 0, 0, 0);
        rightRow->setSpacing(8);
        _timerView = new AppBarTimerView(c->timerController(), right);
        rightRow->addWidget(_timerView);
        DesktopButton::Settings term;
        term.icon = QStringLiteral("terminal");
        term.tooltip = QStringLiteral("终端列表");
        term.iconSize = 18;
        term.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        term.onPressed = [this] { NavigationHelper::navigateToTerminalList(this); };
        _terminalButton = new DesktopButton(std::move(term), right);
        _terminalButton->setObjectName(QStringLiteral("StatusBarTerminalButton"));
        rightRow->addWidget(_terminalButton);
        DesktopButton::Settings sync;
        sync.iconSize = 18;
        sync.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        // Looks the controller up at click time, so that the button, made once, still reaches the
        // right one after a replacement.
        sync.onPressed = [this] {
            if (GlobalStatusBarController *controller = statusController())
                controller->showSyncListPopup(_syncButton);
        };
        _syncButton = new DesktopButton(std::move(sync), right);
        _syncButton->setObjectName(QStringLiteral("StatusBarSyncButton"));
        rightRow->addWidget(_syncButton);
        row->addWidget(right, 0);
        rebuildCrumbs();
    }
    // Follow the sync status of the controller shown now.
    if (_listenedController != c) {
        if (_listenedController)
            _listenedController->syncStatus.removeListener(_syncListenerId);
        _listenedController = c;
        QPointer<GlobalStatusBar> self(this);
        _syncListenerId = c->syncStatus.addListener([self] {
            if (self)
                self->rebuildSyncButton();
        });
        // The timer view was made with the first controller's timer, so it has to be moved to the
        // new one as well.
        if (auto *timer = qobject_cast<ui::MvcView *>(_timerView.data()))
            if (timer->controller() != c->timerController())
                timer->setController(c->timerController());
    }
    // The listener reports later changes; the status already held has to be shown here.
    rebuildSyncButton();
}

void GlobalStatusBar::rebuildSyncButton() {
    GlobalStatusBarController *c = statusController();
    if (!c || !_syncButton)
        return;
    const SyncStatus status = c->syncStatus.value();
    const SyncButtonLook look = syncButtonLook(status, currentDesktopTheme());
    // The icon's colour follows a live theme change.
    const auto color = [status] { return syncButtonLook(status, currentDesktopTheme()).color; };
    _syncButton->setToolTip(look.tooltip);
    // The spinning icon goes away with the syncing state (not merely paused).
    if (look.spins) {
        // Repeated calls while syncing keep the icon that is already turning, since a new one
        // would start again from angle zero.
        if (auto *spinning = qobject_cast<RotatingSyncIcon *>(_syncIcon))
            if (spinning->iconName() == look.icon)
                return;
        auto *spinning = new RotatingSyncIcon(look.icon, look.color, 18, 0);
        spinning->setColorBuilder(color);
        _syncIcon = spinning;
    } else {
        auto *icon = new LucideIcon(look.icon, 18, look.color);
        icon->setColorBuilder(color);
        // Lets clicks and hover on the icon reach the button beneath; RotatingSyncIcon sets the
        // same attribute in its constructor.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        _syncIcon = icon;
    }
    _syncIcon->setObjectName(QStringLiteral("StatusBarSyncIcon"));
    _syncButton->setContent(_syncIcon);
}

// Throws the whole trail away and builds it anew from resolvedBreadcrumbs. Needs _crumbRow, so it
// must not run before build() has created it.
void GlobalStatusBar::rebuildCrumbs() {
    auto *row = static_cast<QHBoxLayout *>(_crumbRow->layout());
    // Takes items until none is left, including the trailing stretch, which has no widget. The
    // widgets leave the row at once but are deleted later, because a handler of one of them may
    // still be running. Deleting a layout item does not delete its widget, so both need their own
    // step.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The pairs point at the widgets just removed; fitCrumbs must not meet them again.
    _crumbParts.clear();
    const QList<StatusBarBreadcrumbItem> crumbs = resolvedBreadcrumbs();
    for (int i = 0; i < crumbs.size(); ++i) {
        const StatusBarBreadcrumbItem &item = crumbs.at(i);
        QWidget *chevronBefore = nullptr;
        if (i > 0) {
            // Used both as the first colour and as the colour builder, so the separator follows a
            // change between dark and light.
            const auto chevron = [] {
                return DesktopLayoutTokens::isDark(currentDesktopTheme()) ? QColor(0xFF7A7A7A) : QColor(0xFF9AA0A6);
            };
            auto *sep = new LucideIcon(QStringLiteral("chevron-right"), 16, chevron());
            sep->setColorBuilder(chevron);
            sep->setObjectName(QStringLiteral("StatusBarCrumbChevron"));
            sep->setContentsMargins(6, 0, 6, 0);
            // The icon's 16 plus the margins of 6 on both sides. fitCrumbs adds up this fixed
            // width.
            sep->setFixedWidth(28);
            row->addWidget(sep, 0, Qt::AlignVCenter);
            chevronBefore = sep;
        }
        // The last crumb is the current page and gets the heavier weight and the stronger colour.
        const bool last = i == crumbs.size() - 1;
        auto *text = new DesktopText(item.displayTitle(), [last](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.weight = last ? 700 : 500;
            s.color = last ? DesktopLayoutTokens::neutralTextColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        });
        text->setObjectName(QStringLiteral("StatusBarCrumbText"));
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        text->setMinimumWidth(0);
        // Without a rename callback the text itself is the crumb; otherwise text and pencil share
        // a wrapper, so that fitCrumbs hides them together.
        if (!item.onTitleChanged) {
            row->addWidget(text, 0, Qt::AlignVCenter);
            _crumbParts.emplace_back(chevronBefore, text);
            continue;
        }
        auto *crumb = new QWidget;
        crumb->setObjectName(QStringLiteral("StatusBarEditableCrumb"));
        auto *crumbRow = new QHBoxLayout(crumb);
        crumbRow->setContentsMargins(0, 0, 0, 0);
        crumbRow->setSpacing(2);
        crumbRow->addWidget(text, 0, Qt::AlignVCenter);
        DesktopButton::Settings edit;
        edit.icon = QStringLiteral("edit");
        edit.tooltip = item.editTooltip;
        edit.iconSize = 13;
        // The pencil takes the crumb's colour of the theme shown, as the text does.
        edit.style = [last](const DesktopTheme &t) {
            return crumbEditButtonStyle(t, last ? DesktopLayoutTokens::neutralTextColor(t)
                                                : DesktopLayoutTokens::neutralMutedColor(t));
        };
        // The item is copied, as the list it comes from ends with this method. The bar serves as
        // the dialog's context because the button may be replaced by rebuildCrumbs while the
        // dialog is open.
        edit.onPressed = [this, item] { fireAndForget(editBreadcrumbTitle(this, item)); };
        auto *button = new DesktopButton(std::move(edit));
        button->setObjectName(QStringLiteral("StatusBarCrumbEditButton"));
        crumbRow->addWidget(button, 0, Qt::AlignVCenter);
        row->addWidget(crumb, 0, Qt::AlignVCenter);
        _crumbParts.emplace_back(chevronBefore, crumb);
    }
    // The stretch takes the spare width and keeps the crumbs to the left.
    row->addStretch(1);
    fitCrumbs();
}

void GlobalStatusBar::fitCrumbs() {
    if (!_crumbRow)
        return;
    // Starts from everything visible, so that crumbs hidden in a narrow row come back when it
    // widens.
    for (const auto &[chevron, crumb] : _crumbParts) {
        if (chevron)
            chevron->setVisible(true);
        crumb->setVisible(true);
    }
    // Sums what is still shown; the row's spacing is 0, so nothing else takes up width.
    // isVisibleTo asks about visibility relative to the row and so also works while the bar itself
    // is not on screen, when isVisible would be false throughout.
    const auto wanted = [this] {
        int width = 0;
        for (const auto &[chevron, crumb] : _crumbParts) {
            if (chevron && chevron->isVisibleTo(_crumbRow))
                width += chevron->width();
            if (crumb->isVisibleTo(_crumbRow))
                width += crumb->sizeHint().width();
        }
        return width;
    };
    // Crumbs of 50, 60 and 70 with two chevrons of 28 want 236. In a row of 200 the first crumb
    // and the chevron after it go, leaving 158, and the loop stops; in a row of 150 the second
    // pair goes too, leaving 70. Writing the test as first + 1 < size spares the last crumb and
    // also holds for an empty list, where size() - 1 would wrap around.
    for (std::size_t first = 0; first + 1 < _crumbParts.size() && wanted() > _crumbRow->width(); ++first) {
        _crumbParts[first].second->setVisible(false);
        if (QWidget *chevron = _crumbParts[first + 1].first)
            chevron->setVisible(false);
    }
}

bool GlobalStatusBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _crumbRow && event->type() == QEvent::Resize)
        fitCrumbs();
    // The resize is observed, not consumed, so the row still handles it.
    return ui::MvcView::eventFilter(watched, event);
}

// The item is taken by value because the coroutine outlives the call that starts it; a reference
// could dangle once the dialog is awaited.
QCoro::Task<> GlobalStatusBar::editBreadcrumbTitle(QWidget *context, StatusBarBreadcrumbItem item) {
    const StatusBarBreadcrumbItem crumb = item;
    std::function<QWidget *()> builder = [crumb]() -> QWidget * {
        auto *content = new CrumbRenameContent(crumb);
        DesktopDialogFrameSettings s;
        s.title = crumb.editDialogTitle;
        s.content = content;
        s.width = 400;
        DesktopButton::Settings cancel;
        cancel.label = QStringLiteral("取消");
        cancel.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        auto *cancelButton = new DesktopButton(std::move(cancel));
        cancelButton->setObjectName(QStringLiteral("CrumbRenameCancel"));
        DesktopButton::Settings save;
        save.label = QStringLiteral("保存");
        save.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        auto *saveButton = new DesktopButton(std::move(save));
        saveButton->setObjectName(QStringLiteral("CrumbRenameSave"));
        s.actions = {cancelButton, saveButton};
        auto *frame = new DesktopDialogFrame(std::move(s));
        frame->setObjectName(QStringLiteral("CrumbRenameDialog"));
        // The submit handler reads the text through a QPointer and falls back to an empty string
        // if the field is gone.
        QPointer<DesktopTextField> field(content->field);
        cancelButton->setOnPressed([frame] { closeDesktopDialog(frame); });
        auto submit = [frame, field] {
            closeDesktopDialog(frame, QVariant(field ? field->text().trimmed() : QString()));
        };
        saveButton->setOnPressed(submit);
        // Enter in the field and the save button share one submit, so both trim the text and close
        // with the same kind of result.
        QObject::connect(content->field, &DesktopTextField::submitted, frame, [submit](const QString &) { submit(); });
        return frame;
    };
    const QVariant result = co_await showDesktopDialog(context, builder);
    // An empty name is still a valid QVariant and is passed on, which lets the user clear a title.
    // An invalid result means that the dialog gave no title, and nothing is saved.
    if (!result.isValid() || !crumb.onTitleChanged)
        co_return;
    const QString newTitle = result.toString();
    // The pencil starts this coroutine without awaiting it, so a failed save has no caller to land
    // in and is reported here.
    try {
        co_await crumb.onTitleChanged(newTitle);
    } catch (...) {
        ToolkitErrorReport report;
        report.exception = std::current_exception();
        report.library = QStringLiteral("zorvline status bar");
        report.context = QStringLiteral("while saving an editable breadcrumb title");
        reportToolkitError(report);
    }
}

} // namespace zorv

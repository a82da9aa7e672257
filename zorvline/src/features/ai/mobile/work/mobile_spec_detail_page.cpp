/*
 * Shows an agent's specs as expandable cards grouped by status, with the completed ones in a
 * foldable section. The controller holds the lists, the fold state and a cache of markdown
 * viewers; the page remembers which cards are open. Taps run callbacks set in content(). Status
 * changes and deletions go to the agent and then through loadData(), and updateView() has
 * content() build a fresh widget tree. Cards are snapshots that get replaced, so callbacks hold
 * QPointers and copies, not bare pointers.
 */
#include "features/ai/mobile/work/mobile_spec_detail_page.h"
#include "moc_mobile_spec_detail_page.cpp"

#include "core/route/routes.h"
#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "features/ai/mobile/work/mobile_ai_work_parts.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zorv::mobile {

namespace {

// These are compared with the result of normalizeWorkItemStatus(), so a raw status has to go
// through it first.
const QString kInProgress = QStringLiteral("in_progress");
const QString kPaused = QStringLiteral("paused");
const QString kNotStarted = QStringLiteral("not_started");
const QString kCompleted = QStringLiteral("completed");

// An icon that runs a callback when tapped.
class SpecTapIcon : public QWidget {
public:
    SpecTapIcon(QString icon, QColor color, double size, std::function<void()> onTap)
        : _icon(std::move(icon)), _color(std::move(color)), _size(size), _onTap(std::move(onTap)) {
        // The 8 extra pixels leave a margin of 4 on each side, matching the offset in
        // paintEvent(): a 20 pixel icon gets a 28 pixel tap area.
        setFixedSize(int(size) + 8, int(size) + 8);
        setCursor(Qt::PointingHandCursor);
        setProperty("icon", _icon);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMobileIcon(p, QRectF(4, 4, _size, _size), _icon, _color);
    }
    // Accepting the press keeps it from reaching the card header, whose event filter would
    // otherwise treat a tap on the icon as a tap to expand.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        e->accept();
        // A release outside the icon cancels the tap, so a finger can slide off without changing
        // anything.
        if (rect().contains(e->position().toPoint()) && _onTap) {
            const std::function<void()> call = _onTap; // the call may rebuild the card
            // Nothing after this call may touch the icon's members, as the icon may be gone with
            // its card.
            call();
        }
    }

private:
    QString _icon;
    QColor _color;
    double _size;
    std::function<void()> _onTap;
};

QWidget *specPill(const QString &text, const QColor &color) {
    MobileStatusPill::Settings s;
    s.label = text;
    s.color = color;
    auto *pill = new MobileStatusPill(s);
    pill->setObjectName(QStringLiteral("SpecBadge"));
    pill->setProperty("badgeText", text);
    return pill;
}

QWidget *sectionHeader(const QString &icon, const QString &label, int count, const QColor &color) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("SpecSectionHeader"));
    // Label 暂停 with a count of 3 gives "暂停 (3)". The same text is kept as a property for
    // sectionTexts() to read.
    const QString text = label + QStringLiteral(" (") + QString::number(count) + u')';
    row->setProperty("sectionText", text);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 10, 4, 4);
    line->setSpacing(6);
    line->addWidget(mobileAdaptiveIcon(icon, color, 16));
    auto *t = new MobileKitText(text, MobileTextStyle::labelLarge, true, MobileKitText::Role::custom, 1);
    t->setColor(color);
    line->addWidget(t, 1);
    return row;
}

} // namespace

// ---- controller

SpecDetailController::SpecDetailController(QString employeeId, QString pageTitle, QList<SpecItemData> activeSpecs,
                                           QList<SpecItemData> completedSpecs, AgentProxyPtr agentProxy, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(employeeId)), pageTitle(std::move(pageTitle)),
      agentProxy(std::move(agentProxy)), activeSpecs(std::move(activeSpecs)), completedSpecs(std::move(completedSpecs)) {}

// onDispose() may already have run; the map is empty then and this does nothing more.
SpecDetailController::~SpecDetailController() { disposeViewers(); }

// Filters the active list alone and keeps its order. An active spec whose normalised status is
// none of the three asked for below appears in no section.
QList<SpecItemData> SpecDetailController::withStatus(const char *status) const {
    QList<SpecItemData> out;
    for (const SpecItemData &s : activeSpecs)
        if (normalizeWorkItemStatus(s.status) == QLatin1String(status))
            out.append(s);
    return out;
}

QList<SpecItemData> SpecDetailController::inProgressSpecs() const { return withStatus("in_progress"); }
QList<SpecItemData> SpecDetailController::pausedSpecs() const { return withStatus("paused"); }
QList<SpecItemData> SpecDetailController::notStartedSpecs() const { return withStatus("not_started"); }

// Cards built earlier share these viewers and still point at them afterwards, so during a reload
// the page has to be rebuilt next, as loadData() does with updateView().
void SpecDetailController::disposeViewers() {
    for (auto &[id, viewer] : markdownControllers)
        if (viewer)
            viewer->dispose();
    markdownControllers.clear();
}

QCoro::Task<> SpecDetailController::loadData() {
    // Without an agent the page keeps showing the lists it was opened with.
    if (!agentProxy)
        co_return;
    // Requests during a load are merged: three calls while one read is running lead to one further
    // pass, not three.
    if (isLoading()) {
        // A status changed meanwhile would show stale: one more reload after this one.
        _reloadAgain = true;
        co_return;
    }
    QPointer<SpecDetailController> self(this);
    do {
        // Cleared before the read starts, so that a request arriving during the await sets it
        // again and is not lost.
        _reloadAgain = false;
        setIsLoading(true);
        updateView();
        try {
            auto reading = readAgentSpecs(agentProxy);
            auto lists = co_await std::move(reading);
            // The controller can be destroyed while the read is suspended; no member may be
            // touched before this check. The check after the catch does the same for a failed
            // read.
            if (!self)
                co_return;
            // Both lists are replaced together and only after a complete read, so the page never
            // mixes old active specs with new completed ones.
            activeSpecs = std::move(lists.first);
            completedSpecs = std::move(lists.second);
            // The viewers are cached by spec id and hold the old text. Without this, a spec edited
            // elsewhere would keep its id and go on showing its former content.
            disposeViewers();
        } catch (...) {
            // A failed reload keeps the lists shown.
        }
        if (!self)
            co_return;
        setIsLoading(false);
        // Counts every finished pass, including one whose read failed.
        ++_completedLoads;
        updateView();
    } while (_reloadAgain && isActive);
}

// The flag lives in the controller, so the fold state survives the rebuild that updateView()
// causes.
void SpecDetailController::toggleCompleted() {
    showCompleted = !showCompleted;
    updateView();
}

std::shared_ptr<MarkdownViewerController> SpecDetailController::getMarkdownController(QWidget *context, const SpecItemData &spec) {
    auto it = markdownControllers.find(spec.id);
    // An entry holding a null viewer counts as a miss and is replaced below.
    if (it != markdownControllers.end() && it->second)
        return it->second;
    // The context matters only on a miss. A cached viewer keeps the text colour it was created
    // with until disposeViewers() drops it.
    auto viewer = std::make_shared<MarkdownViewerController>(spec.content, schemeColor(schemeOf(context).onSurface), 14.0, false);
    markdownControllers[spec.id] = viewer;
    return viewer;
}

// The spec and status are taken by value, since the card that started the change may be rebuilt
// before the agent answers.
QCoro::Task<> SpecDetailController::handleToggleStatus(SpecItemData spec, QString status) {
    AgentProxyPtr proxy = agentProxy;
    if (!proxy)
        co_return;
    QPointer<SpecDetailController> self(this);
    try {
        co_await proxy->updateSpecStatus(spec.id, status);
    } catch (...) {
        // The controller or its context may be gone by now; a null context makes the toast fall
        // back to the current page.
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("状态更新失败"));
    }
    // The reload follows a failure too, which brings the shown status back in line with the
    // agent's. It is not awaited, so this task ends before the new lists arrive.
    if (self)
        fireAndForget(self->loadData());
}

QCoro::Task<> SpecDetailController::handleDelete(SpecItemData spec) {
    AgentProxyPtr proxy = agentProxy;
    if (!proxy)
        co_return;
    QPointer<SpecDetailController> self(this);
    try {
        // The card is not removed here. It goes with the reload below, so after a failed deletion
        // it stays as long as the agent still lists the spec.
        co_await proxy->deleteSpec(spec.id);
    } catch (...) {
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("删除失败"));
    }
    if (self)
        fireAndForget(self->loadData());
}

// The edit page receives the spec's id and the agent proxy, not the spec itself. The proxy is
// wrapped because route arguments are QVariants.
void SpecDetailController::handleEditSpec(const SpecItemData &spec) {
    QVariantMap extra;
    extra.insert(QStringLiteral("employeeId"), employeeId);
    extra.insert(QStringLiteral("specId"), spec.id);
    extra.insert(QStringLiteral("agentProxy"), agentProxyArgument(agentProxy));
    auto pushing = Routes::of(context ? context.data() : Routes::currentContext()).push(QStringLiteral("/mobile/ai/spec-edit"), extra);
    fireAndForget(std::move(pushing));
}

QCoro::Task<> SpecDetailController::saveToNote(SpecItemData spec) {
    // The context is held weakly and may be null, in which case the current page stands in for it.
    QPointer<QWidget> at = context;
    auto saving = SpecNotes::saveToNote(std::move(spec), at ? at.data() : Routes::currentContext());
    co_await std::move(saving);
}

void SpecDetailController::onDispose() {
    // The viewers are released while the controller is still whole, before the base class does its
    // own disposal.
    disposeViewers();
    ui::MvcContextController::onDispose();
}

// ---- card

SpecExpandableCard::SpecExpandableCard(Inputs inputs, QWidget *parent) : QWidget(parent), _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("SpecExpandableCard"));
    setProperty("specId", _inputs.spec.id);
    const ColorScheme scheme = schemeOf(this);
    const MobileKitColors kit = MobileKitColors::of(this);
    const QString status = normalizeWorkItemStatus(_inputs.spec.status);
    const bool completed = status == kCompleted;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 8, 8);
    column->setSpacing(6);

    _header = new QWidget;
    _header->setObjectName(QStringLiteral("SpecCardHeader"));
    // The title and the empty parts of the header have no tap handler of their own, so
    // eventFilter() catches taps for the entire row.
    _header->installEventFilter(this);
    if (_inputs.hasContent)
        _header->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The plain circle is the fallback: it stands for not started and for any status not handled
    // below.
    QString icon = QStringLiteral("circle");
    QColor iconColor = MobileKitColors::at(kit.onSurfaceVariant, 45);
    if (completed) {
        icon = QStringLiteral("circle-check");
        iconColor = kit.primary;
    } else if (status == kInProgress) {
        icon = QStringLiteral("refresh-cw");
        iconColor = kit.primary;
    } else if (status == kPaused) {
        icon = QStringLiteral("pause");
        iconColor = QColor(kMobileWorkOrange);
    }
    QPointer<SpecExpandableCard> self(this);
    // The card, not the icon, holds the callback, and the guard covers a card that is already
    // gone. The new status is worked out in content(), so this only reports the tap.
    _status = new SpecTapIcon(icon, iconColor, 20, [self] {
        if (self && self->_inputs.onToggleStatus)
            self->_inputs.onToggleStatus();
    });
    _status->setObjectName(QStringLiteral("SpecStatusIcon"));
    row->addWidget(_status);
    auto *title = new MobileKitText(_inputs.spec.title, MobileTextStyle::bodyMedium, true,
                                    completed ? MobileKitText::Role::onSurfaceVariant : MobileKitText::Role::onSurface, 2);
    title->setObjectName(QStringLiteral("SpecCardTitle"));
    if (completed) {
        QFont f = mobileKitFont(MobileTextStyle::bodyMedium, true);
        f.setStrikeOut(true);
        title->setTextFont(f);
    }
    row->addWidget(title, 1);
    // A completed spec loses its priority badge. An unfinished one can carry two: high priority
    // and in progress gives 高优先 followed by 进行中. _badges records the same texts in the same order
    // as the pills.
    if (_inputs.spec.priority == u"high" && !completed) {
        row->addWidget(specPill(QStringLiteral("高优先"), kit.error));
        _badges << QStringLiteral("高优先");
    }
    if (status == kInProgress) {
        row->addWidget(specPill(QStringLiteral("进行中"), kit.primary));
        _badges << QStringLiteral("进行中");
    } else if (status == kPaused) {
        row->addWidget(specPill(QStringLiteral("暂停"), QColor(kMobileWorkOrange)));
        _badges << QStringLiteral("暂停");
    } else if (status == kNotStarted) {
        row->addWidget(specPill(QStringLiteral("未开始"), kit.onSurfaceVariant));
        _badges << QStringLiteral("未开始");
    }
    if (_inputs.hasContent) {
        _chevron = mobileAdaptiveIcon(_inputs.expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                                      kit.onSurfaceVariant, 18);
        _chevron->setObjectName(QStringLiteral("SpecChevron"));
        _chevron->setProperty("icon", _inputs.expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
        // Lets a tap on the chevron fall through to the header, which does the expanding.
        _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_chevron);
    }
    // A completed card gets no menu, so editing, deleting and the full-text dialog are not offered
    // there; its status icon still works.
    if (!completed) {
        _menu = new SpecTapIcon(QStringLiteral("ellipsis-vertical"), kit.onSurfaceVariant, 18, [self] {
            if (self)
                fireAndForget(self->openMenu());
        });
        _menu->setObjectName(QStringLiteral("SpecMenuButton"));
        row->addWidget(_menu);
    }
    column->addWidget(_header);
    // All three are needed: a card marked as open whose content has since become empty shows just
    // its header.
    if (_inputs.expanded && _inputs.hasContent && _inputs.viewer) {
        _divider = new QWidget;
        _divider->setFixedHeight(1);
        _divider->setAutoFillBackground(true);
        QPalette pal = _divider->palette();
        pal.setColor(QPalette::Window, kit.outlineVariant);
        _divider->setPalette(pal);
        column->addWidget(_divider);
        // The "spec_" prefix differs from the "spec_full_" used in the full-text dialog, so the
        // inline and the full view of one spec have different keys.
        _content = new MarkdownContentViewerView(_inputs.viewer, QStringLiteral("spec_") + _inputs.spec.id);
        _content->setObjectName(QStringLiteral("SpecCardContent"));
        column->addWidget(_content);
    }
    Q_UNUSED(scheme);
}

// Has to mirror openMenu() in order and condition, since the two lists are built separately. With
// content there are four labels, without it two, 编辑 and 删除.
QStringList SpecExpandableCard::menuLabels() const {
    QStringList out{QStringLiteral("编辑")};
    if (_inputs.hasContent)
        out << QStringLiteral("阅读全文") << QStringLiteral("保存到笔记");
    out << QStringLiteral("删除");
    return out;
}

QCoro::Task<> SpecExpandableCard::openMenu() {
    QPointer<SpecExpandableCard> self(this);
    // The callbacks outlive the card: a rebuild may replace it while the sheet is open.
    const Inputs inputs = _inputs;
    QList<MobileActionSheetItem> items;
    items.append({.icon = QStringLiteral("edit"), .label = QStringLiteral("编辑"), .onTap = inputs.onEdit});
    if (inputs.hasContent) {
        items.append({.icon = QStringLiteral("file-text"), .label = QStringLiteral("阅读全文"), .onTap = inputs.onReadFull});
        items.append({.icon = QStringLiteral("file-plus"), .label = QStringLiteral("保存到笔记"), .onTap = inputs.onSaveToNote});
    }
    items.append({.icon = QStringLiteral("trash-2"), .label = QStringLiteral("删除"), .onTap = inputs.onDelete, .destructive = true});
    // The items carry their own copies of the callbacks, so a choice still works when the card was
    // replaced meanwhile. Nothing after the await may use the card.
    auto showing = showMobileActionSheet(this, inputs.spec.title, items);
    co_await std::move(showing);
}

void SpecExpandableCard::toggleExpanded() {
    // Without content there is nothing to open, and the page must not record the card as expanded.
    if (!_inputs.hasContent)
        return;
    // Flips this card's own copy first and then reports the new value. The page stores it in
    // _expanded, and the rebuilt card reads it from there, which is why the content view isn't
    // added here.
    _inputs.expanded = !_inputs.expanded;
    if (_inputs.onExpandedChanged) {
        const std::function<void(bool)> call = _inputs.onExpandedChanged; // rebuilds the page
        call(_inputs.expanded);
    }
}

bool SpecExpandableCard::eventFilter(QObject *watched, QEvent *event) {
    // Only a left-button release inside the header counts. The status and menu icons accept their
    // own mouse events, so taps on them don't arrive here.
    if (watched == _header && event->type() == QEvent::MouseButtonRelease && _inputs.hasContent) {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && _header->rect().contains(m->position().toPoint())) {
            QPointer<SpecExpandableCard> self(this);
            // Expanding rebuilds the page and can delete this card, header included, so it waits
            // until Qt has finished delivering the release. With the card as context, the timer
            // call is dropped if the card goes first.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->toggleExpanded();
            });
            return true;
        }
    }
    // The press is consumed so that it does not travel on to the card and its parents. A header
    // without content leaves its events to the normal handling.
    if (watched == _header && event->type() == QEvent::MouseButtonPress && _inputs.hasContent)
        return true;
    return QWidget::eventFilter(watched, event);
}

void SpecExpandableCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MobileKitColors kit = MobileKitColors::of(this);
    p.setPen(QPen(MobileKitColors::at(kit.outlineVariant, 60), 1));
    p.setBrush(MobileKitColors::at(kit.surface, 92));
    // A one pixel pen is centred on its path, so the half pixel inset keeps the border sharp and
    // inside the widget: at a width of 300 the path runs from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- page

SpecDetailPage::SpecDetailPage(SpecDetailController *controller, QWidget *parent)
    : ui::MvcView(controller, parent, [this](QWidget *) { return content(); }) {
    setObjectName(QStringLiteral("MobileSpecDetailPage"));
}

// Null when the controller is gone or of another type; content() and the callbacks check for it.
SpecDetailController *SpecDetailPage::detailController() const { return qobject_cast<SpecDetailController *>(controller()); }

QWidget *SpecDetailPage::buildRoute(QWidget *, const RouteState &state) {
    // The lists come with the route, so the page can show its cards before any read from the
    // agent. A missing title or employee id becomes an empty string.
    const QVariantMap &a = state.arguments;
    auto *controller = new SpecDetailController(a.value(QStringLiteral("employeeId")).toString(), a.value(QStringLiteral("title")).toString(),
                                                specListFromArgument(a.value(QStringLiteral("activeSpecs"))),
                                                specListFromArgument(a.value(QStringLiteral("completedSpecs"))),
                                                agentProxyFromArgument(a.value(QStringLiteral("agentProxy"))));
    auto *page = new SpecDetailPage(controller);
    // The page needs the controller in its constructor, so ownership is settled afterwards: from
    // here the page deletes the controller.
    controller->setParent(page);
    return page;
}

// Finds just the cards that exist at the moment. While the completed section is folded its cards
// are not built, so card() returns null for a completed spec.
QList<SpecExpandableCard *> SpecDetailPage::cards() const { return findChildren<SpecExpandableCard *>(QStringLiteral("SpecExpandableCard")); }

SpecExpandableCard *SpecDetailPage::card(const QString &specId) const {
    for (SpecExpandableCard *c : cards())
        if (c->spec().id == specId)
            return c;
    return nullptr;
}

QStringList SpecDetailPage::sectionTexts() const {
    QStringList out;
    // The headers are recognised by object name and read through the property set when they were
    // built; the completed header is included even when folded.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->objectName() == u"SpecSectionHeader" || w->objectName() == u"SpecCompletedHeader")
            out << w->property("sectionText").toString();
    return out;
}

QCoro::Task<> SpecDetailPage::showFullContent(SpecItemData spec) {
    QWidget *window = this->window();
    const QSize size = window ? window->size() : QSize(390, 844);
    const QColor text = schemeColor(schemeOf(this).onSurface);
    // Copies are captured, with no pointer to the page, so the builder doesn't depend on the
    // page's widgets. A viewer from the controller's cache would not do here, because a reload
    // disposes those while the dialog may still be open. The frame takes most of the window: 400
    // by 800 gives 384 by 752.
    auto builder = [spec, size, text]() -> QWidget * {
        // Its own viewer, released with the dialog.
        auto viewer = std::make_shared<MarkdownViewerController>(spec.content, text, 14.0, false);
        auto *frame = new DesktopDialogFrame({.title = spec.title,
                                              .icon = QStringLiteral("file-text"),
                                              .content = new MarkdownContentViewerView(viewer, QStringLiteral("spec_full_") + spec.id),
                                              .width = size.width() * 0.96,
                                              .height = size.height() * 0.94,
                                              .scrollable = true});
        frame->setObjectName(QStringLiteral("SpecFullContentDialog"));
        return frame;
    };
    auto showing = showDesktopDialog(this, builder);
    co_await std::move(showing);
}

// Runs for each build of the view and starts from nothing. Whatever must survive a rebuild is
// therefore kept outside: the open cards in _expanded, the fold flag and the viewers in the
// controller.
QWidget *SpecDetailPage::content() {
    SpecDetailController *c = detailController();
    QPointer<SpecDetailPage> self(this);
    QPointer<SpecDetailController> guard(c);
    const MobileKitColors kit = MobileKitColors::of(this);
    auto *titleView = new QWidget;
    auto *titleRow = new QHBoxLayout(titleView);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(mobileAdaptiveIcon(QStringLiteral("file-text"), kit.primary, 18));
    auto *titleText = new MobileKitText(c ? c->pageTitle : QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    titleText->setObjectName(QStringLiteral("SpecDetailTitle"));
    // With its width hint ignored, a long title gives way to the space left over instead of
    // widening the title bar.
    titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(titleText, 1);
    auto *refresh = mobileWorkIconAction(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), std::nullopt,
                                         [guard] {
                                             if (guard)
                                                 fireAndForget(guard->loadData());
                                         },
                                         QStringLiteral("SpecDetailRefresh"));
    // The controller is gone: the frame keeps its title bar over an empty body, and the refresh
    // button does nothing because its guard is null.
    if (!c)
        return mobileWorkFrame(this, QString(), new QWidget, {refresh}, titleView);

    const QList<SpecItemData> inProgress = c->inProgressSpecs(), paused = c->pausedSpecs(), notStarted = c->notStartedSpecs();
    // The groups are tested, not activeSpecs, so active specs that fall into no section still lead
    // to the empty state rather than a blank list.
    if (inProgress.isEmpty() && paused.isEmpty() && notStarted.isEmpty() && c->completedSpecs.isEmpty())
        return mobileWorkFrame(this, QString(), mobileWorkCentredState(QStringLiteral("file-text"), QStringLiteral("暂无规格说明")), {refresh},
                               titleView);

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 8, 12, 16);
    column->setSpacing(8);
    // This lambda may capture by reference because it runs only within content(). The callbacks
    // inside it run later and so capture guards and a copy of the spec.
    auto addCard = [&](const SpecItemData &spec) {
        SpecExpandableCard::Inputs in;
        in.spec = spec;
        in.hasContent = spec.hasDetailContent();
        if (in.hasContent)
            in.viewer = c->getMarkdownController(this, spec);
        // Open cards are remembered by spec id, so they stay open when a reload changes their
        // order or section.
        in.expanded = _expanded.contains(spec.id);
        in.onToggleStatus = [guard, spec] {
            // The next status is derived from the spec this card was built with, not from a fresh
            // read.
            if (guard)
                fireAndForget(guard->handleToggleStatus(spec, ItemStatusConfig::nextStatus(normalizeWorkItemStatus(spec.status))));
        };
        in.onDelete = [guard, spec] {
            if (guard)
                fireAndForget(guard->handleDelete(spec));
        };
        in.onEdit = [guard, spec] {
            if (guard)
                guard->handleEditSpec(spec);
        };
        in.onSaveToNote = [guard, spec] {
            if (guard)
                fireAndForget(guard->saveToNote(spec));
        };
        in.onReadFull = [self, spec] {
            if (self)
                fireAndForget(self->showFullContent(spec));
        };
        in.onExpandedChanged = [self, id = spec.id](bool open) {
            if (!self)
                return;
            // _expanded has to change before updateView(), because the rebuild reads it to decide
            // which cards are open.
            if (open)
                self->_expanded.insert(id);
            else
                self->_expanded.remove(id);
            if (SpecDetailController *controller = self->detailController())
                controller->updateView();
        };
        column->addWidget(new SpecExpandableCard(in));
    };
    // An empty group leaves out its header too, so no header shows a count of 0.
    auto section = [&](const QString &icon, const QString &label, const QList<SpecItemData> &specs, const QColor &color) {
        if (specs.isEmpty())
            return;
        column->addWidget(sectionHeader(icon, label, int(specs.size()), color));
        for (const SpecItemData &s : specs)
            addCard(s);
    };
    section(QStringLiteral("refresh-cw"), QStringLiteral("进行中"), inProgress, QColor(kMobileWorkOrange));
    section(QStringLiteral("pause"), QStringLiteral("暂停"), paused, QColor(kMobileWorkOrange));
    section(QStringLiteral("circle"), QStringLiteral("未开始"), notStarted, QColor(kMobileWorkGrey));
    if (!c->completedSpecs.isEmpty()) {
        auto *header = new QWidget;
        header->setObjectName(QStringLiteral("SpecCompletedHeader"));
        const QString text = QStringLiteral("已完成 (") + QString::number(c->completedSpecs.size()) + u')';
        header->setProperty("sectionText", text);
        header->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(4, 12, 4, 4);
        row->setSpacing(6);
        const QString chevron = c->showCompleted ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down");
        auto *glyph = mobileAdaptiveIcon(chevron, kit.onSurfaceVariant, 16);
        glyph->setProperty("icon", chevron);
        row->addWidget(glyph);
        auto *label = new MobileKitText(text, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1);
        row->addWidget(label);
        auto *line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, kit.outlineVariant);
        line->setPalette(pal);
        row->addWidget(line, 1, Qt::AlignVCenter);
        // Makes the whole row one tap target: the label, line and glyph let the mouse through to
        // the header, whose hand cursor then applies across the row. The header itself is not in
        // this list.
        for (QWidget *w : header->findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The surface card is here for its tap handling alone, so its fill and border are
        // transparent.
        MobileSurfaceCard::Settings tap;
        tap.child = header;
        tap.color = QColor(Qt::transparent);
        tap.borderColor = QColor(Qt::transparent);
        tap.onTap = [guard] {
            if (guard)
                guard->toggleCompleted();
        };
        auto *tappable = new MobileSurfaceCard(tap);
        tappable->setObjectName(QStringLiteral("SpecCompletedToggle"));
        _completedHeader = tappable;
        column->addWidget(tappable);
        if (c->showCompleted)
            for (const SpecItemData &s : c->completedSpecs)
                addCard(s);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    return mobileWorkFrame(this, QString(), mobileSpaceScrollArea(list), {refresh}, titleView);
}

} // namespace zorv::mobile

/*
 * Draws one card for every space the controller lists and turns taps on them into dialogs and
 * controller calls. Each build reads the controller's spaces and current space afresh and swaps in
 * a new content widget instead of patching the old one. Switching and deleting run as detached
 * coroutines: they await a two-answer dialog and go on to the controller after a yes. The detail
 * and server dialogs are reached through static callback slots, which stay empty until
 * installSpaceSettingsPages() fills them; until then a tap just writes a log line. That function
 * also registers the page with its controller, its view and its first load.
 */
#include "features/settings/desktop/space/space_settings_view.h"
#include "moc_space_settings_view.cpp"

#include "features/settings/desktop/device/device_list_view.h"
#include "features/settings/desktop/lan/lan_settings_view.h"
#include "features/settings/ui/settings_pages.h"
#include "features/settings/desktop/space/dialogs/server_config_dialog.h"
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "features/settings/desktop/space/create/space_create_view.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "features/settings/desktop/space/space_settings_controller.h"
#include "features/settings/ui/sync/sync_settings.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A name that is absent and one stored as an empty string both become the placeholder. The cards
// and both dialogs go through here, so they name a space alike.
QString spaceSettingsName(const SpaceConfig &space) {
    const QString name = space.name.value_or(QString());
    return name.isEmpty() ? QStringLiteral("未命名空间") : name;
}

// A two-answer dialog: the content, "取消" and the confirm button; true when confirmed.
QCoro::Task<bool> spaceSettingsAsk(QWidget *context, QString title, std::function<QWidget *()> content,
                                   QString confirm, bool danger) {
    // Everything is captured by value, so the builder doesn't depend on the locals of this
    // coroutine at whatever moment the dialog code calls it.
    std::function<QWidget *()> build = [title, content, confirm, danger]() -> QWidget * {
        QWidget *body = content();
        // The buttons find their dialog through the body widget inside it. The QPointer turns null
        // once the body is destroyed, so a late click does nothing instead of using a dead widget.
        QPointer<QWidget> guard(body);
        auto *cancel = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("取消")}, [guard] {
            if (guard)
                closeDesktopDialog(guard, false);
        });
        cancel->setObjectName(QStringLiteral("SpaceDialogCancel"));
        auto *ok = settingsButton({.kind = danger ? SettingsButtonKind::dangerFilled : SettingsButtonKind::filled,
                                   .label = confirm},
                                  [guard] {
                                      if (guard)
                                          closeDesktopDialog(guard, true);
                                  });
        ok->setObjectName(QStringLiteral("SpaceDialogConfirm"));
        DesktopDialogFrameSettings f;
        f.title = title;
        f.content = body;
        f.actions = {cancel, ok};
        f.width = 420;
        return new DesktopDialogFrame(f);
    };
    const QVariant answer = co_await showDesktopDialog(context, build, true);
    // Only a variant that really holds a bool counts as an answer. An empty variant, or one of
    // another type that toBool() would convert, such as the integer 1, is read as "not confirmed".
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace

// The slot is a function-local static returned by reference, so assigning through the call changes
// what later calls see. It starts empty, and invoking an empty std::function throws, which is why
// the card header tests it first.
std::function<void(QWidget *, const QString &)> &SpaceSettingsView::openDetail() {
    static std::function<void(QWidget *, const QString &)> f;
    return f;
}

// Works like openDetail(): an empty slot until one is assigned through the reference, tested by
// the "配置同步" button before use.
std::function<void(QWidget *, const QString &)> &SpaceSettingsView::openServerConfig() {
    static std::function<void(QWidget *, const QString &)> f;
    return f;
}

// Only the empty outer layout is made here. build() depends on it, as it puts each new content
// widget in through layout().
SpaceSettingsView::SpaceSettingsView(SpaceSettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SpaceSettingsView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// The cast is unchecked and holds because the constructor accepts no other controller type. A null
// controller stays null, which build() tests before going on.
SpaceSettingsController *SpaceSettingsView::spaceController() const {
    return static_cast<SpaceSettingsController *>(controller());
}

// Cards are found by object name below the current content, so the list is empty before the first
// build and when there are no spaces. Content that was replaced but still awaits deletion isn't
// searched.
QList<SettingsPanel *> SpaceSettingsView::cards() const {
    QList<SettingsPanel *> out;
    if (_content)
        for (SettingsPanel *p : _content->findChildren<SettingsPanel *>(QStringLiteral("SpaceCard")))
            out << p;
    return out;
}

// An index past the last card gives null. Only the upper end is tested, so the index has to be
// zero or more.
QWidget *SpaceSettingsView::cardHeader(int index) const {
    const QList<SettingsPanel *> all = cards();
    return index < all.size() ? all[index]->findChild<QWidget *>(QStringLiteral("SpaceCardHeader")) : nullptr;
}

// The label is compared with the button's object name, not with its visible text. The switch
// button is therefore found as "切换" even on the current space, where it reads "当前空间". A label that
// the card doesn't carry gives null, for example "导入数据" on a space without a server type.
DesktopButton *SpaceSettingsView::cardButton(int index, const QString &label) const {
    const QList<SettingsPanel *> all = cards();
    return index < all.size() ? all[index]->findChild<DesktopButton *>(label) : nullptr;
}

void SpaceSettingsView::build() {
    SpaceSettingsController *c = spaceController();
    if (!c)
        return;
    // The old content leaves the layout at once but is destroyed later, from the event loop. A
    // rebuild can be set off by a handler of a widget inside it, and deleting that widget directly
    // would pull it away under its own running code.
    if (_content) {
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new SettingsSectionTitle(QStringLiteral("空间配置"), QStringLiteral("管理本地空间、同步服务和当前工作空间。"),
                                               QStringLiteral("folder")));
    if (c->spaces.isEmpty()) {
        column->addWidget(new SettingsEmptyState(QStringLiteral("folder-open"), QStringLiteral("暂无空间配置")));
    } else {
        for (int i = 0; i < c->spaces.size(); ++i)
            column->addWidget(_buildSpaceCard(c->spaces[i], i));
    }
    // The stretch takes the spare height, so a few cards stay at the top at their natural height.
    column->addStretch(1);
    layout()->addWidget(_content);
}

// space refers to an entry of the controller's list and is valid during this call only as far as
// the card is concerned. Handlers that outlive the call therefore keep copies, here just the uuid
// text.
QWidget *SpaceSettingsView::_buildSpaceCard(const SpaceConfig &space, int index) {
    SpaceSettingsController *c = spaceController();
    const bool current = c->isCurrent(space);
    QPointer<SpaceSettingsView> self(this);
    const QString uuid = space.uuidText();
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The log line covers both cases in which nothing can be opened: the view is gone, or the slot
    // hasn't been filled.
    auto *header = new SettingsTapArea([self, uuid] {
        if (self && openDetail())
            openDetail()(self, uuid);
        else
            LogUtil::print(QStringLiteral("[SpaceSettings] SpaceDetailDialog: not available"));
    });
    header->setObjectName(QStringLiteral("SpaceCardHeader"));
    header->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(settingsIcon(QStringLiteral("folder"), 22, current ? SettingsInk::primary() : SettingsInk::muted()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    DesktopText *name = settingsText(spaceSettingsName(space), 15, 700, SettingsInk::text());
    name->setObjectName(QStringLiteral("SpaceCardName"));
    texts->addWidget(name);
    // A space without a storage path gets no path line at all, so the name stands alone beside the
    // icon.
    if (!space.storagePathText().isEmpty()) {
        DesktopText *path = settingsText(space.storagePathText(), 12, 400, SettingsInk::muted());
        path->setObjectName(QStringLiteral("SpaceCardPath"));
        texts->addWidget(path);
    }
    // The stretch of 1 gives the texts the free width and pushes the tag and the chevron to the
    // right edge.
    row->addLayout(texts, 1);
    if (current) {
        auto *tag = new SettingsTintBox(SettingsInk::primary(), 0.12, 0.3, 6);
        tag->setObjectName(QStringLiteral("SpaceCardCurrentTag"));
        auto *tagRow = new QHBoxLayout(tag);
        tagRow->setContentsMargins(8, 2, 8, 2);
        tagRow->addWidget(settingsText(QStringLiteral("当前"), 11, 600, SettingsInk::primary()));
        row->addWidget(tag, 0, Qt::AlignVCenter);
    }
    row->addWidget(settingsIcon(QStringLiteral("chevron-right"), 18, SettingsInk::muted()));
    column->addWidget(header);
    column->addWidget(_buildActionButtons(space, index));
    SettingsPanel::Settings panel;
    panel.child = inner;
    panel.inset = QMarginsF(18, 16, 18, 16);
    panel.highlighted = current;
    auto *card = new SettingsPanel(panel);
    card->setObjectName(QStringLiteral("SpaceCard"));
    return card;
}

// The first button follows the server type: absent or empty offers "配置同步", other text offers
// "导入数据". Switch and delete are disabled on the current space, so it can't be switched to again or
// deleted from its own card.
QWidget *SpaceSettingsView::_buildActionButtons(const SpaceConfig &space, int) {
    SpaceSettingsController *c = spaceController();
    const bool current = c->isCurrent(space);
    // View and controller are guarded separately, since the handlers need both and either may be
    // gone by the time of a click.
    QPointer<SpaceSettingsView> self(this);
    QPointer<SpaceSettingsController> guard(c);
    // The three buttons side by side, one under another in a narrow page.
    auto *rowWidget = new SettingsAdaptiveRow(360, 10);
    DesktopButton *first = nullptr;
    if (!space.serverType.value_or(QString()).isEmpty()) {
        first = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("upload"), .label = QStringLiteral("导入数据")},
                               [self, guard, space] {
                                   if (self && guard)
                                       guard->navigateToImport(self, space);
                               });
        first->setObjectName(QStringLiteral("导入数据"));
    } else {
        const QString uuid = space.uuidText();
        first = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("cloud-sync"), .label = QStringLiteral("配置同步")},
                               [self, uuid] {
                                   if (self && openServerConfig())
                                       openServerConfig()(self, uuid);
                                   else
                                       LogUtil::print(QStringLiteral("[SpaceSettings] ServerConfigDialog: not available"));
                               });
        first->setObjectName(QStringLiteral("配置同步"));
    }
    DesktopButton *switchButton = settingsButton(
        {.kind = current ? SettingsButtonKind::outlined : SettingsButtonKind::filled, .icon = QStringLiteral("arrow-up-down"),
         .label = current ? QStringLiteral("当前空间") : QStringLiteral("切换")},
        [self, guard, space] {
            if (!self || !guard)
                return;
            // The coroutine lambda captures nothing and gets its data as parameters. Parameters
            // are moved or copied into the coroutine frame, while captures would stay in the
            // lambda object, which ends with this statement although the dialog is still waiting.
            fireAndForget([](QPointer<SpaceSettingsView> view, QPointer<SpaceSettingsController> controller,
                             SpaceConfig target) -> QCoro::Task<> {
                const bool ok = co_await SpaceSettingsView::_showSwitchDialog(view, target);
                // The dialog may stay open for long, so both pointers are tested again after the
                // await. The view is needed too, as switchSpace() takes a widget as context.
                if (ok && view && controller)
                    co_await controller->switchSpace(QPointer<QWidget>(view), target);
            }(self, guard, space));
        });
    switchButton->setObjectName(QStringLiteral("切换"));
    switchButton->setEnabled(!current);
    DesktopButton *deleteButton = settingsButton(
        {.kind = SettingsButtonKind::dangerOutlined, .icon = QStringLiteral("trash-2"), .label = QStringLiteral("删除")},
        [self, guard, space] {
            if (!self || !guard)
                return;
            fireAndForget([](QPointer<SpaceSettingsView> view, QPointer<SpaceSettingsController> controller,
                             SpaceConfig target) -> QCoro::Task<> {
                const bool ok = co_await SpaceSettingsView::_confirmDelete(view, target);
                // Unlike the switch, deleteSpace() takes no widget, so after a yes it goes ahead
                // even if the view has closed, as long as the controller still lives.
                if (ok && controller)
                    co_await controller->deleteSpace(target);
            }(self, guard, space));
        });
    deleteButton->setObjectName(QStringLiteral("删除"));
    deleteButton->setEnabled(!current);
    for (DesktopButton *b : {first, switchButton, deleteButton}) {
        // Expanding width and the same stretch for each button let the three share a row evenly
        // whatever the length of their labels.
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rowWidget->addWidget(b, 1);
    }
    return rowWidget;
}

// An empty path is shown as "未设置" here, whereas the delete dialog leaves its path line out. This
// only asks; the switch itself is up to the caller.
QCoro::Task<bool> SpaceSettingsView::_showSwitchDialog(QWidget *context, SpaceConfig space) {
    const QString name = spaceSettingsName(space);
    const QString path = space.storagePathText().isEmpty() ? QStringLiteral("未设置") : space.storagePathText();
    std::function<QWidget *()> content = [name, path]() -> QWidget * {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("SpaceSwitchDialog"));
            auto *column = new QVBoxLayout(w);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            column->addWidget(settingsText(QStringLiteral("空间名称：") + name, 14, 500, SettingsInk::text(), 2));
            column->addWidget(settingsText(QStringLiteral("存储路径：") + path, 12, 400, SettingsInk::muted(), 3));
            return w;
    };
    const bool ok = co_await spaceSettingsAsk(context, QStringLiteral("切换工作空间"), content, QStringLiteral("切换"), false);
    co_return ok;
}

// Asks and reports the answer without deleting anything. The final true gives the confirm button
// the filled danger look, unlike the one in the switch dialog.
QCoro::Task<bool> SpaceSettingsView::_confirmDelete(QWidget *context, SpaceConfig space) {
    const QString name = spaceSettingsName(space);
    const QString path = space.storagePathText();
    std::function<QWidget *()> content = [name, path]() -> QWidget * {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("SpaceDeleteDialog"));
            auto *column = new QVBoxLayout(w);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            column->addWidget(settingsText(QStringLiteral("确定要删除工作空间\"") + name + QStringLiteral("\"吗？"), 14, 500,
                                           SettingsInk::text(), 3));
            column->addWidget(spaceNotice(QStringLiteral("triangle-alert"), QStringLiteral("此操作将同时删除本地文件夹，不可恢复！"),
                                          SettingsInk::fixed(SpaceStatusColors::red()),
                                          SettingsInk::fixed(SpaceStatusColors::darkRed())));
            if (!path.isEmpty())
                column->addWidget(settingsText(QStringLiteral("文件夹路径：") + path, 12, 400, SettingsInk::muted(), 3));
            return w;
    };
    const bool ok = co_await spaceSettingsAsk(context, QStringLiteral("确认删除"), content, QStringLiteral("确认删除"), true);
    co_return ok;
}

void installSpaceSettingsPages() {
    installSpaceCreatePages();
    SpaceSettingsView::openDetail() = [](QWidget *context, const QString &spaceId) {
        // The slot returns void, so the dialog's task can't be awaited by whoever tapped and is
        // left to run detached.
        fireAndForget(SpaceDetailDialog::show(context, spaceId));
    };
    SpaceSettingsView::openServerConfig() = [](QWidget *context, const QString &spaceId) {
        fireAndForget(ServerConfigDialog::show(context, spaceId));
    };
    // Assigning a std::function copies what it holds at this moment. The line has to follow the
    // assignment above, or the detail dialog would receive an empty function; a later change of
    // the view's slot doesn't reach it either.
    SpaceDetailDialog::openServerConfig() = SpaceSettingsView::openServerConfig();
    installSyncSettingsPage();
    installLanSettingsPage();
    installDeviceListPage();
    SettingsPageFactory page;
    page.makeController = [] { return new SpaceSettingsController; };
    page.makeView = [](ui::MvcController *controller) -> QWidget * {
        return new SpaceSettingsView(static_cast<SpaceSettingsController *>(controller));
    };
    // Awaiting loadSpaces() keeps this task open until the list has been loaded. A null controller
    // or one of another class fails the qobject_cast, and then nothing is loaded.
    page.afterCreate = [](ui::MvcController *controller) -> QCoro::Task<> {
        QPointer<ui::MvcController> guard(controller);
        if (auto *spaces = qobject_cast<SpaceSettingsController *>(guard.data()))
            co_await spaces->loadSpaces();
    };
    SettingsPages::registerPage(QStringLiteral("空间"), std::move(page));
}

} // namespace zorv

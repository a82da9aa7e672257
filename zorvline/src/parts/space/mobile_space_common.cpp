/*
 * Provides the phone's space pages with text helpers, page pieces, the loading of one space and
 * the switch of the current one. The text helpers answer a fallback or an empty optional for input
 * they can't use, so callers need no error handling. The load controller reads its space when the
 * page state starts and reports trouble by toast. The switch stores the new space first; LAN
 * restart, cache clearing, toast, callback, navigation and sync follow in that order. Pages can
 * close during a wait, so the coroutines reach widgets and controllers through QPointer.
 */
#include "parts/space/mobile_space_common.h"
#include "moc_mobile_space_common.cpp"
#include "kit/theme/text_scale.h"

#include "core/cache/cache_utils.h"
#include "core/route/routes.h"
#include "features/lan/service/lan_auto_starter.h"
#include "core/space/space_config_service.h"
#include "features/settings/ui/space/create/space_create_controller.h"
#include "kit/settings/settings_controls.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// The comparison is exact and case-sensitive: "s3" gives "S3同步", while "S3", an empty text and
// none all fall through to the last label.
QString mobileSpaceServerLabel(const std::optional<QString> &serverType) {
    const QString t = serverType.value_or(QString());
    if (t == u"official")
        return QStringLiteral("官方同步服务");
    if (t == u"private")
        return QStringLiteral("私有化部署服务");
    if (t == u"s3")
        return QStringLiteral("S3同步");
    if (t == u"webdav")
        return QStringLiteral("WebDAV同步");
    return QStringLiteral("不同步");
}

QString mobileSpaceName(const SpaceConfig &space) {
    const QString name = space.name.value_or(QString());
    return name.isEmpty() ? QStringLiteral("未命名空间") : name;
}

std::optional<Json> mobileSpaceJsonObject(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    // Text that does not parse throws, and the catch turns that into none. Valid JSON of another
    // shape, such as "[1]", fails the object test and ends in the same none.
    try {
        Json j = Json::parse(text->toStdString()); // own data: our space settings
        if (j.is_object())
            return j;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QString> mobileSpaceJsonText(const Json &object, const char *key) {
    // The tests run left to right, so the key is indexed once the value is known to be an object
    // that holds it. For {"a":1} the key "a" gives none: a number is not turned into text.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return QString::fromStdString(object[key].get<std::string>());
}

QString mobileSpaceDateTime(const Moment &moment) {
    const Moment l = moment.toLocal();
    return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", l.year(), l.month(), l.day(), l.hour(), l.minute(), l.second());
}

// The day is the local one: 2024-05-06 23:30 UTC reads "2024-05-07" on a device at UTC+8.
QString mobileSpaceDate(const Moment &moment) {
    const Moment l = moment.toLocal();
    return QString::asprintf("%d-%02d-%02d", l.year(), l.month(), l.day());
}

QScrollArea *mobileSpaceScrollArea(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar off, content wider than
    // the viewport would have no bar to reach it by.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    if (content)
        scroll->setWidget(content);
    return scroll;
}

QWidget *mobileSpacePageFrame(QWidget *page, const QString &title, QWidget *body, QList<QWidget *> actions,
                              std::function<void()> onBack, QWidget *bottomBar) {
    QPointer<QWidget> self(page);
    MobileSettingsScaffold::Settings frame;
    frame.title = title;
    frame.body = body;
    frame.actions = std::move(actions);
    frame.bottomBar = bottomBar;
    // A given `onBack` replaces the pop entirely. The default looks the route up at the tap, not
    // now, and does nothing when the page is gone or there is no route to pop.
    frame.onBack = onBack ? std::move(onBack) : std::function<void()>([self] {
        if (self && Routes::of(self.data()).canPop())
            Routes::of(self.data()).pop();
    });
    BackgroundContainer::Settings background;
    background.child = new MobileSettingsScaffold(frame);
    return new BackgroundContainer(background);
}

QWidget *mobileSpaceLoadingText() {
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->addStretch(1);
    auto *text = new MobileKitText(QStringLiteral("加载中..."), MobileTextStyle::bodySmall, false,
                                   MobileKitText::Role::onSurfaceVariant, 1);
    text->setObjectName(QStringLiteral("MobileLoading"));
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return host;
}

// takeAt() hands over the item, so it must be deleted here. A nested layout is its own item: it is
// emptied first, then the same `delete item` frees it. `layout` must not be null.
void mobileSpaceClearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        if (item->layout())
            mobileSpaceClearLayout(item->layout());
        delete item;
    }
}

QWidget *mobileSpaceSummaryCard(const QString &icon, const QString &title, QWidget *below, const QString &name) {
    const MobileKitColors colors = MobileKitColors::of(nullptr);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    MobileIconBox::Settings box;
    box.icon = icon;
    box.size = 50;
    box.iconSize = 28;
    box.backgroundColor = MobileKitColors::at(colors.surface, 78);
    row->addWidget(new MobileIconBox(box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *heading = new MobileKitText(title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    QFont f = mobileKitFont(MobileTextStyle::titleMedium, true);
    f.setPixelSize(scaledTextPixels(20));
    heading->setTextFont(f);
    heading->setObjectName(name + QStringLiteral("Title"));
    texts->addWidget(heading);
    texts->addWidget(below);
    // `texts` had no parent widget while it was filled. Adding it to the row makes the heading and
    // `below` children of `inner`, so the caller gives `below` away.
    row->addLayout(texts, 1);
    MobileSurfaceCard::Settings s;
    s.child = inner;
    s.padding = QMarginsF(16, 16, 16, 16);
    s.color = MobileKitColors::at(colors.primary, 12);
    s.borderColor = MobileKitColors::at(colors.primary, 18);
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(name);
    return card;
}

// ---- switching

std::function<QCoro::Task<>(QString)> &MobileSpaceSwitch::lanSwitchSpace() {
    // Returned by reference, so an assigned replacement stays for the rest of the process. It may
    // be empty: run() then skips the LAN step.
    static std::function<QCoro::Task<>(QString)> f = [](QString spaceId) {
        return LanAutoStarter::instance().switchSpace(std::move(spaceId));
    };
    return f;
}

void MobileSpaceSwitch::triggerSync(const SpaceConfig &space) {
    if (space.serverType.value_or(QString()).isEmpty())
        return;
    // After the current task: neither the switch nor the navigation waits for it.
    QTimer::singleShot(0, QCoreApplication::instance(), [space] { CreateSpaceDialogController::_triggerSync(space); });
}

QCoro::Task<bool> MobileSpaceSwitch::run(QPointer<Router> router, QPointer<QWidget> toastContext, SpaceConfig space,
                                         std::function<QCoro::Task<>()> afterStored) {
    // Shared by all calls, whichever page makes them.
    static bool running = false;
    if (running)
        co_return false;
    running = true;
    // The destructor clears the flag on each way out after this point, exceptions included.
    // Without it one failed switch would make later ones answer false until a restart.
    struct Done {
        ~Done() { running = false; }
    } done;
    try {
        // If storing throws, nothing below it in the block runs, so the LAN client and the cache
        // stay with the previous space.
        co_await SpaceConfigService::instance().updateCurrentSpace(space.uuidText());
        if (lanSwitchSpace())
            fireAndForget(lanSwitchSpace()(space.uuidText()));
        // Has to come before `afterStored`, so that what reloads there does not meet entries
        // cached for the previous space.
        CacheUtils::clearCache();
        SettingsToast::show(toastContext, QStringLiteral("切换成功"));
        // An exception from the callback ends in the catch as well: the answer is false, and
        // navigation and sync are not reached.
        if (afterStored)
            co_await afterStored();
    } catch (...) {
        SettingsToast::show(toastContext, QStringLiteral("切换失败: ") + describeException(std::current_exception()).text);
        co_return false;
    }
    if (router)
        router->go(QStringLiteral("/mobile"));
    triggerSync(space);
    co_return true;
}

// ---- one space by id

MobileSpaceLoadController::MobileSpaceLoadController(std::optional<QString> id, QString loadFailedPrefix)
    : spaceId(std::move(id)), _loadFailedPrefix(std::move(loadFailedPrefix)) {}

void MobileSpaceLoadController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    if (spaceId && !spaceId->isEmpty())
        fireAndForget(refresh());
}

// Takes over the loaded space when a new controller replaces the old one, so the page keeps its
// content without another load. A previous controller of another class is skipped, and the id and
// prefix stay this controller's own.
void MobileSpaceLoadController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<MobileSpaceLoadController *>(oldController); old && old != this)
        space = old->space;
}

void MobileSpaceLoadController::toast(const QString &text) const {
    SettingsToast::show(isActive ? context.data() : nullptr, text);
}

QCoro::Task<> MobileSpaceLoadController::refresh() {
    if (!spaceId || spaceId->isEmpty())
        co_return;
    // The controller can be destroyed while the query runs, so members are touched after the wait
    // once `self` is checked, in the catch too.
    QPointer<MobileSpaceLoadController> self(this);
    setIsLoading(true);
    updateView();
    try {
        std::optional<SpaceConfig> found = co_await SpaceConfigService::instance().queryConfig(*spaceId);
        if (!self)
            co_return;
        // A missing space also clears the one shown before, whereas a failed query leaves it in
        // place.
        space = std::move(found);
        if (!space)
            toast(QStringLiteral("空间不存在"));
        else
            loaded();
    } catch (...) {
        if (!self)
            co_return;
        toast(_loadFailedPrefix + describeException(std::current_exception()).text);
    }
    // Reached after success, a missing space and an error alike, so the loading state ends in each
    // case.
    setIsLoading(false);
    updateView();
}

} // namespace zorv

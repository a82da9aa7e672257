/*
 * Keeps the state behind the settings window: the category table, the selection, the search and
 * the page controllers. Changes to the selection or the query end in updateView(). The page
 * controllers are made once, from onInit(), and hang under this object as QObject children; when
 * another instance takes over, onReplace() moves them across so the pages keep their state. The
 * two create dialogs are coroutines that check after the wait whether this object still exists
 * before they refresh a page.
 */
#include "features/settings/desktop/settings_controller.h"
#include "moc_settings_controller.cpp"

#include "features/settings/ui/about/about_settings.h"
#include "features/settings/desktop/ai/ai_config_controller.h"
#include "features/settings/desktop/ai/ai_config_dialog.h"
#include "features/settings/desktop/ai/ai_settings.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "features/settings/desktop/file/file_settings.h"
#include "features/settings/ui/general/general_settings.h"
#include "features/settings/ui/logs/logs_controller.h"
#include "features/settings/ui/privacy/privacy_settings.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>

namespace zorv {

// The entries of one group must stay next to each other, because categoryGroups() compares an
// entry only with the group before it. The two flags are `fill` and `createButton`: "AI" sets
// both, "空间" only the second.
const QList<SettingsCategory> &SettingsController::categoryTable() {
    static const QList<SettingsCategory> table{
        {QStringLiteral("外观"), QStringLiteral("偏好设置"), QStringLiteral("palette"), QStringLiteral("主题、字体、壁纸和动效偏好。"), false, false},
        {QStringLiteral("通用"), QStringLiteral("偏好设置"), QStringLiteral("settings"), QStringLiteral("启动行为和界面语言等基础偏好。"), false, false},
        {QStringLiteral("AI"), QStringLiteral("AI"), QStringLiteral("sparkles"), QStringLiteral("模型、权限和 MCP 工具配置。"), true, true},
        {QStringLiteral("同步"), QStringLiteral("数据管理"), QStringLiteral("refresh-cw"), QStringLiteral("实时同步和定时同步的节奏控制。"), false, false},
        {QStringLiteral("空间"), QStringLiteral("数据管理"), QStringLiteral("folder"), QStringLiteral("空间列表、密钥和服务连接配置。"), false, true},
        {QStringLiteral("文件"), QStringLiteral("数据管理"), QStringLiteral("folder"), QStringLiteral("本地文件索引、空间占用和管理工具。"), false, false},
        {QStringLiteral("局域网"), QStringLiteral("网络"), QStringLiteral("wifi"), QStringLiteral("局域网连接、发现和共享设置。"), true, false},
        {QStringLiteral("设备管理"), QStringLiteral("网络"), QStringLiteral("monitor"), QStringLiteral("查看并管理已连接设备。"), true, false},
        {QStringLiteral("隐私"), QStringLiteral("系统"), QStringLiteral("shield-check"), QStringLiteral("缓存和本地数据清理。"), false, false},
        {QStringLiteral("日志"), QStringLiteral("系统"), QStringLiteral("file-text"), QStringLiteral("运行日志查询、筛选和导出。"), true, false},
        {QStringLiteral("关于"), QStringLiteral("系统"), QStringLiteral("info"), QStringLiteral("版本信息、更新检查和应用说明。"), false, false},
    };
    return table;
}

// The pointer leads into the static table and stays valid; an unknown name gives nullptr, which
// callers must test.
const SettingsCategory *SettingsController::category(const QString &name) {
    for (const SettingsCategory &c : categoryTable())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Holds the same names as the table in another order. A category added to the table alone would be
// refused by the constructor as a starting page.
const QStringList &SettingsController::categories() {
    static const QStringList names{
        QStringLiteral("外观"), QStringLiteral("通用"), QStringLiteral("AI"), QStringLiteral("同步"),
        QStringLiteral("局域网"), QStringLiteral("设备管理"), QStringLiteral("空间"), QStringLiteral("隐私"),
        QStringLiteral("文件"), QStringLiteral("日志"), QStringLiteral("关于"),
    };
    return names;
}

const QList<QPair<QString, QStringList>> &SettingsController::categoryGroups() {
    static const QList<QPair<QString, QStringList>> groups = [] {
        QList<QPair<QString, QStringList>> out;
        for (const SettingsCategory &c : categoryTable()) {
            // A new group opens when the title changes: "外观" opens "偏好设置", "通用" joins it, "AI"
            // opens the next. The table yields five groups of 2, 1, 3, 2 and 3 names.
            if (out.isEmpty() || out.last().first != c.group)
                out.append({c.group, {}});
            out.last().second.append(c.name);
        }
        return out;
    }();
    return groups;
}

QString SettingsController::categoryDescription(const QString &name) {
    const SettingsCategory *c = category(name);
    return c ? c->description : QString();
}

SettingsController::SettingsController(std::optional<QString> initialCategory, QObject *parent)
    : ui::MvcContextController(parent), _search(new DesktopTextController(this)) {
    // An unknown name is passed over without an error, and the default category stays selected.
    if (initialCategory && categories().contains(*initialCategory))
        selectedCategory = *initialCategory;
}

SettingsController::~SettingsController() = default;

void SettingsController::updateSearchQuery(const QString &text) {
    // Trimming makes " mcp " search as "mcp", and blanks alone count as no search.
    searchQuery = text.trimmed();
    updateView();
}

void SettingsController::clearSearchQuery() {
    // The text controller and the query are separate copies of the search, so both are emptied.
    _search->clear();
    searchQuery.clear();
    updateView();
}

// Ignores case and looks in the name and the description: "mcp" finds "AI" through its
// description. An empty query matches everything.
bool SettingsController::matchesSearch(const QString &name) const {
    const QString q = searchQuery.toLower();
    if (q.isEmpty())
        return true;
    return name.toLower().contains(q) || categoryDescription(name).toLower().contains(q);
}

void SettingsController::selectCategory(const QString &name) {
    selectedCategory = name;
    updateView();
}

// Runs its body once per instance. onReplace() copies _made along with the controllers, so a later
// call does not make a second set over the ones taken over.
void SettingsController::makePageControllers() {
    if (_made)
        return;
    _made = true;
    generalController = new GeneralSettingsController(this);
    appearanceController = new AppearanceSettingsController(this);
    privacyController = new PrivacySettingsController(this);
    aboutController = new AboutSettingsController(this);
    aiController = new AISettingsController(this);
    logsController = new LogsController(this);
    fileSettingsController = new FileSettingsController(this);
    for (const QString &name : {QStringLiteral("同步"), QStringLiteral("空间"), QStringLiteral("局域网"), QStringLiteral("设备管理")}) {
        const SettingsPageFactory *factory = SettingsPages::find(name);
        // A page with no registered factory gets no entry in the hash, and looking it up later
        // gives null.
        if (!factory || !factory->makeController)
            continue;
        if (ui::MvcController *c = factory->makeController()) {
            c->setParent(this);
            pageControllers.insert(name, c);
        }
    }
}

void SettingsController::onInit(QWidget *, ui::MvcView *) { makePageControllers(); }

// Takes over selection, search and page controllers from the instance being replaced. A controller
// of another type, or this same object, changes nothing.
void SettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<SettingsController *>(previous);
    if (!old || old == this)
        return;
    selectedCategory = old->selectedCategory;
    _search->setText(old->_search->text());
    searchQuery = old->searchQuery;
    // Reparenting keeps the controller from being deleted with its old parent. Nulling the old
    // pointer keeps the old instance's onDispose() from reaching an aiController that now belongs
    // here.
    auto take = [this](auto *&mine, auto *&theirs) {
        mine = theirs;
        theirs = nullptr;
        if (mine)
            mine->setParent(this);
    };
    take(generalController, old->generalController);
    take(appearanceController, old->appearanceController);
    take(privacyController, old->privacyController);
    take(aboutController, old->aboutController);
    take(aiController, old->aiController);
    take(logsController, old->logsController);
    take(fileSettingsController, old->fileSettingsController);
    pageControllers = std::exchange(old->pageControllers, {});
    for (ui::MvcController *c : std::as_const(pageControllers))
        c->setParent(this);
    _made = old->_made;
}

void SettingsController::onDispose() {
    // The qualified name bypasses virtual dispatch, so the base class's onDispose() runs and an
    // override in AISettingsController would not.
    if (aiController)
        aiController->ui::MvcContextController::onDispose();
    ui::MvcContextController::onDispose();
}

QCoro::Task<> SettingsController::showCreateAIConfigDialog(QWidget *context) {
    QPointer<SettingsController> self(this);
    const bool created = co_await AIConfigDialog::showCreate(context);
    // The window may have closed during the dialog, so `self` is tested first; only then may the
    // members after it be read.
    if (!self || !created || !aiController || !aiController->aiConfigController)
        co_return;
    QPointer<AIConfigController> list(aiController->aiConfigController);
    auto refreshing = list->refreshConfigs();
    co_await std::move(refreshing);
}

QCoro::Task<> SettingsController::showCreateSpaceDialog(QWidget *context) {
    auto &dialog = SettingsPages::createSpaceDialog();
    // The dialog is a hook that may be unset; that is logged and the call ends without showing
    // anything.
    if (!dialog) {
        LogUtil::print(QStringLiteral("[SettingsView] CreateSpaceDialog: not available"));
        co_return;
    }
    QPointer<SettingsController> self(this);
    const bool created = co_await dialog(context);
    if (!self || !created)
        co_return;
    const SettingsPageFactory *factory = SettingsPages::find(QStringLiteral("空间"));
    ui::MvcController *space = pageControllers.value(QStringLiteral("空间"));
    // The refresh needs the factory, its `afterCreate` and a live page controller; if one is
    // missing, the new space stays created and only this step is skipped.
    if (factory && factory->afterCreate && space)
        co_await factory->afterCreate(space);
}

} // namespace zorv

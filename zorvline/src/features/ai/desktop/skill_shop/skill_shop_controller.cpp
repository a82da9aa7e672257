/*
 * Drives a paged skill catalogue: it lists and searches skills, installs a package as a folder
 * plus a record in the local skill manager, removes both again and fetches attachments. start()
 * looks up the manager and begins the first load; a page that arrives goes through takePage(),
 * which starts a separate check of its items against the manager's records. An install runs in a
 * fixed order, download, extract, register, broadcast, while a guard object owns whatever is not
 * registered yet. The work is done in coroutines that can outlive the controller, so they hold a
 * QPointer to it and test that after a wait. Changes reach the view through updateView() and
 * messages through onToast.
 */
#include "features/ai/desktop/skill_shop/skill_shop_controller.h"
#include "moc_skill_shop_controller.cpp"

#include "features/ai/service/skill_package/skill_device_sync.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "features/ai/service/skill_shop/skill_shop_api.h"
#include "core/space/space_util.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zorv {

namespace {

const QString kShopTag = QStringLiteral("[SkillShop] ");

// Null when no space is current or its client is not initialized, so callers must test the result.
// It is looked up on each call instead of being kept, so a change of space is followed.
pilot::DeviceClient *skillShopDeviceClient() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

QString skillShopErrorText(std::exception_ptr failure) { return describeException(failure).text; }

// A private folder for one package: 0700 under a name nobody else can have chosen.
// What an install leaves until it is done: the package's private folder, always removed,
// and a folder extracted but not yet registered, removed unless the registration kept it.
// Removed also when the install ends early because its screen went.
struct SkillShopInstallLeftovers {
    // An empty path means there is nothing to remove. Emptying a path is how the install hands a
    // folder over and keeps it.
    QString packageFolder;
    QString extracted;
    void removeNow() {
        // The test for empty matters: QDir takes an empty path as the current directory, and
        // removeRecursively() would then delete that.
        if (!packageFolder.isEmpty())
            QDir(packageFolder).removeRecursively();
        if (!extracted.isEmpty())
            QDir(extracted).removeRecursively();
        // Cleared so that a second call does nothing; downloadSkill() calls this itself and the
        // destructor calls it again.
        packageFolder.clear();
        extracted.clear();
    }
    ~SkillShopInstallLeftovers() { removeNow(); }
};

QString skillShopPackageFolder() {
    // mkdtemp() writes the chosen name over the X's in this buffer, so it must be a writable byte
    // array, which is then decoded back into the result.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/zorvline-skill-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(std::string("无法创建临时目录: ") + std::strerror(errno));
    return QFile::decodeName(pattern);
}

// Rethrows to get at the typed error. Any other type is dropped without a log line, so callers ask
// isHttpFailure() first and use skillShopLogOther() for the rest.
void skillShopLogHttp(const QString &line, std::exception_ptr failure, bool withResponse) {
    try {
        std::rethrow_exception(failure);
    } catch (const SkillShopHttpError &e) {
        LogUtil::print(kShopTag + line + QStringLiteral("[") + skillShopFailureKindName(e.kind) + QStringLiteral("] ") + e.message);
        if (withResponse)
            LogUtil::print(kShopTag + QStringLiteral("响应: ") + (e.status ? QString::number(e.status) : QString()) + u' ' +
                           QString::fromUtf8(e.body));
    } catch (...) {
    }
}

void skillShopLogOther(const QString &line, std::exception_ptr failure) {
    const ErrorDescription d = describeException(failure);
    LogUtil::print(kShopTag + line + d.text);
    LogUtil::print(kShopTag + d.typeName);
}

} // namespace

// A replaceable hook; openAttachmentFile() skips it when it holds no function.
std::function<void(const QString &)> SkillShopController::revealFolder = [](const QString &folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
};

// A null clock falls back to the system clock. The clock drives both the search delay and the
// limit on progress repaints.
SkillShopController::SkillShopController(std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : ui::MvcController(parent), _clock(clock ? std::move(clock) : pilot::AgentClock::system()) {
    GlobalSkillDeviceSync::ensure();
}

// The timer and download callbacks capture a raw this beside a weak_ptr to this flag. They test
// expired(), which becomes true when the member is destroyed along with the controller.
SkillShopController::~SkillShopController() { *_alive = false; }

void SkillShopController::onInit(QWidget *, ui::MvcView *) { start(); }

// Runs once. The flag is set before the work, so a failed manager lookup is not tried again by a
// later call.
void SkillShopController::start() {
    if (_started)
        return;
    _started = true;
    try {
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        // Without an initialized device client the manager stays null. The catalogue still loads
        // then, but the installed check is skipped and registerLocalSkill() throws.
        if (spaceId.isEmpty() || !skillShopDeviceClient())
            throw std::runtime_error("当前空间的设备未初始化");
        _skillManager = &pilot::GlobalSkillManager::getInstance(spaceId);
    } catch (...) {
        LogUtil::print(kShopTag + QStringLiteral("初始化 GlobalSkillManager 失败: ") + skillShopErrorText(std::current_exception()));
        _skillManager = nullptr;
    }
    fireAndForget(loadSkills());
}

// With no previous controller, or one of another type, this one stays fresh and start() still does
// the first load.
void SkillShopController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<SkillShopController *>(previous);
    if (!old)
        return;
    _items = old->_items;
    _loading = old->_loading;
    _currentPage = old->_currentPage;
    _totalPages = old->_totalPages;
    _keyword = old->_keyword;
    _searchFieldText = old->_searchFieldText;
    _downloadingIds = old->_downloadingIds;
    _downloadProgress = old->_downloadProgress;
    _installedSkillIds = old->_installedSkillIds;
    _savedAttachmentPaths = old->_savedAttachmentPaths;
    _skillManager = old->_skillManager;
    _started = true; // nothing is loaded again by a replacement
}

void SkillShopController::onDispose() {
    // Drops a search that is still waiting for its delay.
    _debounce.reset();
    ui::MvcController::onDispose();
}

void SkillShopController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
}

// An id without an entry reads as 0.0, the same as a download that has just begun, so the value
// does not tell whether a download is running.
double SkillShopController::getDownloadProgress(std::int64_t shopId) const {
    const auto it = _downloadProgress.find(shopId);
    return it == _downloadProgress.end() ? 0.0 : it->second;
}

// Shared by the list and both search loaders. The check is not awaited, so the page can be shown
// before its installed marks are settled. The started count goes up first, and
// checkDownloadedStatus() counts its end, failed or not, while the controller lives; equal counts
// mean no check is pending.
void SkillShopController::takePage(const SkillShopPageResult &page) {
    _items = page.items;
    _totalPages = page.totalPages;
    ++_startedChecks;
    fireAndForget(checkDownloadedStatus());
}

// Loads the plain list at _currentPage, or at page 1 when resetPage is set. loadNextPage() and
// loadPreviousPage() pass false because they have already moved the page.
QCoro::Task<> SkillShopController::loadSkills(bool resetPage) {
    QPointer<SkillShopController> self(this);
    if (resetPage)
        _currentPage = 1;
    _loading = true;
    updateView();
    // The error is kept until after the try block, so that the test for a destroyed controller
    // comes before any member is touched, for success and failure alike.
    std::exception_ptr failure;
    try {
        const std::optional<QString> keyword = _keyword.isEmpty() ? std::nullopt : std::optional<QString>(_keyword);
        const SkillShopPageResult page = co_await SkillShopApi::querySkills(keyword, _currentPage);
        if (!self)
            co_return;
        takePage(page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A failed load empties the list instead of leaving the previous page under the new page
        // number.
        _items.clear();
        if (isHttpFailure(failure)) {
            skillShopLogHttp(QStringLiteral("加载技能商店列表失败: "), failure, true);
            toast(formatHttpError(failure, QStringLiteral("加载技能商店失败")));
        } else {
            skillShopLogOther(QStringLiteral("加载技能商店列表异常: "), failure);
            toast(QStringLiteral("加载技能商店失败: ") + skillShopErrorText(failure));
        }
    }
    _loading = false;
    // Counts failed loads too: it marks the end of a load, not its success.
    ++_completedLoads;
    updateView();
}

// Called as the text changes. Blank text returns to the plain list at once, while other text waits
// kSearchDebounceMs before search() runs.
void SkillShopController::setSearchKeyword(const QString &text) {
    _keyword = text;
    // The earlier timer goes first, so quick typing ends in one request: "a", "ab" and "abc"
    // entered within the delay give a single search for "abc".
    _debounce.reset();
    if (!text.trimmed().isEmpty()) {
        const std::weak_ptr<bool> alive = _alive;
        _debounce = _clock->startTimer(std::chrono::milliseconds(kSearchDebounceMs), false, [this, alive] {
            if (alive.expired())
                return;
            fireAndForget(search());
        });
        return;
    }
    _searchMode = false;
    fireAndForget(loadSkills(true));
}

// Starts a new search at page 1 and sets _searchMode, which the paging methods read to choose
// between loadSearchPage() and loadSkills(). A keyword of spaces alone leaves search mode and
// loads the list.
QCoro::Task<> SkillShopController::search() {
    QPointer<SkillShopController> self(this);
    if (_keyword.trimmed().isEmpty()) {
        _searchMode = false;
        co_await loadSkills(true);
        co_return;
    }
    _searchMode = true;
    _currentPage = 1;
    _loading = true;
    updateView();
    std::exception_ptr failure;
    try {
        const SkillShopPageResult page = co_await SkillShopApi::searchSkills(_keyword, 1);
        if (!self)
            co_return;
        takePage(page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _items.clear();
        if (isHttpFailure(failure)) {
            skillShopLogHttp(QStringLiteral("搜索技能失败: "), failure, false);
            toast(formatHttpError(failure, QStringLiteral("搜索技能失败")));
        } else {
            skillShopLogOther(QStringLiteral("搜索技能异常: "), failure);
            toast(QStringLiteral("搜索技能失败: ") + skillShopErrorText(failure));
        }
    }
    _loading = false;
    ++_completedLoads;
    updateView();
}

// The keyword is cleared before the load because loadSkills() reads it.
QCoro::Task<> SkillShopController::clearSearch() {
    _keyword.clear();
    _searchFieldText.clear();
    _searchMode = false;
    // A timer left running would later find the empty keyword and load the list a second time.
    _debounce.reset();
    co_await loadSkills(true);
}

// Unlike search(), this keeps _currentPage, which the paging methods have just set.
QCoro::Task<> SkillShopController::loadSearchPage() {
    QPointer<SkillShopController> self(this);
    _loading = true;
    updateView();
    std::exception_ptr failure;
    try {
        const SkillShopPageResult page = co_await SkillShopApi::searchSkills(_keyword, _currentPage);
        if (!self)
            co_return;
        takePage(page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _items.clear();
        if (isHttpFailure(failure)) {
            skillShopLogHttp(QStringLiteral("搜索分页加载失败: "), failure, false);
            toast(formatHttpError(failure, QStringLiteral("搜索技能失败")));
        } else {
            skillShopLogOther(QStringLiteral("搜索分页加载异常: "), failure);
        }
    }
    _loading = false;
    ++_completedLoads;
    updateView();
}

// Does nothing on the last page, or when the total is still below the current page. The number
// moves before the request because both loaders read it from _currentPage.
QCoro::Task<> SkillShopController::loadNextPage() {
    if (_currentPage >= _totalPages)
        co_return;
    ++_currentPage;
    if (_searchMode)
        co_await loadSearchPage();
    else
        co_await loadSkills(false);
}

// Pages count from 1, so page 1 has no predecessor.
QCoro::Task<> SkillShopController::loadPreviousPage() {
    if (_currentPage <= 1)
        co_return;
    --_currentPage;
    if (_searchMode)
        co_await loadSearchPage();
    else
        co_await loadSkills(false);
}

// Compares the shown items with the manager's live records and corrects their installed marks and
// the known uuids. Without a manager it only counts itself as done.
QCoro::Task<> SkillShopController::checkDownloadedStatus() {
    if (!_skillManager) {
        ++_completedChecks;
        co_return;
    }
    QPointer<SkillShopController> self(this);
    pilot::GlobalSkillManager *manager = _skillManager;
    try {
        const QList<pilot::GlobalSkillEntity> skills = co_await manager->getAllSkills();
        if (!self)
            co_return;
        // The records this shop wrote, by shop id; the last in the manager's order wins.
        std::map<std::int64_t, QString> byShopId;
        for (const pilot::GlobalSkillEntity &skill : skills) {
            if (skill.deleted != 0)
                continue;
            if (const std::optional<std::int64_t> id = SkillPackage::shopIdOf(skill.config))
                byShopId[*id] = skill.uuid;
        }
        bool changed = false;
        // _items is read after the wait, so the marks go to the page shown now, which need not be
        // the one that started the check.
        for (SkillShopItem &item : _items) {
            const auto found = byShopId.find(item.id);
            const bool installed = found != byShopId.end();
            const auto known = _installedSkillIds.find(item.id);
            // An installed item also counts as changed when its uuid is unknown or differs. If
            // item 7 is known under uuid A and the manager now lists B, the entry must become B,
            // or uninstallSkill() would look up the wrong record.
            if (item.installed != installed || (installed && (known == _installedSkillIds.end() || known->second != found->second))) {
                item = item.withInstalled(installed);
                if (installed)
                    _installedSkillIds[item.id] = found->second;
                changed = true;
            }
        }
        ++_completedChecks;
        if (changed)
            updateView();
    } catch (...) {
        if (self)
            ++_completedChecks; // a failed check changes nothing
    }
}

// The user may have paged away during a download or removal; no item matches then and nothing
// changes.
void SkillShopController::replaceItem(std::int64_t shopId, bool installed) {
    for (SkillShopItem &item : _items) {
        if (item.id == shopId)
            item = item.withInstalled(installed);
    }
}

// Limits repaints while a download reports progress. The clock counts microseconds and the limit
// is in milliseconds, hence the factor 1000. A negative last time lets a report through, and force
// makes sure the final one is painted.
void SkillShopController::progressChanged(bool force) {
    const std::int64_t now = _clock->elapsedMicroseconds();
    if (!force && _lastProgressPaint >= 0 && now - _lastProgressPaint < std::int64_t(kProgressRepaintMs) * 1000)
        return;
    _lastProgressPaint = now;
    updateView();
}

// Empty when there is no usable device client.
QString SkillShopController::skillsDir() const {
    pilot::DeviceClient *client = skillShopDeviceClient();
    return client ? client->skillsDir() : QString();
}

QCoro::Task<> SkillShopController::broadcastSkills() {
    pilot::DeviceClient *client = skillShopDeviceClient();
    // Without a connection nothing is sent, and the local change stands.
    if (!client || !client->isConnected())
        co_return;
    try {
        co_await GlobalSkillDeviceSync::broadcastGlobalSkillsToAllDevices(*client);
    } catch (...) {
        // A failed send never turns the change into a failure.
    }
}

// Writes the record for an extracted folder and returns its uuid. The arguments are taken by value
// because a coroutine goes on using them after its first wait, when a caller's own objects may be
// gone.
QCoro::Task<std::optional<QString>> SkillShopController::registerLocalSkill(QString name, std::optional<QString> description,
                                                                            QString folderPath, std::int64_t shopId) {
    if (!_skillManager)
        throw std::runtime_error("技能管理器未就绪");
    pilot::GlobalSkillManager *manager = _skillManager;
    // A reinstall keeps the record this shop wrote before.
    std::optional<pilot::GlobalSkillEntity> previous;
    const QList<pilot::GlobalSkillEntity> skills = co_await manager->getAllSkills();
    for (const pilot::GlobalSkillEntity &skill : skills) {
        // A record without a shop id gives an empty optional, which never equals shopId. With
        // several matches the last one wins, the same choice checkDownloadedStatus() makes.
        if (skill.deleted == 0 && SkillPackage::shopIdOf(skill.config) == shopId)
            previous = skill;
    }
    QString uuid;
    if (previous) {
        // Working on a copy keeps the uuid and the fields not set below, so the uuid already known
        // for this item stays valid after a reinstall.
        pilot::GlobalSkillEntity updated = *previous;
        updated.name = name;
        updated.description = description;
        updated.config = SkillPackage::folderSkillConfig(folderPath, shopId);
        updated.updateTime = Moment::now();
        co_await manager->updateSkill(updated);
        uuid = updated.uuid;
    } else {
        const pilot::GlobalSkillEntity record = SkillPackage::folderSkillRecord(name, description, folderPath, shopId);
        const pilot::GlobalSkillEntity stored = co_await manager->createSkill(record);
        uuid = stored.uuid;
    }
    // Sent after the record is stored, so that the broadcast can include it.
    co_await broadcastSkills();
    co_return uuid;
}

// Installs or reinstalls one item. A second call for an id still in progress returns at once, and
// an item without a download address is refused before anything is marked.
QCoro::Task<> SkillShopController::downloadSkill(SkillShopItem item) {
    if (_downloadingIds.contains(item.id))
        co_return;
    const std::optional<SkillShopAttachment> attachment = item.firstAttachment();
    if (!attachment || attachment->downloadUrl.isEmpty()) {
        toast(QStringLiteral("该技能暂无可下载的附件"));
        co_return;
    }
    QPointer<SkillShopController> self(this);
    const std::int64_t shopId = item.id;
    // Marked before the first wait, so a repeated click during the download finds the id and is
    // ignored.
    _downloadingIds.insert(shopId);
    _downloadProgress[shopId] = 0;
    updateView();

    // Declared outside the try block so that it outlives it: the failure path can still clean up,
    // and an early co_return does so through the destructor.
    SkillShopInstallLeftovers leftovers;
    std::exception_ptr failure;
    try {
        const QString root = SkillPackage::skillsRoot(skillsDir());
        if (!SkillPackage::isAcceptedFolderName(item.name))
            throw SkillPackageError(QStringLiteral("技能名称无效"));
        // What the folder of that name is: this shop's install of the item, or someone else's.
        bool ownFolder = false;
        bool sameName = false;
        if (_skillManager) {
            pilot::GlobalSkillManager *manager = _skillManager;
            const QList<pilot::GlobalSkillEntity> skills = co_await manager->getAllSkills();
            if (!self)
                co_return;
            for (const pilot::GlobalSkillEntity &skill : skills) {
                if (skill.deleted != 0)
                    continue;
                const bool ours = SkillPackage::shopIdOf(skill.config) == shopId;
                // A folder is ours only if both the shop id and the exact path match. For item 7
                // named "pdf" under root "/s", a record with id 7 and path "/s/pdf" sets
                // ownFolder, while a live record named "pdf" without id 7 sets sameName and stops
                // the install.
                if (ours && SkillPackage::folderPathOf(skill.config) == root + u'/' + item.name)
                    ownFolder = true;
                if (!ours && skill.name == item.name)
                    sameName = true;
            }
        }
        const QFileInfo target(root + u'/' + item.name);
        // The link is tested separately because exists() follows it and is false for a link whose
        // target is gone, though the name is still taken.
        if (sameName || ((target.exists() || target.isSymLink()) && !ownFolder))
            throw SkillPackageError(kSameNameExists);

        // Created after the checks, so a refused install puts nothing on disk.
        leftovers.packageFolder = skillShopPackageFolder();
        const QString packagePath = leftovers.packageFolder + QStringLiteral("/skill_") + QString::number(shopId) + QStringLiteral(".zip");
        const std::weak_ptr<bool> alive = _alive;
        // The downloader may call this after the controller has gone, so it tests the flag before
        // touching members. A fraction of 1.0 forces a repaint, so that the limit cannot swallow
        // the last step.
        std::function<void(double)> onProgress = [this, alive, shopId](double fraction) {
            if (alive.expired())
                return;
            _downloadProgress[shopId] = fraction;
            progressChanged(fraction >= 1.0);
        };
        co_await SkillShopApi::downloadSkill(attachment->downloadUrl, packagePath, onProgress);
        if (!self)
            co_return;
        QString folder;
        // An extraction error is caught here and leaves folder empty. It then gets its own message
        // below instead of being reported as a failed download.
        try {
            folder = co_await SkillPackage::extract(packagePath, root, item.name);
        } catch (const std::exception &e) {
            LogUtil::print(kShopTag + QStringLiteral("解压 ZIP 失败: ") + QString::fromUtf8(e.what()));
        }
        // From here until registration the guard owns the folder, so a registration that throws
        // gets it removed.
        leftovers.extracted = folder;
        if (!self) {
            // A new folder not registered yet would block the next install; a reinstall's
            // folder belongs to the record already there.
            if (ownFolder)
                leftovers.extracted.clear();
            co_return;
        }
        if (folder.isEmpty()) {
            toast(QStringLiteral("解压技能失败"));
        } else {
            std::optional<QString> uuid;
            try {
                uuid = co_await registerLocalSkill(item.name, item.description, folder, shopId);
            } catch (...) {
                LogUtil::print(kShopTag + QStringLiteral("注册本地技能失败: ") + skillShopErrorText(std::current_exception()));
                throw;
            }
            // The record now names this folder. The guard must let go before the test below, or an
            // early return would delete the files of a registered skill.
            leftovers.extracted.clear();
            if (!self)
                co_return;
            replaceItem(shopId, true);
            if (uuid)
                _installedSkillIds[shopId] = *uuid;
            toast(QStringLiteral("技能「") + item.name + QStringLiteral("」已下载并安装"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    leftovers.removeNow(); // a failed registration leaves nothing of the package
    if (!self)
        co_return;
    if (failure) {
        // Two package errors have fixed messages: a name clash shows its own text, and a rejected
        // name shows the extraction message. Everything else falls through to the HTTP or general
        // report.
        bool shown = false;
        try {
            std::rethrow_exception(failure);
        } catch (const SkillPackageError &e) {
            if (e.text() == kSameNameExists) {
                toast(kSameNameExists);
                shown = true;
            } else if (e.text() == QStringLiteral("技能名称无效")) {
                toast(QStringLiteral("解压技能失败"));
                shown = true;
            }
        } catch (...) {
        }
        if (!shown && isHttpFailure(failure)) {
            skillShopLogHttp(QStringLiteral("下载技能失败: "), failure, true);
            toast(formatHttpError(failure, QStringLiteral("下载技能失败")));
        } else if (!shown) {
            skillShopLogOther(QStringLiteral("下载技能异常: "), failure);
            toast(QStringLiteral("下载技能失败: ") + skillShopErrorText(failure));
        }
    }
    // Reached after success and failure alike while the controller lives, so the item can be tried
    // again.
    _downloadingIds.remove(shopId);
    _downloadProgress.erase(shopId);
    updateView();
}

// Acts only on items whose uuid is known, from the installed check or from an install by this
// controller.
QCoro::Task<> SkillShopController::uninstallSkill(SkillShopItem item) {
    const auto known = _installedSkillIds.find(item.id);
    if (known == _installedSkillIds.end())
        co_return;
    QPointer<SkillShopController> self(this);
    // Copied because the map may change during the waits below and invalidate the iterator.
    const QString uuid = known->second;
    const std::int64_t shopId = item.id;
    try {
        if (_skillManager) {
            pilot::GlobalSkillManager *manager = _skillManager;
            const std::optional<pilot::GlobalSkillEntity> record = co_await manager->getSkill(uuid);
            // Only a record this shop wrote for the item is deleted, with the folder it names.
            if (record && SkillPackage::shopIdOf(record->config) == shopId) {
                // The record goes first. If the folder then cannot be removed, that is only
                // logged, and the skill still counts as uninstalled.
                co_await manager->deleteSkill(uuid);
                try {
                    const QString root = SkillPackage::skillsRoot(skillsDir());
                    const QString folder = SkillPackage::folderPathOf(record->config);
                    // The recorded path must be exactly the item's own folder under the root. With
                    // root "/s" and name "pdf", "/s/pdf" is removed, while a record that points to
                    // "/t/pdf" keeps its folder.
                    if (SkillPackage::isAcceptedFolderName(item.name) && folder == root + u'/' + item.name) {
                        const QFileInfo info(folder);
                        // Tested before isDir(), which follows links: for a link only the link
                        // itself is removed, not the folder it points to.
                        if (info.isSymLink())
                            QFile::remove(folder);
                        else if (info.isDir() && !QDir(folder).removeRecursively())
                            throw std::runtime_error("无法删除 " + folder.toStdString());
                    }
                } catch (...) {
                    LogUtil::print(kShopTag + QStringLiteral("删除技能文件夹失败: ") + skillShopErrorText(std::current_exception()));
                }
            }
        }
        if (!self)
            co_return;
        // Erased by id, since the iterator found at the start may no longer be valid. This is also
        // reached when no matching record was found, so a stale mark disappears.
        _installedSkillIds.erase(shopId);
        replaceItem(shopId, false);
        co_await broadcastSkills();
        if (!self)
            co_return;
        toast(QStringLiteral("技能「") + item.name + QStringLiteral("」已卸载"));
        updateView();
    } catch (...) {
        const QString text = skillShopErrorText(std::current_exception());
        LogUtil::print(kShopTag + QStringLiteral("卸载技能失败: ") + text);
        if (self)
            toast(QStringLiteral("卸载技能失败: ") + text);
    }
}

// Builds the target path from the last segment of the file name, so folders in the name are
// dropped. An empty result means either no skills folder or a rejected name.
QString SkillShopController::getAttachmentSavePath(const SkillShopAttachment &attachment) const {
    const QString dir = skillsDir();
    if (dir.isEmpty())
        return {};
    // The text after the last "/" or "\", which must be one plain segment.
    QString last = attachment.fileName;
    // The later of the two separators counts: "a/b\c.pdf" gives "c.pdf". With neither present both
    // searches give -1 and the whole name is used.
    const qsizetype cut = std::max(last.lastIndexOf(u'/'), last.lastIndexOf(u'\\'));
    if (cut >= 0)
        last = last.mid(cut + 1);
    if (!SkillPackage::isAcceptedFolderName(last))
        return {};
    return QDir(dir).absolutePath() + QStringLiteral("/skill_shop/") + last;
}

// A remembered id is enough without a look at the disk; otherwise a regular file must exist at
// savePath.
bool SkillShopController::isAttachmentDownloaded(std::int64_t attachmentId, const QString &savePath) const {
    if (_savedAttachmentPaths.count(attachmentId))
        return true;
    try {
        return !savePath.isEmpty() && QFileInfo(savePath).isFile();
    } catch (...) {
        return false;
    }
}

QCoro::Task<> SkillShopController::openAttachmentFile(SkillShopAttachment attachment) {
    QPointer<SkillShopController> self(this);
    try {
        // Tested on its own because getAttachmentSavePath() returns the same empty text for a
        // missing folder and for a bad file name, and the two need different messages.
        if (skillsDir().isEmpty())
            throw std::runtime_error(SkillPackage::kSkillsDirNotReady.toStdString());
        const QString savePath = getAttachmentSavePath(attachment);
        if (savePath.isEmpty())
            throw std::runtime_error("附件文件名无效");
        QString path;
        const auto saved = _savedAttachmentPaths.find(attachment.id);
        // The remembered path is checked again, as the file may have been deleted since. If so,
        // the default path is tried next, and a download comes last.
        if (saved != _savedAttachmentPaths.end() && QFileInfo(saved->second).isFile()) {
            path = saved->second;
        } else if (QFileInfo(savePath).isFile()) {
            _savedAttachmentPaths[attachment.id] = savePath;
            path = savePath;
        } else {
            if (!QDir().mkpath(QFileInfo(savePath).absolutePath()))
                throw std::runtime_error("无法创建目录");
            toast(QStringLiteral("正在下载 ") + QFileInfo(savePath).fileName() + QStringLiteral("..."));
            co_await SkillShopApi::downloadSkill(attachment.downloadUrl, savePath);
            if (!self)
                co_return;
            // The file itself is the proof of success: a download that returns without an error
            // but leaves no file is reported and not remembered.
            if (!QFileInfo(savePath).isFile()) {
                toast(QStringLiteral("下载失败，文件不存在"));
                co_return;
            }
            _savedAttachmentPaths[attachment.id] = savePath;
            path = savePath;
            LogUtil::print(kShopTag + QStringLiteral("附件已下载到: ") + path);
        }
        // The folder is shown, never the file opened.
        LogUtil::print(kShopTag + QStringLiteral("通过文件管理器打开: ") + path);
        if (revealFolder)
            revealFolder(QFileInfo(path).absolutePath());
    } catch (...) {
        const QString text = skillShopErrorText(std::current_exception());
        LogUtil::print(kShopTag + QStringLiteral("打开附件失败: ") + text);
        if (self)
            toast(QStringLiteral("打开附件失败: ") + text);
    }
}

// One decimal, rounded: 12345 gives "1.2万", 1234 gives "1.2k" and 999 stays "999". The unit is
// chosen before rounding, so 9999 gives "10.0k".
QString SkillShopController::formatCount(std::int64_t count) {
    if (count >= 10000)
        return QString::number(double(count) / 10000.0, 'f', 1) + QStringLiteral("万");
    if (count >= 1000)
        return QString::number(double(count) / 1000.0, 'f', 1) + QStringLiteral("k");
    return QString::number(count);
}

// Units are powers of 1024: 1536 gives "1.5 KB". Here too the unit is chosen before rounding, so
// 1048575 gives "1024.0 KB".
QString SkillShopController::formatFileSize(std::int64_t bytes) {
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

// The type behind an exception_ptr can only be tested by rethrowing it. The pointer must not be
// null.
bool SkillShopController::isHttpFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SkillShopHttpError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Turns a failure into one line for the user that begins with prefix. Errors that are not HTTP
// errors are accepted too and get their general description. The pointer must not be null.
QString SkillShopController::formatHttpError(std::exception_ptr failure, const QString &prefix) {
    try {
        std::rethrow_exception(failure);
    } catch (const SkillShopHttpError &e) {
        switch (e.kind) {
        case SkillShopFailureKind::connectionTimeout:
        case SkillShopFailureKind::sendTimeout:
        case SkillShopFailureKind::receiveTimeout:
            return prefix + QStringLiteral(": 连接超时，请检查网络");
        case SkillShopFailureKind::badResponse: {
            QString message;
            const std::optional<Json> json = e.jsonBody();
            if (json && json->is_object()) {
                // "message" is preferred to "msg", and a null value counts as absent. With status
                // 404 and the body {"message":null,"msg":"gone"} the result is the prefix followed
                // by ": [404] gone".
                for (const char *key : {"message", "msg"}) {
                    const auto it = json->find(key);
                    if (it != json->end() && !it->is_null()) {
                        // A value that is not a string, such as a number or an object, is shown as
                        // its JSON text.
                        message = it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
                        break;
                    }
                }
            } else if (!e.body.isEmpty()) {
                // Used when the body is not a JSON object. An object with neither key does not
                // come here; it leaves the message empty, and only the status is shown.
                message = QString::fromUtf8(e.body);
            }
            if (message.isEmpty())
                return prefix + QStringLiteral(": 服务器返回错误 [") + QString::number(e.status) + u']';
            return prefix + QStringLiteral(": [") + QString::number(e.status) + QStringLiteral("] ") + message;
        }
        case SkillShopFailureKind::cancel:
            return prefix + QStringLiteral(": 请求已取消");
        case SkillShopFailureKind::connectionError:
            return prefix + QStringLiteral(": 网络连接失败，请检查网络或服务器地址");
        case SkillShopFailureKind::badCertificate:
        // These kinds have no fixed text and share the line after the switch, which shows the
        // error's own message, or what() if that is empty.
        case SkillShopFailureKind::unknown:
            break;
        }
        return prefix + QStringLiteral(": ") + (e.message.isEmpty() ? QString::fromUtf8(e.what()) : e.message);
    } catch (...) {
        return prefix + QStringLiteral(": ") + describeException(std::current_exception()).text;
    }
}

} // namespace zorv

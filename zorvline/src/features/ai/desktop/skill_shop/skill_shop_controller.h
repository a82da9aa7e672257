#pragma once
// The skill shop's state and commands, shared by its page and its dialog: the shop's
// skills page by page or as search results, installs (download, extract, register, send
// to the other devices) and uninstalls of the skills this shop installed, and the
// attachments saved under the skills directory and shown in the file manager.
// Only records the shop wrote ({"source": "skill_shop", "shopId"}) are replaced or
// deleted; a skill or folder of the same name that the user made is left alone.
#include "features/ai/service/skill_shop/skill_shop_records.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorv::pilot {
class GlobalSkillManager;
}

namespace zorv {

class SkillShopController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 500;
    // Download progress rebuilds the screen at most this often.
    static constexpr int kProgressRepaintMs = 120;
    static inline const QString kSameNameExists = QStringLiteral("已存在同名技能，未覆盖");

    explicit SkillShopController(std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);
    ~SkillShopController() override;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    // onInit without a view.
    void start();

    QCoro::Task<> loadSkills(bool resetPage = true);
    QCoro::Task<> search();
    void setSearchKeyword(const QString &text);
    QCoro::Task<> clearSearch();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> loadPreviousPage();

    bool isInstalled(std::int64_t shopId) const { return _installedSkillIds.count(shopId) > 0; }
    // The installed flag and an installed record.
    bool showsInstalled(const SkillShopItem &item) const { return item.installed && isInstalled(item.id); }
    bool isDownloading(std::int64_t shopId) const { return _downloadingIds.contains(shopId); }
    double getDownloadProgress(std::int64_t shopId) const;
    QCoro::Task<> downloadSkill(SkillShopItem item);
    QCoro::Task<> uninstallSkill(SkillShopItem item);

    QString skillsDir() const;
    // The skills directory, "/skill_shop/" and the file name's last segment; empty when the
    // skills directory is unknown or the name is no plain file name.
    QString getAttachmentSavePath(const SkillShopAttachment &attachment) const;
    bool isAttachmentDownloaded(std::int64_t attachmentId, const QString &savePath) const;
    QCoro::Task<> openAttachmentFile(SkillShopAttachment attachment);

    const QList<SkillShopItem> &items() const { return _items; }
    bool loading() const { return _loading; }
    int currentPage() const { return _currentPage; }
    int pageSize() const { return _pageSize; }
    std::int64_t totalPages() const { return _totalPages; }
    const QString &keyword() const { return _keyword; }
    bool searchMode() const { return _searchMode; }
    const QString &searchFieldText() const { return _searchFieldText; }
    void setSearchFieldText(const QString &text) { _searchFieldText = text; }
    const std::map<std::int64_t, QString> &installedSkillIds() const { return _installedSkillIds; }
    const std::map<std::int64_t, QString> &savedAttachmentPaths() const { return _savedAttachmentPaths; }
    bool hasSkillManager() const { return _skillManager != nullptr; }
    // Completed loads and installed checks (tests wait on them).
    int completedLoads() const { return _completedLoads; }
    int completedChecks() const { return _completedChecks; }
    int startedChecks() const { return _startedChecks; }

    std::function<void(const QString &)> onToast;
    // Shows a folder in the file manager (a desktop service; tests record it).
    static std::function<void(const QString &folder)> revealFolder;

    // "999", "1.2k", "10.0k", "1.2万".
    static QString formatCount(std::int64_t count);
    // "1023 B", "1.0 KB", "1.0 MB".
    static QString formatFileSize(std::int64_t bytes);
    // The toast text of a failure with the prefix.
    static QString formatHttpError(std::exception_ptr failure, const QString &prefix);
    static bool isHttpFailure(std::exception_ptr failure);

private:
    QCoro::Task<> checkDownloadedStatus();
    QCoro::Task<> loadSearchPage();
    // The uuid of the stored record, none when nothing was stored.
    QCoro::Task<std::optional<QString>> registerLocalSkill(QString name, std::optional<QString> description,
                                                           QString folderPath, std::int64_t shopId);
    QCoro::Task<> broadcastSkills();
    void takePage(const SkillShopPageResult &page);
    void replaceItem(std::int64_t shopId, bool installed);
    void toast(const QString &text) const;
    void progressChanged(bool force);

    std::shared_ptr<pilot::AgentClock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QList<SkillShopItem> _items;
    bool _loading = false;
    int _currentPage = 1;
    int _pageSize = 20;
    std::int64_t _totalPages = 1;
    QString _keyword;
    bool _searchMode = false;
    std::unique_ptr<pilot::AgentTimer> _debounce;
    QString _searchFieldText;
    QSet<std::int64_t> _downloadingIds;
    std::map<std::int64_t, double> _downloadProgress;
    std::map<std::int64_t, QString> _installedSkillIds;
    std::map<std::int64_t, QString> _savedAttachmentPaths;
    pilot::GlobalSkillManager *_skillManager = nullptr;
    bool _started = false;
    int _completedLoads = 0;
    int _completedChecks = 0;
    int _startedChecks = 0;
    std::int64_t _lastProgressPaint = -1;
};

} // namespace zorv

#pragma once
// Takes over a Zorvdoc repository folder as a new repository of the current space: the
// scan reads its name, groups with their page trees and images (on a worker), the run
// creates the repository, groups, nodes, page contents and image files through the
// space's services, with a timestamped log and a result per node.
#include "parts/import/widgets/import_kit.h"

#include "zorvline_local/storage_failure.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class DocServiceImpl;
class ZorvWebAssetsFileManager;

enum class ImportZorvdocStep { selectRepo, scanning, confirmImport, importing, completed };
// "ImportZorvdocStep." + the value's name.
QString importZorvdocStepText(ImportZorvdocStep step);

struct ZorvdocNodeInfo {
    QString uuid;
    QString title;
    std::optional<qint64> orderIndex;
    QList<ZorvdocNodeInfo> children;
    bool isFolder() const { return !children.isEmpty(); }
};

struct ZorvdocGroupInfo {
    QString uuid;
    QString title;
    qint64 orderIndex = 0;
    QList<ZorvdocNodeInfo> nodes;
};

struct ZorvdocScanResult {
    QString repoPath;
    QString repoName;
    QString description;
    QList<ZorvdocGroupInfo> groups;
    int totalNodes = 0;
    QList<QPair<QString, QString>> imageFiles; // asset id to image path, in the order found
};

struct ImportZorvdocResult {
    QString title;
    bool success = false;
};

class ImportZorvdocController : public ImportWorkController, public ui::MvcMixin {
    Q_OBJECT
public:
    // Deepest page tree a group may hold; a deeper one fails its group.
    static constexpr int kMaxTreeDepth = 128;

    using ImportWorkController::ImportWorkController;
    ~ImportZorvdocController() override;

    ImportZorvdocStep currentStep = ImportZorvdocStep::selectRepo;
    QString repoPath;
    std::optional<ZorvdocScanResult> scanResult;
    QStringList logs;
    QList<ImportZorvdocResult> results;
    int processedNodes = 0;
    int totalNodes = 0;
    QString currentNodeTitle;
    QString currentImageId;
    bool isImporting = false;
    // Set when the disk or the database failed and the run stopped: what the user is told.
    std::optional<QString> stoppedReason;
    QString newRepoId;
    QString newRepoName;
    QMap<QString, QString> nodeIdMap;

    DocServiceImpl &docService();
    int successCount() const;
    int failCount() const;

    QCoro::Task<> selectZorvdocRepo();
    QCoro::Task<> scanZorvdocRepo();
    QCoro::Task<> startImport();
    void rescan();
    void finish();
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    static int countNodes(const QList<ZorvdocNodeInfo> &nodes);
    // The first six non-empty lines, trimmed, one per line.
    static QString previewFromText(const QString &text);

    // What a scan finds, read off the UI thread: the result or none, its log lines and toast.
    struct ScanOutcome {
        std::optional<ZorvdocScanResult> result;
        QStringList lines;
        std::optional<QString> toast;
    };
    static ScanOutcome scanFolder(const QString &path);

private:
    void addLog(const QString &message);
    QCoro::Task<> createNewRepository();
    QCoro::Task<> importGroupsAndTree();
    QCoro::Task<> importNodeTree(QList<ZorvdocNodeInfo> nodes, QString groupId, QString parentId);
    QCoro::Task<> importNodeContents();
    QCoro::Task<> importNodeContentRecursive(QString docsDir, QString groupUuid, QList<ZorvdocNodeInfo> nodes);
    QCoro::Task<> importImages();
    DocServiceImpl *_docService = nullptr;
    std::shared_ptr<ZorvWebAssetsFileManager> _assetsManager;
    // The failure of the disk or the database that stopped the run.
    std::optional<StorageFailure> _stopped;
};

} // namespace zorv

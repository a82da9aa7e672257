#pragma once
// The document import of Markdown files: picked files, or a folder as a file tree, go into
// a chosen group of a chosen repository of the current space; folders become folder nodes
// and files rich-text pages with their content, with a result per file and a timestamped log.
#include "parts/import/widgets/import_kit.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "zorvline_local/storage_failure.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class DocServiceImpl;
class DocTargetChanges;
class ZorvWebAssetsFileManager;
struct MarkdownWalkEntry;

namespace doc_import {

enum class ImportMarkdownStep { selectFiles, selectRepo, selectGroup, importing, completed };

struct FileTreeNode {
    QString name;
    bool isFolder = false;
    std::optional<QString> path; // files only
    QList<FileTreeNode> children;
    std::int64_t size = 0;
};

struct ImportResult {
    QString fileName;
    bool success = false;
};

class ImportMarkdownController : public ImportWorkController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ImportMarkdownController(QObject *parent = nullptr);
    ~ImportMarkdownController() override;

    ImportMarkdownStep currentStep = ImportMarkdownStep::selectFiles;
    QList<FileTreeNode> fileTree;
    QStringList logs;
    QList<ImportResult> results;
    int importedCount = 0;
    int totalFileCount = 0;
    std::optional<QString> currentFileName;
    bool isImporting = false;
    // Set when the disk or the database failed and the run stopped: what the user is told.
    std::optional<QString> stoppedReason;
    QList<ZorvDocRepository> repositories;
    bool repositoriesLoaded = false;
    std::optional<QString> repositoryLoadError;
    std::optional<QString> selectedRepositoryId;
    QList<ZorvDocGroup> groups;
    std::optional<QString> selectedGroupId;
    // The groups of the chosen repository have arrived (an empty list then reads "暂无分组").
    bool groupsLoaded = false;
    // Set while a folder is walked.
    bool isScanning = false;

    DocServiceImpl &docService();
    int successCount() const;
    int failCount() const;
    std::optional<ZorvDocRepository> selectedRepository() const;
    std::optional<ZorvDocGroup> selectedGroup() const;
    bool canStartImport() const;
    // Rows "name", "isFolder", "size", "depth", "childrenCount" in depth-first pre-order.
    QList<QVariantMap> flatFileList() const;
    static int fileCount(const QList<FileTreeNode> &nodes);
    // The tree rules over a walked folder: Markdown files first (one beside a folder of its
    // base name left out), then folders holding Markdown files somewhere below.
    static QList<FileTreeNode> buildFileTree(const QList<MarkdownWalkEntry> &entries);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> selectFiles();
    QCoro::Task<> selectFolder();
    void clearFiles();
    QCoro::Task<> onRepositoryChanged(std::optional<QString> repositoryId);
    void onGroupChanged(const QString &groupId);
    QCoro::Task<> reloadRepositories();
    // What another device (sync) changed shows while the dialog is open: an announced change of
    // a repository or a group reads the shown list again within the document pages' debounce,
    // the chosen repository and group kept while they are stored; the chosen repository
    // deleted while its groups show leads back to the repositories ("该文档仓库已被删除").
    QCoro::Task<> reloadAfterChange();
    // "下一步" takes the repository only while it is stored, and "开始导入" the group only while
    // it is stored in it; one deleted meanwhile says so, nothing is written, the list is read again.
    QCoro::Task<> nextStep();
    void previousStep();
    QCoro::Task<> startImport();
    void finish();

private:
    // Records the files below `node` (or the file itself) as not imported, after a stop.
    void markNotImported(const FileTreeNode &node);
    std::optional<StorageFailure> _stopped;
    // Set when the group was deleted or moved during the run: what stopped it.
    std::optional<QString> _targetGone;
    std::unique_ptr<DocTargetChanges> _changes;
    bool _checkingTarget = false;
    int _leftOut = 0; // files listed as not imported in this run
    QCoro::Task<> loadRepositories();
    void listenForChanges();
    // The repositories; `quiet` keeps the list as it was on a failure and shows no loading,
    // `chooseFirst` lets an empty choice take the first repository.
    QCoro::Task<> readRepositories(bool quiet, bool chooseFirst);
    // The chosen repository's groups again, the chosen group kept while it is listed;
    // `chooseFirst` lets an empty choice take the first group.
    QCoro::Task<> readGroups(bool chooseFirst);
    // Back to the repositories after the chosen one was deleted.
    QCoro::Task<> repositoryGone();
    // Why a page or folder can no longer go into the group: deleted or moved meanwhile.
    QCoro::Task<std::optional<QString>> targetGone(QString groupId, QString repoId);
    QCoro::Task<> importFileTree(QList<FileTreeNode> nodes, std::int64_t base, QString groupId, QString repoId,
                                 ZorvWebAssetsFileManager *assets, std::optional<QString> parentId);
    void addLog(const QString &message);
    void updateTotalFileCount() { totalFileCount = fileCount(fileTree); }
    DocServiceImpl *_docService = nullptr;
    int _groupRequest = 0;
    int _repositoryRequest = 0;
};

} // namespace doc_import
} // namespace zorv

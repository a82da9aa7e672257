#pragma once
// The entry of the document module ("/doc", "/doc/list"): finds the repository
// the user most likely wants (recent ones first, then the newest), picks its
// default group and page, and replaces itself with the repository page. A space
// without a usable repository shows an empty state whose button creates a first
// repository with a group and a page and opens it.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopPageWrapper;
class DocServiceImpl;
struct RouteState;

enum class DesktopWorkspaceEntryMode { doc };

class DesktopWorkspaceEntryPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopWorkspaceEntryPage(DesktopWorkspaceEntryMode mode, QWidget *parent = nullptr);
    ~DesktopWorkspaceEntryPage() override;

    static inline const QString kTitle = QStringLiteral("文档");
    static inline const QString kEmptyTitle = QStringLiteral("还没有可编辑的文档");
    static inline const QString kEmptyDescription = QStringLiteral("创建文档工作区后，会直接进入文档编辑界面。");

    DesktopWorkspaceEntryMode mode() const { return _mode; }
    bool isNote() const { return false; }
    bool opening() const { return _opening; }
    DesktopPageWrapper *wrapper() const;
    DesktopButton *createButton() const { return _createButton; }

    // The current space's service unless one was given.
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    // Where a route replacement goes; the router of the page by default.
    std::function<void(QWidget *context, QString location, QVariant extra)> replaceRoute;

    QCoro::Task<> _openWorkspace();
    QCoro::Task<> _openDocWorkspace();
    QCoro::Task<bool> _openDocRepositoryWorkspace(QString repoId, bool removeMissingRecent = false);
    QCoro::Task<std::optional<QString>> _defaultGroupForRepo(QString repoId);
    QCoro::Task<std::optional<QString>> _defaultNodeForGroup(QString groupId);
    QCoro::Task<bool> _repoExists(QString repoId);
    QCoro::Task<std::optional<QString>> _firstRepositoryId();
    void _replaceWithDocWorkspace(const QString &repoId, const std::optional<QString> &groupId,
                                  const std::optional<QString> &nodeId);
    void _replaceWith(const QString &path, const QVariant &extra = QVariant());
    void _createAndOpen();
    QCoro::Task<> _createAndOpenDocWorkspace();

    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setOpening(bool opening);
    void rebuild();
    QWidget *buildBody();

    DesktopWorkspaceEntryMode _mode;
    bool _opening = true;
    bool _started = false;
    bool _gone = false;
    DocServiceImpl *_docService = nullptr;
    QPointer<DesktopPageWrapper> _wrapper;
    DesktopButton *_createButton = nullptr;
    quint64 _versionListener = 0;
};

} // namespace zorv

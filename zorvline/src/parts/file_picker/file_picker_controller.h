#pragma once
// The state of one open folder picker: the sources and the current one, the
// folder shown and its entries, loading and error, the (single) selection,
// back and forward history, a cache of listings and the view mode.
//
// Listings overlap freely with navigation. Each is tied to the path and the
// source it was started for: when it ends after the user moved on, a success
// only fills the cache (nothing after a source switch), a failure is dropped.
#include "parts/file_picker/file_item.h"
#include "zorv_ui/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class FileSystemAdapter;

class FilePickerController : public QObject, public ui::ChangeNotifier {
    Q_OBJECT
public:
    FilePickerController(QList<std::shared_ptr<FileSystemAdapter>> adapters, PickerConfig config,
                         QObject *parent = nullptr);
    ~FilePickerController() override;

    const PickerConfig &config() const { return _config; }
    const QList<std::shared_ptr<FileSystemAdapter>> &adapters() const { return _adapters; }
    FileSystemAdapter *currentAdapter() const { return _current.get(); }
    const QString &currentPath() const { return _currentPath; }
    const QList<FileItem> &items() const { return _items; }
    const QStringList &selectedPaths() const { return _selected; }
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    bool isGridView() const { return _grid; }
    const QStringList &history() const { return _history; }
    int historyIndex() const { return _historyIndex; }
    bool isCached(const QString &path) const { return _cache.contains(path); }
    bool isInitialized() const { return _initialized; }

    bool canGoUp() const { return !_currentPath.isEmpty(); }
    bool canGoBack() const { return _historyIndex >= 1; }
    bool canGoForward() const { return _historyIndex < _history.size() - 1; }
    QStringList breadcrumbs() const;
    int selectedCount() const { return int(_selected.size()); }
    std::optional<PickerResult> getResult() const;
    // How many listings (roots included) were asked of sources.
    int listingCount() const { return _listings; }

    QCoro::Task<> initialize();
    QCoro::Task<> loadRootPaths();
    QCoro::Task<> navigateTo(QString path);
    void goBack();
    void goForward();
    QCoro::Task<> goUp();
    QCoro::Task<> refresh();
    void toggleViewMode();
    void toggleSelection(const FileItem &item);
    void clearSelection();
    QCoro::Task<> switchAdapter(std::shared_ptr<FileSystemAdapter> adapter);
    // Makes a folder in the folder shown. A name that is empty, holds "/" or "\", or is
    // "." or ".." would name some other folder: it is refused (false).
    QCoro::Task<bool> createNewDirectory(QString name);
    static bool isAcceptableFolderName(const QString &name);
    // The path createNewDirectory asks for.
    static QString newFolderPath(const QString &currentPath, const QString &name);
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    void notify();
    void setLoading(bool loading);
    void addToHistory(const QString &path);
    void navigateWithoutHistory(const QString &path);
    QCoro::Task<> runBackgroundListing(QString path, std::shared_ptr<FileSystemAdapter> adapter, int generation,
                                       int token);

    PickerConfig _config;
    QList<std::shared_ptr<FileSystemAdapter>> _adapters;
    std::shared_ptr<FileSystemAdapter> _current;
    QString _currentPath;
    QList<FileItem> _items;
    QStringList _selected;
    bool _loading = false;
    std::optional<QString> _error;
    bool _grid = false;
    QStringList _history;
    int _historyIndex = -1;
    QHash<QString, QList<FileItem>> _cache;
    bool _initialized = false;
    bool _disposed = false;
    int _sourceGeneration = 0; // bumped by switchAdapter
    int _listingToken = 0;     // the latest listing started
    int _listings = 0;
};

} // namespace zorv

/*
 * Keeps the state of a folder picker and fills it from the current source through coroutines. A
 * navigation either shows a cached listing at once or awaits a new one, tied to a fresh token and
 * to the source generation it began with. When that listing resumes, path, token and generation
 * decide whether it is shown, only cached, or dropped. Changes reach the listeners through notify,
 * which goes silent once dispose has run. Back and forward walk the recorded history without
 * adding to it.
 */
#include "parts/file_picker/file_picker_controller.h"
#include "moc_file_picker_controller.cpp"

#include "parts/file_picker/file_system_adapter.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

FilePickerController::FilePickerController(QList<std::shared_ptr<FileSystemAdapter>> adapters, PickerConfig config,
                                           QObject *parent)
    : QObject(parent), _config(std::move(config)), _adapters(std::move(adapters)) {}

FilePickerController::~FilePickerController() = default;

void FilePickerController::notify() {
    if (!_disposed)
        notifyListeners();
}

// Returns early on an unchanged flag, so that it sends no extra notification.
void FilePickerController::setLoading(bool loading) {
    if (loading == _loading)
        return;
    _loading = loading;
    notify();
}

QStringList FilePickerController::breadcrumbs() const {
    if (_currentPath.isEmpty())
        return {};
    if (!_current)
        return {_currentPath};
    return _current->getBreadcrumbs(_currentPath);
}

std::optional<PickerResult> FilePickerController::getResult() const {
    if (_selected.isEmpty())
        return std::nullopt;
    return PickerResult{_selected};
}

QCoro::Task<> FilePickerController::initialize() {
    if (_initialized)
        co_return;
    QPointer<FilePickerController> self(this);
    // The first supported source wins. When none is supported, the first in the list is taken
    // anyway; with an empty list loadRootPaths returns without listing.
    _current.reset();
    for (const auto &a : _adapters)
        if (a && a->isSupported()) {
            _current = a;
            break;
        }
    if (!_current && !_adapters.isEmpty())
        _current = _adapters.first();
    co_await loadRootPaths();
    // The controller can be destroyed while the roots load, so members may be touched only after
    // this check.
    if (!self)
        co_return;
    _grid = false;
    _initialized = true;
    notify();
}

void FilePickerController::addToHistory(const QString &path) {
    // Going somewhere new after stepping back drops the forward entries: with 4 entries and index
    // 1, mid(0, 2) keeps two, the append makes three and the index becomes 2.
    if (_historyIndex < _history.size() - 1)
        _history = _history.mid(0, _historyIndex + 1);
    _history.append(path);
    _historyIndex = int(_history.size()) - 1;
}

QCoro::Task<> FilePickerController::loadRootPaths() {
    if (!_current || _disposed)
        co_return;
    QPointer<FilePickerController> self(this);
    // The local shared_ptr keeps the source alive during the wait, even if switchAdapter replaces
    // _current meanwhile.
    std::shared_ptr<FileSystemAdapter> adapter = _current;
    const int generation = _sourceGeneration;
    const int token = ++_listingToken;
    ++_listings;
    // Path and entries are cleared before setLoading, whose notification would otherwise show the
    // old folder as loading.
    _currentPath.clear();
    _items.clear();
    _error.reset();
    setLoading(true);
    notify();
    QList<FileItem> items;
    std::optional<QString> failure;
    try {
        items = co_await adapter->getRootPaths();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || _disposed)
        co_return;
    const bool current = generation == _sourceGeneration && _currentPath.isEmpty() && token == _listingToken;
    if (current) {
        if (failure) {
            _error = QStringLiteral("无法加载根路径: ") + *failure;
            _items.clear();
        } else {
            _items = items;
            _error.reset();
            _cache.insert(QString(), items);
            addToHistory(QString());
        }
    } else if (!failure && generation == _sourceGeneration) {
        _cache.insert(QString(), items);
    }
    // Only the latest listing ends the loading state; an older one that finishes late must not
    // hide that a newer one still runs.
    if (token == _listingToken)
        setLoading(false);
    notify();
}

QCoro::Task<> FilePickerController::navigateTo(QString path) {
    if (!_current || _disposed)
        co_return;
    if (path.isEmpty()) {
        co_await loadRootPaths();
        co_return;
    }
    // A cached folder is shown without taking a new token. A listing still running for another
    // folder then fails the path check when it ends, but as the latest one it still ends the
    // loading state.
    if (_cache.contains(path)) {
        _items = _cache.value(path);
        _currentPath = path;
        _error.reset();
        addToHistory(path);
        notify();
        co_return;
    }
    QPointer<FilePickerController> self(this);
    std::shared_ptr<FileSystemAdapter> adapter = _current;
    const int generation = _sourceGeneration;
    const int token = ++_listingToken;
    ++_listings;
    _items.clear();
    _currentPath = path;
    _error.reset();
    setLoading(true);
    notify();
    QList<FileItem> items;
    std::optional<QString> failure;
    try {
        items = co_await adapter->listDirectory(path);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || _disposed)
        co_return;
    const bool current = generation == _sourceGeneration && _currentPath == path && token == _listingToken;
    if (current) {
        if (failure) {
            // The failed path stays shown and is not recorded.
            _error = QStringLiteral("无法访问路径: ") + *failure;
            _items.clear();
        } else {
            _items = items;
            _error.reset();
            _cache.insert(path, items);
            addToHistory(path);
        }
    } else if (!failure && generation == _sourceGeneration) {
        _cache.insert(path, items);
    }
    if (token == _listingToken)
        setLoading(false);
    notify();
}

// Serves steps through the history, so nothing is recorded here. Without a cached listing the
// entries are emptied and the folder is listed in the background, as this method is no coroutine
// and cannot wait.
void FilePickerController::navigateWithoutHistory(const QString &path) {
    _currentPath = path;
    const auto cached = _cache.constFind(path);
    _items = cached != _cache.constEnd() ? *cached : QList<FileItem>();
    _error.reset();
    notify();
    if (cached != _cache.constEnd() || !_current)
        return;
    const int token = ++_listingToken;
    ++_listings;
    setLoading(true);
    fireAndForget(runBackgroundListing(path, _current, _sourceGeneration, token));
}

QCoro::Task<> FilePickerController::runBackgroundListing(QString path, std::shared_ptr<FileSystemAdapter> adapter,
                                                         int generation, int token) {
    QPointer<FilePickerController> self(this);
    QList<FileItem> items;
    std::optional<QString> failure;
    try {
        if (path.isEmpty())
            items = co_await adapter->getRootPaths();
        else
            items = co_await adapter->listDirectory(path);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || _disposed)
        co_return;
    const bool current = generation == _sourceGeneration && _currentPath == path && token == _listingToken;
    if (current) {
        if (failure) {
            _error = (path.isEmpty() ? QStringLiteral("无法加载根路径: ") : QStringLiteral("无法访问路径: ")) + *failure;
            _items.clear();
        } else {
            // No history entry is added on success: goBack or goForward has already moved the
            // index.
            _items = items;
            _cache.insert(path, items);
            _error.reset();
        }
    } else if (!failure && generation == _sourceGeneration) {
        _cache.insert(path, items);
    }
    if (token == _listingToken)
        setLoading(false);
    notify();
}

void FilePickerController::goBack() {
    if (_historyIndex <= 0)
        return;
    // With the history "", "/a", "/b" and index 2, this shows "/a" and keeps "/b" for goForward.
    --_historyIndex;
    navigateWithoutHistory(_history.at(_historyIndex));
}

void FilePickerController::goForward() {
    if (_historyIndex >= _history.size() - 1)
        return;
    ++_historyIndex;
    navigateWithoutHistory(_history.at(_historyIndex));
}

QCoro::Task<> FilePickerController::goUp() {
    if (_currentPath.isEmpty() || !_current)
        co_return;
    const QString parent = _current->getParentPath(_currentPath);
    // A source that gives the path itself as its parent is at its top, and nothing is loaded then.
    if (parent != _currentPath)
        co_await navigateTo(parent);
}

QCoro::Task<> FilePickerController::refresh() {
    // Without this, navigateTo would answer from the cache and the source would not be asked
    // again.
    _cache.remove(_currentPath);
    if (!_currentPath.isEmpty())
        co_await navigateTo(_currentPath);
    else
        co_await loadRootPaths();
}

void FilePickerController::toggleViewMode() {
    _grid = !_grid;
    notify();
}

void FilePickerController::toggleSelection(const FileItem &item) {
    if (!item.isDirectory)
        return;
    // One folder at most is held: with "/a" selected, toggling "/b" leaves just "/b", and toggling
    // "/b" again leaves nothing.
    if (_selected.contains(item.path)) {
        _selected.removeAll(item.path);
    } else {
        _selected.clear();
        _selected.append(item.path);
    }
    notify();
}

void FilePickerController::clearSelection() {
    _selected.clear();
    notify();
}

QCoro::Task<> FilePickerController::switchAdapter(std::shared_ptr<FileSystemAdapter> adapter) {
    if (!adapter || adapter == _current)
        co_return;
    _current = std::move(adapter);
    // The new generation makes listings of the former source fail their check, so their entries
    // enter neither the view nor the cache cleared below.
    ++_sourceGeneration;
    _selected.clear();
    _history.clear();
    _historyIndex = -1;
    _cache.clear();
    co_await loadRootPaths();
}

bool FilePickerController::isAcceptableFolderName(const QString &name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

QString FilePickerController::newFolderPath(const QString &currentPath, const QString &name) {
    // The separator is read off the path shown: C:\Users with x gives C:\Users\x, /home gives
    // /home/x, / gives /x without doubling, and an empty path gives /x.
    const QChar separator = currentPath.contains(u'\\') ? QChar(u'\\') : QChar(u'/');
    if (currentPath.isEmpty())
        return separator + name;
    if (currentPath.endsWith(separator))
        return currentPath + name;
    return currentPath + separator + name;
}

QCoro::Task<bool> FilePickerController::createNewDirectory(QString name) {
    if (!_current || !isAcceptableFolderName(name))
        co_return false;
    QPointer<FilePickerController> self(this);
    std::shared_ptr<FileSystemAdapter> adapter = _current;
    const QString path = newFolderPath(_currentPath, name);
    const bool made = co_await adapter->createDirectory(path);
    if (!self || _disposed)
        co_return made;
    // refresh drops the cached entries first, so that the new folder can appear in the list.
    if (made)
        co_await refresh();
    co_return made;
}

// From here on notify is silent, and listings that resume stop at their _disposed check, so the
// cleared cache is not filled again.
void FilePickerController::dispose() {
    _cache.clear();
    _history.clear();
    _historyIndex = -1;
    _disposed = true;
}

} // namespace zorv

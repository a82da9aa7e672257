/*
 * Decides whether a local file lies inside the folders of a space. A read started by load() ends
 * in setFolders(), which stores the resolved folders, marks the object ready and runs the waiting
 * callbacks. Until that happens contains() refuses every path, so callers that need a real answer
 * wait through whenReady() or ready().
 */
#include "parts/editor/richtext/zorv_line_media_space_folders.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QTimer>

namespace zorv {
namespace {

// Holds the target weakly, so a read does not keep an abandoned object alive. After a caught error
// it still applies the empty list: waiters are released and no file is allowed.
QCoro::Task<> readSpaceMediaFolders(std::weak_ptr<ZorvLineMediaSpaceFolders> target, QString spaceId,
                                    std::function<void(ZorvLineMediaSpaceFolders &, const QStringList &)> apply) {
    QStringList folders;
    try {
        const SpaceAssetFolders space = co_await SpaceAssetFolders::of(spaceId);
        folders << space.root << space.all;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("读取空间媒体目录失败: ") + QString::fromUtf8(e.what()));
    }
    if (const auto self = target.lock())
        apply(*self, folders);
}

} // namespace

std::shared_ptr<ZorvLineMediaSpaceFolders> ZorvLineMediaSpaceFolders::load(const QString &spaceId) {
    auto folders = std::make_shared<ZorvLineMediaSpaceFolders>();
    const QString id = spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId;
    fireAndForget(readSpaceMediaFolders(folders, id, [](ZorvLineMediaSpaceFolders &self, const QStringList &list) {
        self.setFolders(list);
    }));
    return folders;
}

std::shared_ptr<ZorvLineMediaSpaceFolders> ZorvLineMediaSpaceFolders::ofFolders(const QStringList &folders) {
    auto result = std::make_shared<ZorvLineMediaSpaceFolders>();
    result->setFolders(folders);
    return result;
}

void ZorvLineMediaSpaceFolders::setFolders(const QStringList &folders) {
    _canonicalFolders.clear();
    for (const QString &folder : folders) {
        // Resolves links and gives an empty string for a folder that does not exist, which is then
        // left out; two paths to one folder are kept once.
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty() && !_canonicalFolders.contains(real))
            _canonicalFolders << real;
    }
    // Set before the callbacks run, so they can use contains() and a nested whenReady() answers at
    // once. The list is moved out first so that nothing can change it during the loop.
    _ready = true;
    std::vector<std::function<void()>> waiting = std::move(_waiting);
    _waiting.clear();
    for (const auto &callback : waiting)
        callback();
}

bool ZorvLineMediaSpaceFolders::contains(const QString &path) const {
    if (!_ready || path.isEmpty())
        return false;
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const QString real = file.canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const QString &folder : _canonicalFolders) {
        // The added slash keeps "/space/media" from matching "/space/media2/a.png". The root
        // already ends in one, and a second would match nothing.
        if (real.startsWith(folder == QStringLiteral("/") ? folder : folder + u'/'))
            return true;
    }
    return false;
}

void ZorvLineMediaSpaceFolders::whenReady(std::function<void()> callback) {
    if (_ready)
        callback();
    else
        _waiting.push_back(std::move(callback));
}

QCoro::Task<> ZorvLineMediaSpaceFolders::ready() {
    if (_ready)
        co_return;
    // A one-shot relay: the signal fires when the folders are known.
    auto relay = std::make_shared<QTimer>();
    relay->setSingleShot(true);
    // The timer belongs to the suspended coroutine and is only held weakly here. Starting it at 0
    // resumes the waiter from the event loop, not from inside setFolders().
    whenReady([weak = std::weak_ptr<QTimer>(relay)] {
        if (const auto timer = weak.lock())
            timer->start(0);
    });
    co_await qCoro(relay.get(), &QTimer::timeout);
}

} // namespace zorv

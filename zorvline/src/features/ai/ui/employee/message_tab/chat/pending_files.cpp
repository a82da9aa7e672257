/*
 * Keeps the list of files a chat will send next. An add takes the chat's own lock, runs its
 * checks, hashes the file and only then appends a JSON entry to chat.pendingFiles; a refused or
 * failed add leaves the list as it was. Removing and clearing work on the same list without the
 * lock and, like a successful add, end with updateView(). The entry's keys tie these functions
 * together: "filePath" finds duplicates, "fileId" names the entry to remove.
 */
#include "features/ai/ui/employee/message_tab/chat/pending_files.h"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "core/utils/file/sha256_util.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/device/device_client.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <memory>

namespace zorv {

namespace {

// The lock of one chat's adds, living as long as the chat.
class PendingFilesQueue : public QObject {
public:
    // The object name is the key by which of() finds the queue again, so both literals must stay
    // equal.
    explicit PendingFilesQueue(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("pendingFilesQueue")); }
    // Shared with the adds under way, so that a chat deleted meanwhile leaves a live lock behind.
    std::shared_ptr<AsyncMutex> mutex = std::make_shared<AsyncMutex>();

    // The first add to a chat creates the queue as its child, and later adds find that child and
    // share its mutex.
    static PendingFilesQueue *of(ChatViewControllerBase &chat) {
        if (auto *q = chat.findChild<PendingFilesQueue *>(QStringLiteral("pendingFilesQueue"), Qt::FindDirectChildrenOnly))
            return q;
        return new PendingFilesQueue(&chat);
    }
};

Json pendingFilesExtra(std::initializer_list<std::pair<const char *, Json>> fields) {
    Json extra = Json::object();
    for (const auto &[key, value] : fields)
        extra[key] = value;
    return extra;
}

} // namespace

QString PendingFiles::sizeText(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

// Returns a reference to a single static function, so assigning to it replaces the toast for all
// chats. The default shows nothing for a chat without a context.
PendingFiles::Toast &PendingFiles::toast() {
    static Toast show = [](ChatViewControllerBase &chat, const QString &text) {
        if (chat.context)
            showShellToast(chat.context, text);
    };
    return show;
}

// The path is taken by value because the coroutine outlives the caller's string. The chat is only
// a reference, so it may be touched after a co_await only once `self` has been checked.
QCoro::Task<> PendingFiles::addPendingFile(ChatViewControllerBase &chat, QString filePath) {
    QPointer<ChatViewControllerBase> self(&chat);
    // A second pick waits for the first: both checks see what the first appended.
    const std::shared_ptr<AsyncMutex> mutex = PendingFilesQueue::of(chat)->mutex;
    auto locking = mutex->lock();
    // The guard stays in the coroutine frame to the end, so the lock spans the checks, the hashing
    // and the append. It is declared after `mutex` and so destroyed before it.
    AsyncMutex::Guard guard = co_await std::move(locking);
    if (!self)
        co_return;
    try {
        const QFileInfo info(filePath);
        if (!info.exists() || !info.isFile()) {
            AILogger::warning(QStringLiteral("[文件发送] 文件不存在"), pendingFilesExtra({{"filePath", filePath}}));
            toast()(chat, QStringLiteral("文件不存在: ") + filePath);
            co_return;
        }
        // Paths are compared as plain strings, so two spellings of one path count as two files.
        for (const Json &entry : chat.pendingFiles)
            if (entry.value("filePath", Json("")).get<QString>() == filePath) {
                AILogger::warning(QStringLiteral("[文件发送] 文件已在发送列表中"), pendingFilesExtra({{"filePath", filePath}}));
                toast()(chat, QStringLiteral("文件已在发送列表中"));
                co_return;
            }
        const qint64 size = info.size();
        // The limit itself is allowed: 500 * 1048576 = 524288000 bytes passes, one byte more is
        // refused.
        if (size > kMaxFileSize) {
            AILogger::warning(QStringLiteral("[文件发送] 文件超过大小限制"),
                              pendingFilesExtra({{"filePath", filePath},
                                                 {"fileSize", QString::number(size) + QStringLiteral(" bytes")},
                                                 {"maxSize", "524288000 bytes"}}));
            toast()(chat, QStringLiteral("文件大小超过500MB限制"));
            co_return;
        }
        if (size == 0) {
            AILogger::warning(QStringLiteral("[文件发送] 空文件"), pendingFilesExtra({{"filePath", filePath}}));
            toast()(chat, QStringLiteral("不能发送空文件"));
            co_return;
        }
        // Tested before the append, hence >=: with 9 entries the file becomes the tenth, with 10
        // it is refused. The lock keeps other adds from filling the list between this check and
        // the append.
        if (chat.pendingFiles.size() >= kMaxFiles) {
            AILogger::warning(QStringLiteral("[文件发送] 待发送文件数量已达上限"),
                              pendingFilesExtra({{"count", qint64(chat.pendingFiles.size())}}));
            toast()(chat, QStringLiteral("待发送文件数量已达上限（10个）"));
            co_return;
        }
        const QString fileName = info.fileName();
        AILogger::info(QStringLiteral("[文件发送] 开始计算SHA256"), pendingFilesExtra({{"fileName", fileName}, {"fileSize", size}}));
        QElapsedTimer timer;
        timer.start();
        // Hashing comes after the checks because it has to read the whole file; a refused file
        // costs no hashing.
        auto hashing = Sha256Util::sha256File(filePath); // on a worker
        const QString sha256 = co_await std::move(hashing);
        if (!self)
            co_return;
        // Only the first 16 characters of the digest are logged; the entry keeps all of it.
        AILogger::info(QStringLiteral("[文件发送] SHA256计算完成"),
                       pendingFilesExtra({{"fileName", fileName},
                                          {"elapsed", QString::number(timer.elapsed()) + QStringLiteral("ms")},
                                          {"sha256", sha256.left(16)}}));
        // A missing client does not stop the add; the entry then carries an empty fromDeviceId.
        pilot::DeviceClient *client = chat.deviceClient();
        // A new id for each add, so a file removed and added again gets a different one.
        const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString fromDeviceId = client ? client->deviceId() : QString();
        AILogger::info(QStringLiteral("[文件发送] fromDeviceId"),
                       pendingFilesExtra({{"fromDeviceId", fromDeviceId},
                                          {"deviceClientNull", client == nullptr},
                                          {"deviceId", client ? Json(client->deviceId()) : Json(nullptr)}}));
        Json entry = Json::object();
        entry["fileId"] = fileId;
        entry["fileName"] = fileName;
        entry["fileSize"] = size;
        entry["sha256"] = sha256;
        entry["filePath"] = filePath;
        entry["fromDeviceId"] = fromDeviceId;
        entry["isLocalFile"] = true;
        chat.pendingFiles.append(std::move(entry));
        AILogger::info(QStringLiteral("[文件发送] 文件已添加到待发送列表"),
                       pendingFilesExtra({{"fileId", fileId},
                                          {"fileName", fileName},
                                          {"fileSize", size},
                                          {"pendingCount", qint64(chat.pendingFiles.size())}}));
        chat.updateView();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AILogger::error(QStringLiteral("[文件发送] 读取文件信息失败"), error);
        // The error is logged in any case, but the toast needs a chat that still lives.
        if (self)
            toast()(chat, QStringLiteral("读取文件失败: ") + AILogger::errorText(error));
    }
}

// An unknown id removes nothing, yet the view is still updated.
void PendingFiles::removePendingFile(ChatViewControllerBase &chat, const QString &fileId) {
    chat.pendingFiles.removeIf([&](const Json &e) { return e.value("fileId", Json("")).get<QString>() == fileId; });
    chat.updateView();
}

// An add still hashing is not cancelled by this and appends its entry to the emptied list.
void PendingFiles::clearPendingFiles(ChatViewControllerBase &chat) {
    chat.pendingFiles.clear();
    chat.updateView();
}

} // namespace zorv

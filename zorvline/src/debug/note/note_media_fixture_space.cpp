/*
 * Creates a throwaway space on disk with pictures and a set of blocks that cover the media states:
 * stored, local, missing, still loading and without a source. make() registers the space, writes
 * the files and only then builds the blocks, because these carry the ids and the path that the
 * writing gives. makeResolver() yields a resolver over that space whose download step holds back
 * one chosen asset. That wait hangs on a timer shared by the copies of the space, and it ends
 * through endLoading() or when the last copy goes.
 */
#include "debug/note/note_media_fixture_space.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_config_service.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_richtext/block_node.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace zorv {
namespace {

// A picture of the size: a gradient with a label, so captures show something recognisable.
QByteArray noteMediaFixturePng(int width, int height, QColor from, QColor to, const QString &label) {
    // A new QImage has undefined pixels; the gradient covers the whole of it, so none of them
    // show.
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font;
    // A sixth of the height, but at least 12 pixels: a picture 270 high gets a label of 45.
    font.setPixelSize(std::max(12, height / 6));
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    // Painting has to end before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The asset id and the file are two separate sources; callers fill one of them, or neither for the
// block without a source.
richtext::BlockPtr noteMediaFixtureImage(const QString &id, const QString &assetId, const QString &file,
                                         const QString &caption, qint64 width, qint64 height) {
    richtext::ImageBlockFields fields;
    fields.assetId = assetId;
    fields.file = file;
    fields.caption = caption;
    fields.width = width;
    fields.height = height;
    return richtext::ImageBlockNode::create(id, fields);
}

richtext::BlockPtr noteMediaFixtureFile(const QString &id, const QString &name, qint64 size) {
    richtext::FileBlockFields fields;
    fields.name = name;
    fields.size = size;
    return richtext::FileBlockNode::create(id, fields);
}

} // namespace

// Makes the folders in between and replaces an existing file. The path is answered even if the
// file could not be opened.
QString NoteMediaFixtureSpace::writeFile(const QString &relativePath, const QByteArray &bytes) const {
    const QString path = spaceRoot + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

std::shared_ptr<ZorvLineMediaSpaceFolders> NoteMediaFixtureSpace::folders() const {
    return ZorvLineMediaSpaceFolders::ofFolders({spaceRoot});
}

std::shared_ptr<ZorvLineRichTextMediaResolver> NoteMediaFixtureSpace::makeResolver() const {
    ZorvLineRichTextMediaResolver::Options options;
    options.spaceId = spaceId;
    options.fileManager = std::make_shared<ZorvWebAssetsFileManager>(spaceId);
    options.spaceFolders = folders();
    std::shared_ptr<ZorvWebAssetsFileManager> manager = options.fileManager;
    // Copied out so that the download function does not depend on this object, which may go before
    // the resolver does.
    const QString waiting = loadingAssetId;
    // The resolver does not keep the space's timer: the space's copies do.
    options.downloadFile = [manager, waiting, end = std::weak_ptr<QTimer>(_loadingEnd),
                            fetches = _loadingFetches](QString assetId) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
        if (assetId == waiting) {
            // The block stays in its loading state until the space's user ends it or the space goes.
            QPointer<QTimer> released = end.lock().get();
            // The locked pointer is dropped at once, so a fetch does not keep the timer alive; if
            // the timer has already gone there is nothing to wait for, and the fetch ends without
            // a file.
            if (!released)
                co_return std::nullopt;
            ++*fetches;
            // Counts the fetch out when the coroutine's frame goes, whether it was resumed or
            // destroyed while waiting. A shared_ptr runs its deleter even for a null pointer, and
            // the deleter holds its own copy of the counter.
            const std::shared_ptr<void> ended(nullptr, [fetches](void *) { --*fetches; });
            // One timeout wakes all the fetches waiting at that moment; each then answers that
            // there is no file.
            co_await qCoro(released.data(), &QTimer::timeout);
            co_return std::nullopt;
        }
        std::optional<editor::ZorvAssetsFile> file = co_await manager->downloadFile(assetId);
        co_return file;
    };
    return std::make_shared<ZorvLineRichTextMediaResolver>(std::move(options));
}

std::shared_ptr<QTimer> NoteMediaFixtureSpace::makeLoadingEnd() {
    // The deleter does not delete: it starts the timer one last time, so the waiting fetches are
    // resumed before the timer goes. This needs an event loop that is still running.
    return std::shared_ptr<QTimer>(new QTimer, [](QTimer *timer) {
        // The fetches still waiting end on the next turn of the event loop; the timer goes after them.
        QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
        timer->setSingleShot(true);
        timer->start(0);
    });
}

// Returns before the fetches have ended, as the timeout comes from the event loop. The timer
// remains usable: a fetch begun after that timeout waits for the next call.
void NoteMediaFixtureSpace::endLoading() const {
    _loadingEnd->setSingleShot(true);
    _loadingEnd->start(0);
}

QCoro::Task<NoteMediaFixtureSpace> NoteMediaFixtureSpace::make() {
    NoteMediaFixtureSpace space;
    // Shared by the copies of the space; the directory is removed from disk with the last of them.
    space.folder = std::make_shared<QTemporaryDir>();
    space.spaceRoot = space.folder->path() + QStringLiteral("/space");
    QDir().mkpath(space.spaceRoot);
    SpaceConfig config;
    config.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    config.name = QStringLiteral("媒体示例空间");
    config.storagePath = space.spaceRoot;
    // Registered before the file manager is made, since the manager is given nothing but the
    // space's id.
    SpaceConfigService::instance().addTransientConfig(config);
    space.spaceId = *config.uuid;

    ZorvWebAssetsFileManager manager(space.spaceId);
    const QByteArray sunrise =
        noteMediaFixturePng(480, 270, QColor(255, 153, 51), QColor(204, 51, 102), QStringLiteral("日出"));
    const QByteArray lake = noteMediaFixturePng(320, 320, QColor(51, 153, 204), QColor(0, 51, 102), QStringLiteral("湖面"));
    const std::optional<editor::ZorvAssetsFile> first = co_await manager.createFile(QStringLiteral("日出.png"), sunrise);
    const std::optional<editor::ZorvAssetsFile> second = co_await manager.createFile(QStringLiteral("湖面.png"), lake);
    // If a picture could not be stored its id stays empty, and the block is still made.
    space.pictureAssetId = first ? first->uuid : QString();
    space.secondAssetId = second ? second->uuid : QString();
    // No file is created for this id; makeResolver() recognises it and lets its download wait.
    space.loadingAssetId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    space.localPicturePath = space.writeFile(
        QStringLiteral("attachments/草图.png"),
        noteMediaFixturePng(400, 200, QColor(102, 187, 106), QColor(27, 94, 32), QStringLiteral("草图")));

    // The ids tie these blocks to the captions of the debug section, so a renamed id falls back to
    // the general caption there. Sizes match the pictures drawn above and are 0 where there is no
    // picture.
    space.imageBlocks = richtext::BlockVector({
        noteMediaFixtureImage(QStringLiteral("img-loaded"), space.pictureAssetId, {}, QStringLiteral("日出"), 480, 270),
        noteMediaFixtureImage(QStringLiteral("img-local"), {}, space.localPicturePath, {}, 400, 200),
        noteMediaFixtureImage(QStringLiteral("img-second"), space.secondAssetId, {}, {}, 320, 320),
        noteMediaFixtureImage(QStringLiteral("img-missing"), QUuid::createUuid().toString(QUuid::WithoutBraces), {},
                              QStringLiteral("已删除的图片"), 0, 0),
        noteMediaFixtureImage(QStringLiteral("img-loading"), space.loadingAssetId, {}, QStringLiteral("正在同步的图片"),
                              0, 0),
        noteMediaFixtureImage(QStringLiteral("img-none"), {}, {}, {}, 0, 0),
    });
    // Sizes range over the units: 1536 bytes is 1.5 KiB, the sheet is about 3.3 MiB and the
    // archive 5 GiB. The last needs the qint64, as 5 * 1073741824 = 5368709120 does not fit in 32
    // bits. An empty file and one without a name cover the edges.
    space.fileBlocks = richtext::BlockVector({
        noteMediaFixtureFile(QStringLiteral("file-report"), QStringLiteral("季度报告.pdf"), 1536),
        noteMediaFixtureFile(QStringLiteral("file-sheet"), QStringLiteral("预算表（最终版）.xlsx"), 3 * 1048576 + 314572),
        noteMediaFixtureFile(QStringLiteral("file-archive"), QStringLiteral("项目资料.zip"), qint64(5) * 1073741824),
        noteMediaFixtureFile(QStringLiteral("file-empty"), QStringLiteral("空文件.txt"), 0),
        noteMediaFixtureFile(QStringLiteral("file-nameless"), QString(), 512),
    });
    co_return space;
}

} // namespace zorv

// Outside content into the editor: the clipboard in its four modes, and dropped picture files.
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/html_paste.h"
#include "zorv_editor/image_utils.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <exception>
#include <functional>

namespace zorv::editor {
namespace {

// Rethrowing is the way to get at the message of a stored exception. The pointer must not be null,
// which holds for std::current_exception() inside a catch block.
QString pasteErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The clipboard as one read: its HTML, its text and, on desktop builds, its picture as PNG.
struct PastedClipboard {
    // An unset field means that the clipboard lacks the format. An empty string still counts as
    // present, which matters when pasteContent() picks a source.
    std::optional<QString> html;
    std::optional<QString> text;
    std::optional<QByteArray> image;
};

PastedClipboard readPastedClipboard() {
    PastedClipboard read;
    auto *clipboard = QGuiApplication::clipboard();
    const QMimeData *mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime)
        return read;
    if (mime->hasHtml())
        read.html = mime->html();
    if (mime->hasText())
        read.text = mime->text();
    if (!ZorvEditController::isMobile() && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        // The picture stays unset when the image is null or cannot be encoded, and the paste then
        // treats it as absent.
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
            read.image = png;
    }
    return read;
}

// The picture's size from its bytes, 0 × 0 when it cannot be read.
QCoro::Task<ImageSize> pastedImageSize(QByteArray bytes) {
    // Failing to read the size must not lose the picture, so the error is logged and the paste
    // goes on with 0 × 0. The bytes are taken by value because the coroutine can outlive the
    // caller's copy.
    try {
        ImageSize size = co_await readImageBytesSize(std::move(bytes));
        co_return size;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[ZorvEdit] picture size: ") + QString::fromUtf8(e.what()));
    }
    co_return ImageSize{};
}

} // namespace

// Nobody waits for the task, so pasteContent() has to log its own failures and check that the
// controller is still there.
void YsEditController::paste(PasteOptions options) { fireAndForget(pasteContent(options)); }

// An explicit text or Markdown mode returns within its own branch. Otherwise HTML is tried first,
// then plain text, and the picture only when the clipboard has neither.
QCoro::Task<> YsEditController::pasteContent(PasteOptions options) {
    if (!editable)
        co_return;
    const std::weak_ptr<int> alive = aliveToken();
    // The clipboard is read in full before the first co_await, so a copy made elsewhere during
    // parsing cannot mix into this paste.
    PastedClipboard clip = readPastedClipboard();
    if (options.pasteText) {
        insertContent({}, clip.text.value_or(QString()));
        co_return;
    }
    if (options.pasteMarkdown) {
        if (!assetsFileManager) {
            LogUtil::print(QStringLiteral("[ZorvEdit] no asset files for a Markdown paste"));
            co_return;
        }
        ElementList elements;
        try {
            elements = co_await parseMarkdown(*assetsFileManager, clip.text.value_or(QString()), QString(),
                                              MarkdownImageSources::webAndAssets);
        } catch (...) {
            LogUtil::print(QStringLiteral("[ZorvEdit] Markdown paste: ") + pasteErrorText(std::current_exception()));
            co_return;
        }
        // Every wait may outlast the controller. The catch blocks above use no member, and this
        // test must pass before this is used again.
        if (alive.expired())
            co_return;
        BlockList blocks;
        for (auto &element : elements)
            blocks.push_back(createZorvBlock(this, std::move(element)));
        insertContent(std::move(blocks));
        co_return;
    }
    // With pasteHtml, the clipboard's plain text is itself taken as HTML source, so copied markup
    // is parsed and not shown as written.
    const std::optional<QString> source = options.pasteHtml ? clip.text : clip.html;
    if (source) {
        CopyService &service = copyService ? *copyService : CopyService::instance();
        std::unique_ptr<EditProgress> progress;
        if (EditHost *h = host("progress dialog"))
            progress = h->showProgress();
        std::optional<ElementList> parsed;
        try {
            parsed = co_await parseHtmlBlock(service, assetsFileManager, *source);
        } catch (...) {
            LogUtil::print(QStringLiteral("[ZorvEdit] HTML paste: ") + pasteErrorText(std::current_exception()));
        }
        // The progress is closed before the checks, so it goes away after a failed parse too.
        progress.reset();
        if (alive.expired() || !parsed)
            co_return;
        BlockList blocks;
        for (auto &element : *parsed)
            blocks.push_back(createZorvBlock(this, std::move(element)));
        // Empty blocks are trimmed at both ends only; those between filled blocks stay as spacing.
        while (!blocks.empty() && blocks.front()->isEmpty())
            blocks.erase(blocks.begin());
        while (!blocks.empty() && blocks.back()->isEmpty())
            blocks.pop_back();
        // If trimming left no blocks, insertContent() falls back to the clipboard's plain text.
        insertContent(std::move(blocks), clip.text.value_or(QString()));
        requestFocus();
        co_return;
    }
    if (clip.text) {
        insertContent({}, *clip.text);
        co_return;
    }
    if (!clip.image || !assetsFileManager)
        co_return;
    std::unique_ptr<EditProgress> progress;
    if (EditHost *h = host("progress dialog"))
        progress = h->showProgress();
    ZorvAssetsFileManager *assets = assetsFileManager;
    std::optional<ZorvAssetsFile> asset;
    try {
        // The fixed name fits the data, which readPastedClipboard() encoded as PNG.
        asset = co_await assets->createFile(QStringLiteral("image.png"), *clip.image);
    } catch (...) {
        LogUtil::print(QStringLiteral("[ZorvEdit] picture paste: ") + pasteErrorText(std::current_exception()));
    }
    progress.reset();
    if (alive.expired() || !asset)
        co_return;
    // The size is measured on the bytes read back from the store. Without them, or without a
    // stored path, nothing is inserted.
    std::optional<QByteArray> bytes = co_await assets->readFile(asset->uuid);
    if (alive.expired() || !bytes || !asset->path || asset->path->isEmpty())
        co_return;
    const ImageSize size = co_await pastedImageSize(*bytes);
    if (alive.expired())
        co_return;
    auto element = std::make_unique<ZovImageElement>(asset->uuid, *asset->path, size.width, size.height);
    // insertContent() records the step, so the picture needs nothing more here.
    insertContent({createZorvBlock(this, std::move(element))});
}

// Takes its arguments by value since they must survive the waits. Bytes that are not a valid image
// are refused before anything is stored.
QCoro::Task<> YsEditController::pasteImage(QByteArray bytes, QString fileName) {
    if (!editable || !assetsFileManager || !isValidImage(bytes))
        co_return;
    const std::weak_ptr<int> alive = aliveToken();
    ZorvAssetsFileManager *assets = assetsFileManager;
    std::optional<ZorvAssetsFile> asset;
    try {
        asset = co_await assets->createFile(fileName, bytes);
    } catch (...) {
        LogUtil::print(QStringLiteral("[ZorvEdit] dropped picture: ") + pasteErrorText(std::current_exception()));
    }
    if (alive.expired() || !asset)
        co_return;
    const ImageSize size = co_await pastedImageSize(bytes);
    // Reading the size is a second wait, so the controller is checked again before the insertion.
    if (alive.expired())
        co_return;
    // A missing path does not stop a dropped picture: a default file name stands in, and the uuid
    // still names the stored asset.
    const QString file = asset->path && !asset->path->isEmpty() ? *asset->path : QStringLiteral("image.png");
    auto element = std::make_unique<ZovImageElement>(asset->uuid, file, size.width, size.height);
    insertContent({createZorvBlock(this, std::move(element))});
    record();
}

void YsEditController::onDragIn(QPointF position) {
    if (!editable)
        return;
    // The padding is taken off to get from view to content coordinates: with 20 left and 10 top,
    // the point (30, 50) becomes (10, 40).
    const CursorPosition p = getCursorPosition(position - QPointF(padding().left(), padding().top()));
    if (!p.block || !p.textPosition)
        return;
    toPosition(p, true);
}

QCoro::Task<> YsEditController::performDragIn(QList<QUrl> urls) {
    if (!editable)
        co_return;
    QStringList paths;
    // Only local files are taken; other dragged addresses are ignored, and a drop with none left
    // ends without a progress dialog.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        co_return;
    co_await insertDroppedFiles(paths);
}

// Handles the files one after another under a single progress, waiting for each insertion before
// reading the next, so they are inserted in the order dropped.
QCoro::Task<> YsEditController::insertDroppedFiles(QStringList paths) {
    const std::weak_ptr<int> alive = aliveToken();
    std::unique_ptr<EditProgress> progress;
    if (EditHost *h = host("progress dialog"))
        progress = h->showProgress();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders and paths that have vanished are skipped without ending the rest of the drop.
        if (!info.exists() || !info.isFile())
            continue;
        // The header is read first: a file that is no picture is never read whole.
        std::function<std::optional<QByteArray>()> read = [path]() -> std::optional<QByteArray> {
            // This runs on a worker and uses only its own copy of the path, so it does not depend
            // on the controller staying alive.
            QFile file(path);
            // peek() does not move the read position, so readAll() below still returns the file
            // from its first byte, header included.
            if (!file.open(QIODevice::ReadOnly) || !isValidImage(file.peek(32)))
                return std::nullopt;
            return file.readAll();
        };
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await zorv::onWorker(read);
        } catch (...) {
            LogUtil::print(QStringLiteral("[ZorvEdit] dropped file: ") + pasteErrorText(std::current_exception()));
        }
        if (alive.expired())
            co_return;
        // A file that could not be read or is no picture is passed over, and the loop goes on with
        // the next.
        if (!bytes)
            continue;
        // Stored under its own format's suffix.
        const QString name = QStringLiteral("image.") + imageSuffix(bytes->left(32)).value_or(QStringLiteral("png"));
        co_await pasteImage(*bytes, name);
        // pasteImage() waits too, and the next round uses this again, so the token is tested after
        // each picture.
        if (alive.expired())
            co_return;
    }
}

} // namespace zorv::editor

#include "zorv_ui/image_file_size.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv::ui {
namespace {
struct ImageSizeOutcome {
    std::optional<ImageSize> size;
    QString error;
};

ImageSizeOutcome imageSizeOfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("无法打开图片文件 %1: %2").arg(path, file.errorString())};
    if (std::optional<ImageSize> size = readImageHeaderSize(&file))
        return {size, QString()};
    // No header reader knows it: decode the whole file. The reader's allocation limit stays
    // in force, so a forged size cannot make it allocate without bound.
    if (!file.seek(0))
        return {std::nullopt, QStringLiteral("无法读取图片文件 %1: %2").arg(path, file.errorString())};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("无法读取图片文件 %1: %2").arg(path, file.errorString())};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull())
        return {std::nullopt, QStringLiteral("无法解码图片文件 %1: %2").arg(path, reader.errorString())};
    return {ImageSize{image.width(), image.height()}, QString()};
}
} // namespace

QByteArrayList imageHeaderFormats() {
    return {QByteArrayLiteral("gif"), QByteArrayLiteral("jpeg"), QByteArrayLiteral("webp"), QByteArrayLiteral("png"),
            QByteArrayLiteral("bmp")};
}

std::optional<ImageSize> readImageHeaderSize(QIODevice *device) {
    for (const QByteArray &format : imageHeaderFormats()) {
        if (!device->seek(0))
            return std::nullopt;
        QImageReader reader(device, format);
        reader.setAutoDetectImageFormat(false);
        if (!reader.canRead() || !reader.supportsOption(QImageIOHandler::Size))
            continue;
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty())
            return ImageSize{size.width(), size.height()};
    }
    return std::nullopt;
}

QCoro::Task<ImageSize> readImageFileSize(QString path) {
    auto work = [path] { return imageSizeOfFile(path); };
    auto future = QtConcurrent::run(work);
    const ImageSizeOutcome outcome = co_await future;
    if (!outcome.size)
        throw ImageSizeError(outcome.error.toStdString());
    co_return *outcome.size;
}

} // namespace zorv::ui

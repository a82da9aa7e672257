/*
 * Decides what texts an exported note shows for its blocks and turns a picture source into a
 * decoded image. The label functions gather candidate texts and let noteExportFirst pick the first
 * that is not blank. For a picture, pdfImageSource chooses the source and readExportPicture then
 * sorts it by isRemoteSource, isImageDataUri and localPathOf, in that order. Nothing here keeps
 * state between calls, and missing input ends in an empty string, an empty optional or a null
 * image rather than an exception.
 */
#include "features/note/ui/detail/pdf/note_export_rules.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "zorv_richtext/block_node.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <algorithm>

namespace zorv::note_export {

// The unit is fixed before rounding: 1536 divides once and gives "1.5 KB", while 1048575 also
// divides once, to 1023.999, and prints as "1024.0 KB". Plain bytes print from the integer,
// without a decimal.
QString formattedSize(qint64 bytes) {
    if (bytes < 1)
        return {};
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double size = double(bytes);
    int unit = 0;
    while (size >= 1024 && unit < 3) {
        size /= 1024;
        ++unit;
    }
    const QString number = unit == 0 ? QString::number(bytes) : QString::number(size, 'f', 1);
    return number + u' ' + QLatin1String(units[unit]);
}

std::optional<QString> fileNameOf(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // lastIndexOf gives -1 for a separator that is absent, so the larger index is the last
    // separator of either kind: "a\b/c.mp4" gives "c.mp4", and "clips/" gives none.
    const qsizetype cut = std::max(trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'));
    const QString name = cut < 0 ? trimmed : trimmed.mid(cut + 1).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

namespace {
QString noteExportFirst(std::initializer_list<std::optional<QString>> candidates) {
    for (const std::optional<QString> &c : candidates)
        if (c && !c->trimmed().isEmpty())
            return c->trimmed();
    return {};
}
} // namespace

QString videoTitle(const richtext::VideoBlockNode &block) {
    const QString title = noteExportFirst({block.title, block.description, fileNameOf(block.file),
                                           fileNameOf(block.playbackUrl), fileNameOf(block.assetId)});
    return title.isEmpty() ? QStringLiteral("视频内容") : title;
}

QString videoSubtitle(const richtext::VideoBlockNode &block) {
    // The asset id is shown whole here, whereas videoTitle cuts it down to its last part.
    return noteExportFirst({fileNameOf(block.file), fileNameOf(block.playbackUrl), block.assetId});
}

bool isRemoteSource(const QString &text) {
    // StrictMode refuses malformed text instead of repairing it into an address.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool isImageDataUri(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // 11 is the length of "data:image/"; a shorter text yields a shorter view and simply compares
    // unequal.
    return QStringView(text).mid(i, 11).compare(u"data:image/", Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> dataUriBytes(const QString &text) {
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // Looks at the part before the first comma alone, so the same letters inside the payload do
    // not count.
    if (!QStringView(text).left(comma).contains(u";base64", Qt::CaseInsensitive))
        return std::nullopt;
    const QByteArray payload = QStringView(text).mid(comma + 1).trimmed().toLatin1();
    // Without the abort option, invalid characters would be skipped and damaged data would pass as
    // a picture.
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString localPathOf(const QString &source) {
    const QUrl url(source, QUrl::TolerantMode);
    if (url.isValid() && url.scheme().compare(u"file", Qt::CaseInsensitive) == 0)
        return url.toLocalFile();
    return source;
}

bool isListItem(const richtext::TextBlockNode &block) {
    const richtext::BlockAttributes &a = block.attributes();
    return block.type() == richtext::BlockType::listItem || a.listType.has_value() || a.checked.has_value();
}

QString listMarker(const richtext::TextBlockNode &block, std::optional<int> orderedNumber) {
    const richtext::BlockAttributes &a = block.attributes();
    // A check state wins over the list type: a checked ordered item shows "[x]", not its number.
    if (a.checked)
        return *a.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
    if (a.listType && *a.listType == u"ordered")
        return QString::number(orderedNumber.value_or(1)) + u'.';
    return QStringLiteral("-");
}

double headingSize(std::optional<int> level) {
    static const double sizes[] = {24, 22, 20, 18, 16, 14};
    return sizes[std::clamp(level.value_or(1), 1, 6) - 1];
}

int clampedIndent(std::optional<int> indent) { return std::clamp(indent.value_or(0), 0, 8); }

QString pdfImageSource(const richtext::ImageBlockNode &block, const std::optional<QString> &resolved) {
    std::optional<QString> candidate;
    // Any other asset id is left out, because localPathOf would take it for a file path.
    if (isRemoteSource(block.assetId) || isImageDataUri(block.assetId))
        candidate = block.assetId;
    return noteExportFirst({resolved, block.file, candidate});
}

QString imageLabel(const richtext::ImageBlockNode &block) {
    return noteExportFirst({block.caption, block.altText, block.assetId, block.file});
}

QImage readExportPicture(const QString &source, const SpaceAssetFolders &folders, int maxSide, QString *failure) {
    auto fail = [failure](QString why) {
        if (failure)
            *failure = std::move(why);
        return QImage();
    };
    if (source.trimmed().isEmpty())
        return fail(QStringLiteral("没有图片来源"));
    if (isRemoteSource(source))
        return fail(QStringLiteral("不下载网络图片"));
    // The reader holds just a pointer to the buffer, so the buffer is declared first and destroyed
    // after it.
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
    if (isImageDataUri(source)) {
        const std::optional<QByteArray> payload = dataUriBytes(source);
        if (!payload || payload->isEmpty())
            return fail(QStringLiteral("图片数据无法解码"));
        bytes = *payload;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        const QString path = localPathOf(source.trimmed());
        if (!QFileInfo(path).isFile())
            return fail(QStringLiteral("图片文件不存在"));
        // Content comes from other devices: only the space's own asset files are read.
        const std::optional<QString> confined = folders.confine(path);
        if (!confined)
            return fail(QStringLiteral("图片不在本空间的资源文件夹内"));
        if (QFileInfo(*confined).size() == 0)
            return fail(QStringLiteral("图片文件为空"));
        reader.setFileName(*confined);
    }
    // The reader keeps to Qt's allocation limit: a picture that claims a huge size is refused.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling has to be set before read(). With maxSide 2000, a 4000 x 3000 picture is read as
    // 2000 x 1500; smaller ones are not enlarged, and a maxSide of 0 or less turns scaling off.
    if (size.isValid() && maxSide > 0 && std::max(size.width(), size.height()) > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    return image;
}

} // namespace zorv::note_export

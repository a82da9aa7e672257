#include "features/note/ui/export/note_markdown_export.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/ui/detail/pdf/note_export_rules.h"
#include "features/note/ui/export/note_export_file_name.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/table_model.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace zorv {

namespace {

// One picture of the document: the source the Markdown writer sees and the block the
// resolver is asked about (an inline picture as a block of its fields).
struct NoteMarkdownFound {
    QString key;
    std::shared_ptr<const richtext::ImageBlockNode> block;
};

// The text of the first key present and not null, as the writer reads an inline picture.
QString noteMarkdownDataText(const Json &data, std::initializer_list<const char *> keys) {
    if (!data.is_object())
        return {};
    for (const char *key : keys) {
        const auto it = data.find(key);
        if (it != data.end() && !it->is_null())
            return richtext::jsonValueText(*it);
    }
    return {};
}

void noteMarkdownFindInline(const richtext::InlineList &content, std::vector<NoteMarkdownFound> &found) {
    for (const richtext::InlinePtr &node : content) {
        const richtext::InlineEmbed *embed = node ? node->asEmbed() : nullptr;
        if (!embed || embed->embedType() != QLatin1String("image"))
            continue;
        const QString key = noteMarkdownDataText(embed->data(), {"assetId", "id"});
        if (key.isEmpty())
            continue;
        richtext::ImageBlockFields fields;
        fields.assetId = key;
        fields.file = noteMarkdownDataText(embed->data(), {"file"});
        fields.altText = noteMarkdownDataText(embed->data(), {"altText", "text"});
        found.push_back({key, richtext::ImageBlockNode::create(QStringLiteral("inline-picture"), std::move(fields))});
    }
}

void noteMarkdownFindBlock(const richtext::BlockPtr &block, std::vector<NoteMarkdownFound> &found) {
    if (!block)
        return;
    if (auto image = richtext::blockCast<richtext::ImageBlockNode>(block)) {
        const QString key = image->assetId.isEmpty() ? image->file : image->assetId;
        if (!key.isEmpty())
            found.push_back({key, image});
    } else if (const auto *text = block->as<richtext::TextBlockNode>()) {
        noteMarkdownFindInline(text->content(), found);
    } else if (const auto *callout = block->as<richtext::CalloutBlockNode>()) {
        noteMarkdownFindInline(callout->content(), found);
    } else if (const auto *table = block->as<richtext::TableBlockNode>()) {
        for (const richtext::TableRow &row : table->table().rows)
            for (const richtext::TableCellPtr &cell : row)
                if (cell)
                    for (const richtext::BlockPtr &inner : cell->blocks())
                        noteMarkdownFindBlock(inner, found);
    }
}

// "png" of "data:image/png;base64,...", "svg" of "image/svg+xml", "jpg" of "image/jpeg".
QString noteMarkdownDataUriSuffix(const QString &source) {
    const QString type = source.trimmed().section(u',', 0, 0).section(u';', 0, 0).section(u'/', 1).toLower();
    if (type == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    return type.section(u'+', 0, 0);
}

// The file name a picture would like: its block's file when that names a picture file,
// else the name of the file it is read from.
QString noteMarkdownPictureName(const richtext::ImageBlockNode &block, const QString &localPath) {
    const QString suffix = QFileInfo(localPath).suffix().toLower();
    const QString file = block.file.trimmed();
    if (!file.isEmpty() && !file.contains(u':') && !QFileInfo(file).suffix().isEmpty())
        return noteExportPictureName(file, suffix);
    return noteExportPictureName(QFileInfo(localPath).fileName(), suffix);
}

QByteArray noteMarkdownReadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void noteMarkdownWriteFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // Unbuffered: a short write shows at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error((file.errorString() + QStringLiteral(": ") + path).toStdString());
    if (file.write(bytes) != bytes.size()) {
        const int code = errno;
        throw std::runtime_error(code != 0 ? std::strerror(code) : file.errorString().toStdString());
    }
    if (!file.commit())
        throw std::runtime_error((file.errorString() + QStringLiteral(": ") + path).toStdString());
}

// A picture written beside the file: from a local file or from bytes.
struct NoteMarkdownPicture {
    QString key;       // the source the Markdown writer sees
    QString localPath; // bytes from this file...
    QByteArray bytes;  // ...or these
    QString name;      // the name it would like
};

// "name.png", "name-2.png", "name-3.png", ...
QString noteMarkdownNumbered(const QString &name, int n) {
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) + u'-' + QString::number(n) + name.mid(dot)
                   : name + u'-' + QString::number(n);
}

// A picture's place beside the file as a link's path: the marks a reader takes for the end of
// the path or for an escape ("#" a fragment, "?" a query, "%" an escape) are escaped, so that a
// browser, a Markdown reader and our import reach the file of that name.
QString noteMarkdownLinkPath(const QString &folderName, const QString &name) {
    auto escaped = [](const QString &segment) {
        QString out;
        out.reserve(segment.size());
        for (const QChar c : segment) {
            if (c == u'%' || c == u'#' || c == u'?')
                out += u'%' + QString::number(c.unicode(), 16).toUpper();
            else
                out += c;
        }
        return out;
    };
    return escaped(folderName) + u'/' + escaped(name);
}

} // namespace

QString NoteMarkdownExport::pictureFolderOf(const QString &path) {
    const QFileInfo info(path);
    const QString stem = info.suffix().compare(u"md", Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                                 : info.fileName();
    return info.dir().filePath(stem + QStringLiteral(".assets"));
}

NoteMarkdownExport::NoteMarkdownExport(std::shared_ptr<const richtext::RichTextDocument> document, QString title,
                                       ExportPdfImageResolver imageResolver, QString spaceId)
    : _imageResolver(std::move(imageResolver)), _spaceId(std::move(spaceId)) {
    if (!document)
        document = richtext::RichTextDocument::create();
    _blank = richtext::MarkdownCodec::encode(*document).trimmed().isEmpty();
    // The title heads the file, as the note shows it above its text (once: a note that
    // begins with the same heading keeps just that one).
    const QString heading = title.trimmed();
    std::vector<richtext::BlockPtr> blocks = document->blocks();
    const bool headed = !blocks.empty() && blocks.front() && blocks.front()->type() == richtext::BlockType::heading &&
                        blocks.front()->plainText().trimmed() == heading;
    if (!heading.isEmpty() && !headed) {
        richtext::BlockAttributes level;
        level.level = 1;
        blocks.insert(blocks.begin(),
                      richtext::TextBlockNode::create(QStringLiteral("note-title"), richtext::BlockType::heading,
                                                      richtext::InlineList{richtext::TextRun::create(heading)}, level));
    }
    _document = richtext::RichTextDocument::create(document->version(), richtext::BlockVector(std::move(blocks)));
}

QCoro::Task<int> NoteMarkdownExport::write(QString path) const {
    std::shared_ptr<const richtext::RichTextDocument> document = _document;
    std::vector<NoteMarkdownFound> found;
    for (const richtext::BlockPtr &block : document->blocks())
        noteMarkdownFindBlock(block, found);
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(_spaceId);
    std::vector<NoteMarkdownPicture> pictures;
    std::map<QString, QString> addresses; // sources written as another address (web pictures)
    QSet<QString> seen;
    for (const NoteMarkdownFound &picture : found) {
        if (seen.contains(picture.key))
            continue;
        seen.insert(picture.key);
        std::optional<QString> answer;
        if (_imageResolver) {
            ExportPdfImageResolver resolver = _imageResolver;
            answer = co_await resolver(picture.block);
        }
        const QString source = note_export::pdfImageSource(*picture.block, answer);
        if (source.isEmpty())
            continue;
        if (note_export::isRemoteSource(source)) {
            if (source != picture.key)
                addresses[picture.key] = source;
            continue;
        }
        NoteMarkdownPicture written;
        written.key = picture.key;
        if (note_export::isImageDataUri(source)) {
            const std::optional<QByteArray> bytes = note_export::dataUriBytes(source);
            if (!bytes || bytes->isEmpty())
                continue;
            written.bytes = *bytes;
            written.name = noteExportPictureName(QStringLiteral("image"), noteMarkdownDataUriSuffix(source));
        } else {
            // Paths in notes come from other devices: only the space's own files are read.
            const std::optional<QString> local = folders.confine(note_export::localPathOf(source));
            if (!local)
                continue;
            written.localPath = *local;
            written.name = noteMarkdownPictureName(*picture.block, *local);
        }
        pictures.push_back(std::move(written));
    }

    struct Outcome {
        int pictures = 0;
        std::exception_ptr error;
    };
    std::function<Outcome()> work = [path, document, pictures, addresses]() -> Outcome {
        Outcome outcome;
        try {
            const QString folder = pictureFolderOf(path);
            const QString folderName = QFileInfo(folder).fileName();
            std::map<QString, QString> written = addresses;
            QSet<QString> taken; // names given in this export, compared as a case-blind file system would
            bool made = false;
            for (const NoteMarkdownPicture &picture : pictures) {
                const QByteArray bytes = picture.localPath.isEmpty() ? picture.bytes : noteMarkdownReadFile(picture.localPath);
                if (bytes.isEmpty())
                    continue; // gone meanwhile: the Markdown keeps the picture's own source
                if (!made && !QDir().mkpath(folder))
                    throw std::runtime_error(("无法创建文件夹: " + folder).toStdString());
                made = true;
                for (int n = 1;; ++n) {
                    const QString name = noteMarkdownNumbered(picture.name, n);
                    if (taken.contains(name.toLower()))
                        continue;
                    const QString target = QDir(folder).filePath(name);
                    const QFileInfo existing(target);
                    if (existing.exists() || existing.isSymLink()) {
                        // Another file of that name stays as it is; the same bytes are used again.
                        if (!existing.isSymLink() && existing.isFile() && existing.size() == bytes.size() &&
                            noteMarkdownReadFile(target) == bytes) {
                            taken.insert(name.toLower());
                            written[picture.key] = noteMarkdownLinkPath(folderName, name);
                            ++outcome.pictures;
                            break;
                        }
                        continue;
                    }
                    noteMarkdownWriteFile(target, bytes);
                    taken.insert(name.toLower());
                    written[picture.key] = noteMarkdownLinkPath(folderName, name);
                    ++outcome.pictures;
                    break;
                }
            }
            richtext::MarkdownWriteOptions options;
            options.pictureSource = [&written](const QString &source) {
                const auto it = written.find(source);
                return it == written.end() ? source : it->second;
            };
            noteMarkdownWriteFile(path, richtext::MarkdownCodec::encode(*document, options).toUtf8());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    QFuture<Outcome> running = QtConcurrent::run(work);
    const Outcome outcome = co_await running;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.pictures;
}

} // namespace zorv

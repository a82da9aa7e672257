#include "parts/import/markdown/markdown_import_content.h"

#include "parts/import/widgets/import_kit.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/markdown/markdown_pieces.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <functional>
#include <optional>
#include <string>

namespace zorv {

namespace {

QList<MarkdownWalkEntry> markdownWalkLevel(const QString &folder) {
    QList<MarkdownWalkEntry> out;
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        MarkdownWalkEntry e;
        e.path = info.filePath();
        e.name = info.fileName();
        if (info.isDir()) {
            if (info.isSymLink())
                continue;
            e.isFolder = true;
            e.size = info.size();
            e.children = markdownWalkLevel(e.path);
        } else if (info.isFile()) {
            e.size = info.size();
        } else {
            continue;
        }
        out.append(std::move(e));
    }
    return out;
}

void markdownWalkFlatten(const QList<MarkdownWalkEntry> &entries, QStringList &out) {
    for (const MarkdownWalkEntry &e : entries) {
        if (e.isFolder)
            markdownWalkFlatten(e.children, out);
        else
            out.append(e.path);
    }
}

// A file's elements piece by piece and their stored form: the block-editor JSON of each
// block after a round through a document, as the editor stores it. The JSON array grows in
// place, batch by batch, so no second copy of the whole is ever made. Used by one thread at
// a time.
class MarkdownImportConversion {
public:
    explicit MarkdownImportConversion(const QString &text)
        : _pieces(text, editor::MarkdownImageSources::userFile) {
        // The JSON of a long text runs to a few times its length: room for it is taken at once
        // (only what is written takes memory), so it never grows by copies whose freed memory
        // the worker's allocator would keep for itself.
        constexpr qsizetype kReservedFromLength = 256 * 1024;
        if (text.size() >= kReservedFromLength)
            _json.reserve(8 * text.size());
    }

    bool atEnd() const { return _pieces.atEnd(); }
    editor::ElementList next() { return _pieces.next(); }

    // Appends the stored form of the elements and lets go of them.
    void store(editor::ElementList &elements) {
        constexpr std::size_t kBlocksPerDocument = 256;
        std::string utf8;
        for (std::size_t from = 0; from < elements.size(); from += kBlocksPerDocument) {
            editor::ElementList blocks;
            const std::size_t to = std::min(elements.size(), from + kBlocksPerDocument);
            for (std::size_t i = from; i < to; ++i)
                blocks.push_back(std::move(elements[i]));
            const editor::ElementList stored = editor::yDocToZovElements(*editor::elementsToYDoc(blocks));
            blocks.clear();
            utf8.clear();
            for (const auto &element : stored) {
                if (!element)
                    continue;
                utf8 += _json.isEmpty() && utf8.empty() ? '[' : ',';
                element->appendJson(utf8);
            }
            // Whole characters only: each batch reads as it would within the whole text.
            _json += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        }
        elements.clear();
    }

    // The JSON array of every stored element.
    QString json() {
        _json += _json.isEmpty() ? QStringLiteral("[]") : QStringLiteral("]");
        _json.squeeze(); // gives back the room not written, without a copy
        return std::move(_json);
    }

private:
    editor::MarkdownPieces _pieces;
    QString _json;
};

// Up to six non-empty texts of text elements, one per line, gathered across the pieces.
void markdownImportPreview(const editor::ElementList &elements, QStringList &preview) {
    for (const auto &element : elements) {
        if (preview.size() >= 6)
            return;
        if (const auto *text = dynamic_cast<const editor::ZovTextElement *>(element.get())) {
            const QString t = text->getText();
            if (!t.isEmpty())
                preview.append(t);
        }
    }
}

} // namespace

QCoro::Task<QString> readMarkdownImportFile(QString path) {
    struct Read {
        bool opened = false;
        bool valid = false;
        QString text;
    };
    auto read = [path] {
        Read r;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return r;
        r.opened = true;
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        r.text = decoder.decode(bytes);
        r.valid = !decoder.hasError();
        return r;
    };
    QFuture<Read> running = QtConcurrent::run(read);
    const Read r = co_await running;
    if (!r.opened)
        throw ImportScreenError(QStringLiteral("无法读取文件: ") + path);
    if (!r.valid)
        throw ImportScreenError(QStringLiteral("文件不是有效的 UTF-8 文本: ") + QFileInfo(path).fileName());
    co_return r.text;
}

QCoro::Task<MarkdownImportContent> convertMarkdownImportFile(editor::ZorvAssetsFileManager &assets, QString path) {
    MarkdownImportContent content;
    content.text = co_await readMarkdownImportFile(path);
    const QString folder = QFileInfo(path).absolutePath();
    // A worker parses the text a piece at a time and makes the stored form of each piece once
    // its pictures are stored (from here, through the space's assets), so that only one
    // piece's elements and document are held at a time and the window never waits on them.
    auto conversion = std::make_shared<std::optional<MarkdownImportConversion>>();
    const QString text = content.text;
    std::function<editor::ElementList()> start = [conversion, text] {
        conversion->emplace(text);
        return (*conversion)->next();
    };
    editor::ElementList piece = co_await onWorker(std::move(start));
    QStringList preview;
    for (;;) {
        co_await editor::readImageFile(assets, folder, piece, editor::MarkdownImageSources::userFile);
        markdownImportPreview(piece, preview);
        auto parsed = std::make_shared<editor::ElementList>(std::move(piece));
        std::function<std::optional<editor::ElementList>()> store = [conversion, parsed]()
            -> std::optional<editor::ElementList> {
            (*conversion)->store(*parsed);
            if ((*conversion)->atEnd())
                return std::nullopt;
            return (*conversion)->next();
        };
        parsed.reset();
        std::optional<editor::ElementList> following = co_await onWorker(std::move(store));
        if (!following)
            break;
        piece = std::move(*following);
    }
    std::function<QString()> finish = [conversion] {
        QString json = (*conversion)->json();
        conversion->reset();
#if defined(__GLIBC__)
        // The pieces' memory (the text's UTF-8 copy among it) goes back to the system before
        // the note is written.
        malloc_trim(0);
#endif
        return json;
    };
    content.json = co_await onWorker(std::move(finish));
    content.preview = preview.join(u'\n');
    co_return content;
}

QString markdownImportTitle(const QString &fileName) {
    if (fileName.endsWith(QStringLiteral(".md")))
        return fileName.chopped(3);
    return fileName;
}

bool isMarkdownImportPath(const QString &path) { return path.toLower().endsWith(QStringLiteral(".md")); }

QStringList markdownImportSummary(int succeeded, int failed) {
    const QString rule(40, u'=');
    return {rule, QStringLiteral("导入完成！成功: %1, 失败: %2").arg(succeeded).arg(failed), rule};
}

QString markdownImportStoppedText(StorageFailureKind kind, int imported, int rest) {
    return QStringLiteral("导入中止: %1。已导入 %2 个文件，其余 %3 个未导入。请先%4，再导入未导入的文件。")
        .arg(storageFailureReason(kind))
        .arg(imported)
        .arg(rest)
        .arg(storageFailureAdvice(kind));
}

QCoro::Task<QStringList> listMarkdownImportFiles(QString folder) {
    auto walk = [folder] {
        QStringList out;
        if (QFileInfo(folder).isDir())
            markdownWalkFlatten(markdownWalkLevel(folder), out);
        return out;
    };
    QFuture<QStringList> running = QtConcurrent::run(walk);
    co_return co_await running;
}

QCoro::Task<QList<MarkdownWalkEntry>> walkMarkdownImportFolder(QString folder) {
    auto walk = [folder] {
        if (!QFileInfo(folder).isDir())
            return QList<MarkdownWalkEntry>();
        return markdownWalkLevel(folder);
    };
    QFuture<QList<MarkdownWalkEntry>> running = QtConcurrent::run(walk);
    co_return co_await running;
}

} // namespace zorv

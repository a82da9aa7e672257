#include "parts/import/markdown/markdown_import_content.h"

#include "parts/import/widgets/import_kit.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_richtext/codec/markdown_tree.h"
#include "zorv_richtext/codec/markdown_tree_pieces.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <exception>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// The rounds of a file's blocks through their documents run beside the parse, a few at a
// time: each batch has a document of its own and shares nothing with the others.
QThreadPool &markdownImportRoundPool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 6));
        pool.setExpiryTimeout(2000);
        return true;
    }();
    (void)sized;
    return pool;
}

// The elements of one piece, whether a block is open at its cut; or what their making threw.
struct MarkdownImportPiece {
    editor::ElementList elements;
    bool open = false;
    std::exception_ptr failure;
};

// The stored form of one batch of blocks, each element's JSON after a comma; or what it threw.
struct MarkdownImportBatch {
    std::string utf8;
    std::exception_ptr failure;
};

MarkdownImportBatch markdownImportBatchJson(const editor::ElementList &blocks) {
    MarkdownImportBatch out;
    try {
        const editor::ElementList stored = editor::yDocToZovElements(*editor::elementsToYDoc(blocks));
        for (const auto &element : stored) {
            if (!element)
                continue;
            out.utf8 += ',';
            element->appendJson(out.utf8);
        }
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

// A file's elements piece by piece and their stored form: the block-editor JSON of each
// block after a round through a document, as the editor stores it. The pieces are parsed
// several at a time (a piece found open at its cut, and those after it, are read again one by
// one); their elements, and the rounds, are made a few at a time beside it. The JSON array grows in place, batch by
// batch and in the order of the blocks, so no second copy of the whole is ever made. Used by
// one thread at a time.
class MarkdownImportConversion {
public:
    explicit MarkdownImportConversion(const QString &text) : _trees(text.toUtf8()) {
        // The JSON of a long text runs to a few times its length: room for it is taken at once
        // (only what is written takes memory), so it never grows by copies whose freed memory
        // the worker's allocator would keep for itself.
        constexpr qsizetype kReservedFromLength = 256 * 1024;
        if (text.size() >= kReservedFromLength)
            _json.reserve(8 * text.size());
    }
    ~MarkdownImportConversion() {
        // A batch still running owns its blocks: it only has to end.
        for (QFuture<MarkdownImportBatch> &running : _running)
            running.waitForFinished();
    }
    MarkdownImportConversion(const MarkdownImportConversion &) = delete;
    MarkdownImportConversion &operator=(const MarkdownImportConversion &) = delete;

    bool atEnd() const { return _trees.atEnd() && _parsed.empty(); }

    // The elements of the next piece (none once at the end), as editor::MarkdownPieces gives them.
    editor::ElementList next() {
        if (_parsed.empty() && !_trees.atEnd())
            parseAhead();
        if (_parsed.empty())
            return {};
        editor::ElementList elements = std::move(_parsed.front());
        _parsed.pop_front();
        return elements;
    }

    // Starts the stored form of the elements (taking them) beside what this thread does next.
    void store(editor::ElementList &elements) {
        constexpr std::size_t kBlocksPerDocument = 256;
        for (std::size_t from = 0; from < elements.size(); from += kBlocksPerDocument) {
            auto blocks = std::make_shared<editor::ElementList>();
            const std::size_t to = std::min(elements.size(), from + kBlocksPerDocument);
            blocks->reserve(to - from);
            for (std::size_t i = from; i < to; ++i)
                blocks->push_back(std::move(elements[i]));
            // Only a few batches wait or run at a time, so that a fast parse does not hold
            // the whole file's elements.
            while (_running.size() >= kMostRunning)
                takeFirstBatch();
            _running.push_back(QtConcurrent::run(&markdownImportRoundPool(), [blocks]() mutable {
                MarkdownImportBatch out = markdownImportBatchJson(*blocks);
                blocks.reset();
                return out;
            }));
        }
        elements.clear();
    }

    // The JSON array of every stored element; throws what a batch's round threw.
    QString json() {
        while (!_running.empty())
            takeFirstBatch();
        _json += _json.isEmpty() ? QStringLiteral("[]") : QStringLiteral("]");
        _json.squeeze(); // gives back the room not written, without a copy
        return std::move(_json);
    }

private:
    static constexpr std::size_t kMostRunning = 16;
    static constexpr int kParsedAtOnce = 8;

    // Parses the next pieces at once, each with its elements, and keeps those read, in order.
    void parseAhead() {
        using Span = richtext::MarkdownTreePieces::Span;
        const std::vector<Span> spans = _trees.spansAhead(kParsedAtOnce);
        std::vector<QFuture<MarkdownImportPiece>> parses;
        parses.reserve(spans.size());
        for (const Span &span : spans) {
            // The tree is made and let go of on one thread, with the piece's elements.
            parses.push_back(QtConcurrent::run(&markdownImportRoundPool(), [text = _trees.textOf(span), last = span.last]() {
                MarkdownImportPiece out;
                try {
                    const richtext::MarkdownTree tree = richtext::parseMarkdownTreeUtf8(text, last ? nullptr : &out.open);
                    if (!out.open)
                        out.elements = editor::getElements(tree, editor::MarkdownImageSources::userFile);
                } catch (...) {
                    out.failure = std::current_exception();
                }
                return out;
            }));
        }
        bool readAgain = false;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (readAgain) {
                parses[i].waitForFinished(); // a guess that no longer holds
                continue;
            }
            MarkdownImportPiece parsed = parses[i].takeResult();
            if (parsed.failure)
                std::rethrow_exception(parsed.failure);
            if (parsed.open) {
                readAgain = true;
                continue;
            }
            _trees.skip(spans[i]);
            _parsed.push_back(std::move(parsed.elements));
        }
        if (readAgain) // the piece open at its cut, read further as one reader does
            _parsed.push_back(editor::getElements(_trees.next(), editor::MarkdownImageSources::userFile));
    }

    void takeFirstBatch() {
        QFuture<MarkdownImportBatch> first = std::move(_running.front());
        _running.pop_front();
        MarkdownImportBatch batch = first.takeResult();
        if (batch.failure)
            std::rethrow_exception(batch.failure);
        if (batch.utf8.empty())
            return;
        if (_json.isEmpty())
            batch.utf8.front() = '[';
        // Whole characters only: each batch reads as it would within the whole text.
        _json += QString::fromUtf8(batch.utf8.data(), qsizetype(batch.utf8.size()));
    }

    richtext::MarkdownTreePieces _trees;
    std::deque<editor::ElementList> _parsed;
    QString _json;
    std::deque<QFuture<MarkdownImportBatch>> _running;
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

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
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <condition_variable>
#include <deque>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// Threads of their own, each running its jobs in the order given. A piece's elements are
// made, taken through their documents and let go of on one lane: memory freed by a thread
// other than the one that took it waits on that thread's allocator lock, which held the
// rounds back while the parses ran.
class MarkdownImportLanes {
public:
    explicit MarkdownImportLanes(int count) {
        for (int i = 0; i < count; ++i)
            _lanes.push_back(std::make_unique<Lane>());
        for (const std::unique_ptr<Lane> &lane : _lanes)
            lane->thread = std::thread([held = lane.get()] { held->work(); });
    }
    // Jobs not started are let go of on their lanes; one running ends first.
    ~MarkdownImportLanes() {
        for (const std::unique_ptr<Lane> &lane : _lanes)
            lane->stop();
        for (const std::unique_ptr<Lane> &lane : _lanes)
            lane->thread.join();
    }
    MarkdownImportLanes(const MarkdownImportLanes &) = delete;
    MarkdownImportLanes &operator=(const MarkdownImportLanes &) = delete;

    int count() const { return int(_lanes.size()); }

    // Runs `job` on `lane` after the jobs given to it before; what it throws, the future throws.
    template <class R>
    std::future<R> run(int lane, std::function<R()> job) {
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> out = task->get_future();
        post(lane, [task = std::move(task)] { (*task)(); });
        return out;
    }
    void post(int lane, std::function<void()> job) { _lanes[std::size_t(lane)]->post(std::move(job)); }

private:
    struct Lane {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        std::thread thread;

        void post(std::function<void()> job) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                jobs.push_back(std::move(job));
            }
            wake.notify_one();
        }
        void stop() {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            wake.notify_one();
        }
        void work() {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                    if (stopping) {
                        std::deque<std::function<void()>> dropped = std::move(jobs);
                        lock.unlock();
                        return; // `dropped`, and what its jobs hold, go here
                    }
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                job();
                job = nullptr; // what the job held goes on this lane
            }
        }
    };
    std::vector<std::unique_ptr<Lane>> _lanes;
};

// The elements of one piece, or whether a block is open at its cut (then none are made).
struct MarkdownImportPiece {
    editor::ElementList elements;
    bool open = false;
};

// The stored form of a piece's blocks, each element's JSON after a comma: 256 blocks at a
// time through a document of their own. The blocks are let go of here.
QString markdownImportRoundJson(editor::ElementList &elements) {
    constexpr std::size_t kBlocksPerDocument = 256;
    std::string utf8;
    for (std::size_t from = 0; from < elements.size(); from += kBlocksPerDocument) {
        editor::ElementList blocks;
        const std::size_t to = std::min(elements.size(), from + kBlocksPerDocument);
        blocks.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
            blocks.push_back(std::move(elements[i]));
        const editor::ElementList stored = editor::yDocToZovElements(*editor::elementsToYDoc(blocks));
        blocks.clear();
        for (const auto &element : stored) {
            if (!element)
                continue;
            utf8 += ',';
            element->appendJson(utf8);
        }
    }
    elements.clear();
    // Whole elements, so whole characters: the piece reads as it would within the whole text.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A file's elements piece by piece and their stored form: the block-editor JSON of each
// block after a round through a document, as the editor stores it. Pieces are parsed ahead
// on the lanes, each on the lane that later takes its blocks through their documents (a
// piece found open at its cut is read again further on, as a single reader reads it, and
// the guesses after it are dropped). The JSON array grows in place, piece by piece in the
// order of the blocks, so no second copy of the whole is ever made. Used by one thread at a
// time.
class MarkdownImportConversion {
public:
    explicit MarkdownImportConversion(const QString &text)
        : _trees(text.toUtf8()), _lanes(laneCount(_trees)), _mostWaiting(std::size_t(2 * _lanes.count())) {
        // The JSON of a long text runs to a few times its length: room for it is taken at once
        // (only what is written takes memory), so it never grows by copies whose freed memory
        // the worker's allocator would keep for itself.
        constexpr qsizetype kReservedFromLength = 256 * 1024;
        if (text.size() >= kReservedFromLength)
            _json.reserve(8 * text.size());
    }
    MarkdownImportConversion(const MarkdownImportConversion &) = delete;
    MarkdownImportConversion &operator=(const MarkdownImportConversion &) = delete;

    bool atEnd() const { return _trees.atEnd(); }

    // The elements of the next piece (none once at the end), as editor::MarkdownPieces gives them.
    editor::ElementList next() {
        if (_trees.atEnd())
            return {};
        parseAhead();
        Parse front = std::move(_parses.front());
        _parses.pop_front();
        MarkdownImportPiece parsed = front.piece.get();
        if (!parsed.open) {
            _trees.skip(front.span);
            _lane = front.lane;
            return std::move(parsed.elements);
        }
        dropGuesses();
        // The piece open at its cut, read further as one reader does, on a lane.
        _lane = takeLane();
        std::function<editor::ElementList()> read = [this] {
            return editor::getElements(_trees.next(), editor::MarkdownImageSources::userFile);
        };
        return _lanes.run(_lane, std::move(read)).get();
    }

    // Starts the stored form of the elements of the piece next() gave last (taking them) on
    // the lane that made them.
    void store(editor::ElementList &elements) {
        auto blocks = std::make_shared<editor::ElementList>(std::move(elements));
        elements.clear();
        // Only a few pieces wait or run at a time, so that a fast parse does not hold the
        // whole file's elements.
        while (_rounds.size() >= _mostWaiting)
            takeFirstRound();
        std::function<QString()> round = [blocks = std::move(blocks)]() mutable {
            QString out = markdownImportRoundJson(*blocks);
            blocks.reset();
            return out;
        };
        _rounds.push_back({_lane, _lanes.run(_lane, std::move(round))});
    }

    // The JSON array of every stored element; throws what a piece's round threw.
    QString json() {
        while (!_rounds.empty())
            takeFirstRound();
        _json += _json.isEmpty() ? QStringLiteral("[]") : QStringLiteral("]");
        _json.squeeze(); // gives back the room not written, without a copy
        return std::move(_json);
    }

private:
    struct Parse {
        richtext::MarkdownTreePieces::Span span;
        int lane = 0;
        std::future<MarkdownImportPiece> piece;
    };
    struct Round {
        int lane = 0;
        std::future<QString> json;
    };

    // One lane for a short text, up to six for a long one, one core left to the rest.
    static int laneCount(const richtext::MarkdownTreePieces &trees) {
        const qsizetype pieces = trees.whole() ? 1 : 1 + trees.size() / richtext::MarkdownTreePieces::kPieceBytes;
        return int(std::clamp<qsizetype>(std::min<qsizetype>(pieces, QThread::idealThreadCount() - 1), 1, 6));
    }

    int takeLane() {
        const int lane = _nextLane;
        _nextLane = (_nextLane + 1) % _lanes.count();
        return lane;
    }

    // Keeps the parses of the next pieces running, as many as pieces may wait.
    void parseAhead() {
        using Span = richtext::MarkdownTreePieces::Span;
        if (_parses.empty()) {
            const std::vector<Span> first = _trees.spansAhead(1);
            if (first.empty())
                return;
            startParse(first.front());
        }
        while (_parses.size() < _mostWaiting && !_parses.back().span.last)
            startParse(_trees.spanAfter(_parses.back().span));
    }

    void startParse(const richtext::MarkdownTreePieces::Span &span) {
        std::function<MarkdownImportPiece()> parse = [text = _trees.textOf(span), last = span.last] {
            MarkdownImportPiece out;
            const richtext::MarkdownTree tree = richtext::parseMarkdownTreeUtf8(text, last ? nullptr : &out.open);
            if (!out.open)
                out.elements = editor::getElements(tree, editor::MarkdownImageSources::userFile);
            return out;
        };
        const int lane = takeLane();
        _parses.push_back({span, lane, _lanes.run(lane, std::move(parse))});
    }

    // The pieces parsed after one found open were cut where a single reader does not cut:
    // their elements go on their lanes.
    void dropGuesses() {
        for (Parse &guess : _parses) {
            auto held = std::make_shared<MarkdownImportPiece>();
            try {
                *held = guess.piece.get();
            } catch (...) {
                // a guess that no longer holds: what it threw does not count either
            }
            _lanes.post(guess.lane, [held = std::move(held)] {});
        }
        _parses.clear();
    }

    void takeFirstRound() {
        Round first = std::move(_rounds.front());
        _rounds.pop_front();
        QString json = first.json.get();
        if (!json.isEmpty()) {
            if (_json.isEmpty()) {
                _json += u'[';
                _json += QStringView(json).sliced(1);
            } else {
                _json += json;
            }
        }
        _lanes.post(first.lane, [json = std::move(json)] {});
    }

    richtext::MarkdownTreePieces _trees;
    QString _json;
    int _nextLane = 0;
    int _lane = 0; // the lane of the piece next() gave last
    std::deque<Parse> _parses;
    std::deque<Round> _rounds;
    // Declared last, so ended first: no job runs once the rest goes.
    MarkdownImportLanes _lanes;
    std::size_t _mostWaiting; // pieces parsed ahead, and pieces whose rounds run, at most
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

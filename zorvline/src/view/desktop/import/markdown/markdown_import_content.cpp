/*
 * Finds, reads and converts Markdown files for import, with the blocking work on worker threads
 * and the results awaited by coroutines. Conversion builds on the reader: the text is checked as
 * UTF-8, parsed into elements, then turned into JSON and a short preview. Folder listing comes in
 * two shapes, a flat path list and a nested tree, both made by the same recursive walk. Read
 * failures leave as ImportScreenError with the text to show.
 */
#include "view/desktop/import/markdown/markdown_import_content.h"

#include "view/desktop/import/widgets/import_kit.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace zorv {

namespace {

// Walks depth first, so each folder entry already holds its whole subtree when it is appended.
// Linked folders are skipped, which keeps a link that points back to a parent from recursing
// without end; links to files are kept. Entries come in no fixed order, and a caller that needs
// one must sort.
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
            // Neither folder nor file, for example a dangling link or a socket.
            continue;
        }
        out.append(std::move(e));
    }
    return out;
}

// Folders add no path of their own, so an empty one leaves no trace: a folder "a" with x.md and
// b/y.md yields just those two file paths. Nothing is filtered by extension here.
void markdownWalkFlatten(const QList<MarkdownWalkEntry> &entries, QStringList &out) {
    for (const MarkdownWalkEntry &e : entries) {
        if (e.isFolder)
            markdownWalkFlatten(e.children, out);
        else
            out.append(e.path);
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
        // Stateless makes a multi-byte character cut off at the end of the file count as an error
        // instead of being held back for a next chunk.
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
    // Parsed on a worker; the pictures are stored from here, through the space's assets.
    auto elements = std::make_shared<editor::ElementList>(
        co_await editor::parseMarkdown(assets, content.text, folder, editor::MarkdownImageSources::userFile));
    // The stored form of a large file takes seconds to make: a worker makes it, and drops the
    // parsed elements and the document as soon as each has served.
    struct Converted {
        QString json;
        QString preview;
    };
    std::function<Converted()> convert = [elements] {
        Converted out;
        QStringList preview;
        for (const auto &element : *elements) {
            // Stops after six non-empty texts; pictures and blank paragraphs do not count. A
            // heading, a blank line and a paragraph give a two-line preview.
            if (preview.size() >= 6)
                break;
            if (const auto *text = dynamic_cast<const editor::ZovTextElement *>(element.get())) {
                const QString t = text->getText();
                if (!t.isEmpty())
                    preview.append(t);
            }
        }
        out.preview = preview.join(u'\n');
        std::shared_ptr<crdt::YDoc> doc = editor::elementsToYDoc(*elements);
        // The preview and the document must both be made before this, as they read the elements.
        elements->clear();
        editor::ElementList stored = editor::yDocToZovElements(*doc);
        doc.reset();
        std::string json = editor::elementsToJson(stored);
        stored.clear();
        out.json = QString::fromStdString(json);
        return out;
    };
    Converted converted = co_await onWorker(std::move(convert));
    content.json = std::move(converted.json);
    content.preview = std::move(converted.preview);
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

QCoro::Task<QStringList> listMarkdownImportFiles(QString folder) {
    // A path that is not a folder gives an empty list, not an error.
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

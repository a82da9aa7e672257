/*
 * Keeps the last copied elements in memory and in a cache file, and puts them on the clipboard as
 * HTML and plain text. One copy id is written both to the cache and to the HTML body, which ties
 * the two together. Saving sets the memory state first and then writes the file on a worker, while
 * reading loads the file and then replaces the memory state. Both hold the same lock during file
 * access, so within one service a read cannot meet a half-finished save. Pasting code gets fresh
 * copies through cloneCopyElements.
 */
#include "zorv_editor/copy_service.h"

#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/file_utils.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>
#include <stdexcept>

namespace zorv::editor {
namespace {

// Writing, reading and cacheFilePath all build the path from this name, so they have to keep
// sharing it.
const char *const kCopyCacheFile = "copyCache";

// A missing file is a normal result, told by exists, while a damaged one is reported by an
// exception.
struct LoadedCache {
    bool exists = false;
    std::optional<QString> copyId;
    std::optional<ElementList> elements; // none: "copyContent" absent
};

// Reads and decodes a cache file; throws on anything that is not a cache.
LoadedCache loadCacheFile(const QString &path) {
    LoadedCache loaded;
    QFile file(path);
    if (!file.exists())
        return loaded;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (QStringLiteral("cannot read the copy cache: ") + file.errorString() + QStringLiteral(", path = ") + path)
                .toStdString());
    loaded.exists = true;
    const QByteArray text = file.readAll();
    const Json cache = decodeElementJson(std::string_view(text.constData(), std::size_t(text.size())));
    if (!cache.is_object())
        throw std::runtime_error("the copy cache is not a JSON object");
    // A missing or null copyId both mean that there is no id; another type is an error.
    if (cache.contains("copyId") && !cache["copyId"].is_null()) {
        if (!cache["copyId"].is_string())
            throw std::runtime_error("the copy cache's copyId is not a text");
        loaded.copyId = QString::fromStdString(cache["copyId"].get<std::string>());
    }
    if (cache.contains("copyContent")) {
        if (!cache["copyContent"].is_string())
            throw std::runtime_error("the copy cache's copyContent is not a text");
        // copyContent is a string that itself holds JSON, so it takes a second decoding to reach
        // the element array.
        const std::string content = cache["copyContent"].get<std::string>();
        const Json list = decodeElementJson(content);
        if (!list.is_array())
            throw std::runtime_error("the copy cache's content is not a JSON array");
        ElementList elements;
        elements.reserve(list.size());
        for (const Json &item : list) {
            if (!item.is_object())
                throw std::runtime_error("the copy cache's content holds a value that is no element");
            elements.push_back(ZovElement::parseJson(item));
        }
        loaded.elements = std::move(elements);
    }
    return loaded;
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failed write leaves
// the previous cache as it was. The || chain reaches commit only after every byte was accepted.
void writeCacheFile(const QString &folder, const QByteArray &content) {
    if (!QDir().mkpath(folder))
        throw std::runtime_error((QStringLiteral("cannot create the folder: ") + folder).toStdString());
    QSaveFile file(folder + u'/' + QLatin1String(kCopyCacheFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error(
            (QStringLiteral("cannot write the copy cache: ") + file.errorString() + QStringLiteral(", path = ") +
             file.fileName())
                .toStdString());
}

} // namespace

CopyService &CopyService::instance() {
    static CopyService service;
    return service;
}

CopyService::CopyService(QString folder) : _folder(std::move(folder)) {}

void CopyService::setFolder(QString folder) { _folder = std::move(folder); }

// Falls back from the set folder to the documents folder and then to the home folder. It is worked
// out at each call, so setFolder affects the next save.
QString CopyService::folder() const {
    if (!_folder.isEmpty())
        return _folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString CopyService::cacheFilePath() const { return folder() + u'/' + QLatin1String(kCopyCacheFile); }

QCoro::Task<> CopyService::saveCopyCache(ElementList elements, std::optional<QString> copyId) {
    // The text has to be built before elements is moved into the member below.
    const QString id = copyId ? *copyId : UuidUtils::v1();
    const Json cache = {{"copyId", id}, {"copyContent", elementsToJson(elements)}};
    const std::string text = dumpElementJson(cache);
    // Memory is updated before the first co_await, so cloneCopyElements returns the new copy while
    // the file is still being written, and also if writing fails.
    _copyId = id;
    _elements = std::move(elements);
    // Fixed before waiting for the lock, so a setFolder call during the wait does not redirect
    // this save.
    const QString target = folder();
    auto guard = co_await _fileLock.lock();
    std::function<bool()> write = [target, content = QByteArray::fromStdString(text)] {
        writeCacheFile(target, content);
        return true;
    };
    co_await zorv::onWorker(write);
}

QCoro::Task<> CopyService::copyZovElements(ElementList elements) {
    // The id is made here rather than in saveCopyCache because the HTML needs the same one. HTML
    // and text are also built first, since the elements are moved away afterwards.
    const QString id = UuidUtils::v1();
    _copyId = id;
    const QString html = copyHtml(id, elements, CopyHtmlEnding::lines);
    const QString text = copyText(elements);
    // The clipboard is filled only after the cache is saved. If saving throws, the clipboard keeps
    // its former content.
    co_await saveCopyCache(std::move(elements), id);
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        throw std::runtime_error("no clipboard without a GUI application");
    auto *mime = new QMimeData;
    mime->setHtml(html);
    mime->setText(text);
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

QCoro::Task<> CopyService::readCopyCache(QString folder) {
    auto guard = co_await _fileLock.lock();
    const QString path = folder + u'/' + QLatin1String(kCopyCacheFile);
    std::function<std::shared_ptr<LoadedCache>()> load = [path] {
        return std::make_shared<LoadedCache>(loadCacheFile(path));
    };
    const std::shared_ptr<LoadedCache> loaded = co_await zorv::onWorker(load);
    // Without a file the id and elements in memory stay as they are.
    if (!loaded->exists)
        co_return;
    // The id is replaced even by none, but the elements are kept when the file has no copyContent.
    _copyId = loaded->copyId;
    if (loaded->elements)
        _elements = std::move(*loaded->elements);
}

std::optional<ElementList> CopyService::cloneCopyElements() const {
    // No copy yet and an empty copy look the same to the caller.
    if (!_elements || _elements->empty())
        return std::nullopt;
    ElementList copies;
    copies.reserve(_elements->size());
    // The trip through JSON gives elements that share nothing with the stored ones, so each paste
    // can be edited on its own. What toJson does not write is not in the copy.
    for (const auto &element : *_elements)
        copies.push_back(ZovElement::parseJson(element->toJson()));
    return copies;
}

QString CopyService::envelopeStart(const QString &copyId) {
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"></meta></head><body copyid='") +
           copyId + QStringLiteral("'>");
}

// The lines ending puts a line break after the body tag and after each element and finishes with
// the closing body tag; the other ending joins everything and closes html too.
QString CopyService::copyHtml(const QString &copyId, const ElementList &elements, CopyHtmlEnding ending) {
    QString html = envelopeStart(copyId);
    if (ending == CopyHtmlEnding::lines)
        html += u'\n';
    for (const auto &element : elements) {
        html += element->getHtml();
        if (ending == CopyHtmlEnding::lines)
            html += u'\n';
    }
    html += ending == CopyHtmlEnding::lines ? QStringLiteral("</body>\n") : QStringLiteral("</body></html>");
    return html;
}

// The last element gets a line break as well: "a" and "b" give "a\nb\n".
QString CopyService::copyText(const ElementList &elements) {
    QString text;
    for (const auto &element : elements)
        text += element->getText() + u'\n';
    return text;
}

} // namespace zorv::editor

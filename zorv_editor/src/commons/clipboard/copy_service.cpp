/*
 * Keeps the last copied block elements in memory and in a cache file, and puts them on the system
 * clipboard as HTML and plain text. copyZovElements draws one id and writes it into the HTML body,
 * the cache and copyId, so a later paste can tell by that id whether the held elements are the
 * ones it is looking at. saveCopyCache fills memory and file, readCopyCache loads memory from the
 * file, and cloneCopyElements hands out fresh objects built from memory.
 */
#include "zorv_editor/copy_service.h"

#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/file_utils.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace zorv::editor {

namespace {

QString applicationDocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation returns an empty string when the platform can name no such folder.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder;
}

ElementList cloneElementList(const ElementList &elements) {
    ElementList copies;
    copies.reserve(elements.size());
    // A round trip through JSON makes a deep copy whose class follows from the element's type.
    // Each entry must be non-null.
    for (const auto &element : elements)
        copies.push_back(ZovElement::parseJson(element->toJson()));
    return copies;
}

} // namespace

CopyService::CopyService(QString cacheFolder)
    : _cacheFolder(cacheFolder.isEmpty() ? applicationDocumentsFolder() : std::move(cacheFolder)) {}

CopyService &CopyService::instance() {
    static CopyService service;
    return service;
}

QCoro::Task<> CopyService::saveCopyCache(ElementList elements, std::optional<QString> id) {
    const QString useId = id ? *id : UuidUtils::v1();
    copyId = useId;
    Json content = Json::object();
    content["copyId"] = useId;
    content["copyContent"] = elementsToJson(elements);
    // The list is moved only after its JSON has been taken. Memory changes before the disk is
    // touched, so a throw below leaves the new copy in copyId and _copied.
    _copied = std::move(elements);
    if (!QDir().mkpath(_cacheFolder))
        throw std::runtime_error(("cannot create the copy cache folder " + _cacheFolder).toStdString());
    QSaveFile file(QDir(_cacheFolder).filePath(cacheFileName()));
    const std::string text = dumpElementJson(content);
    // QSaveFile replaces its target only on commit, so a short or failed write leaves the earlier
    // cache file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw std::runtime_error(("cannot write the copy cache: " + file.errorString()).toStdString());
    co_return;
}

QString CopyService::copyHtml(const QString &id, const ElementList &elements) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"></meta></head><body copyid='") +
                   id + QStringLiteral("'>\n");
    for (const auto &element : elements)
        html += element->getHtml() + u'\n';
    html += QStringLiteral("</body>\n");
    return html;
}

QCoro::Task<> CopyService::copyZovElements(ElementList elements) {
    const QString id = UuidUtils::v1();
    copyId = id;
    QString plain;
    for (const auto &element : elements)
        plain += element->getText() + u'\n';
    const QString html = copyHtml(id, elements);
    // The HTML and the plain text are built before this call because it moves the list away. If
    // the save throws, the clipboard keeps what it had.
    co_await saveCopyCache(std::move(elements), id);
    auto *data = new QMimeData;
    data->setHtml(html);
    data->setText(plain);
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
}

QCoro::Task<> CopyService::readCopyCache(QString folder) {
    QFile file(QDir(folder).filePath(cacheFileName()));
    // A missing cache is no error: copyId and _copied stay as they are.
    if (!file.exists())
        co_return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read the copy cache: " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    const Json cache = decodeElementJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!cache.is_object())
        throw std::runtime_error("the copy cache is not a JSON object");
    const auto id = cache.find("copyId");
    copyId = id != cache.end() && id->is_string() ? std::optional<QString>(id->get<QString>()) : std::nullopt;
    const auto content = cache.find("copyContent");
    if (content == cache.end())
        co_return;
    if (!content->is_string())
        throw std::runtime_error("the copy cache's content is not JSON text");
    const std::string &text = content->get_ref<const std::string &>();
    // copyContent is a string that itself holds JSON, as saveCopyCache wrote it, so it is decoded
    // a second time.
    const Json list = decodeElementJson(text);
    if (!list.is_array())
        throw std::runtime_error("the copy cache's content is not a list of elements");
    ElementList elements;
    for (const Json &item : list)
        elements.push_back(ZovElement::parseJson(item));
    _copied = std::move(elements);
}

std::optional<ElementList> CopyService::cloneCopyElements() const {
    if (!_copied || _copied->empty())
        return std::nullopt;
    return cloneElementList(*_copied);
}

} // namespace zorv::editor

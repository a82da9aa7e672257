/*
 * Holds the answers to remote file requests as plain records that go to and from JSON maps.
 * Reading is lenient about missing keys, which fall back to false, zero, empty or absent, but
 * strict about wrong kinds, which are type errors. Entries of a directory listing are stricter:
 * name, path and isDirectory must be there. File content travels as Base64 text and is decoded
 * only when decodeContent or decodeAsString is called, so a record with bad content can still be
 * read and passed on.
 */
#include "zorvpilot/agent/entity/remote_file_results.h"

#include "record_fields.h"

#include <QStringDecoder>

namespace zorv::pilot {

namespace {

// The fallback stands for a missing value only. A value of another kind, such as the text "true"
// or the number 1, is a type error and is not converted.
bool boolOr(const Json &map, const char *record, const char *key, bool fallback) {
    const Json *value = mapform::present(map, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        mapform::typeError(record, key, "a bool");
    return value->get<bool>();
}

// Missing and wrongly typed values end in the same error. The read below relies on typeError not
// returning, since value may be null there.
bool requiredBool(const Json &map, const char *record, const char *key) {
    const Json *value = mapform::present(map, key);
    if (!value || !value->is_boolean())
        mapform::typeError(record, key, "a bool");
    return value->get<bool>();
}

// Leaves the key out instead of writing a null, so a reader can tell an absent text from an empty
// one.
void putIfSet(Json &map, const char *key, const std::optional<QString> &value) {
    if (value)
        map[key] = *value;
}

void putIfSet(Json &map, const char *key, const std::optional<std::int64_t> &value) {
    if (value)
        map[key] = *value;
}

QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString text(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

} // namespace

Json PathExistsResult::toMap() const {
    Json map = Json::object();
    map["exists"] = exists;
    map["isDirectory"] = isDirectory;
    putIfSet(map, "error", error);
    return map;
}

// A map without exists reads as a path that does not exist, so an answer holding just an error is
// still a valid record.
PathExistsResult PathExistsResult::fromMap(const Json &map) {
    constexpr const char *kRecord = "PathExistsResult";
    mapform::requireObject(map, kRecord);
    PathExistsResult result;
    result.exists = boolOr(map, kRecord, "exists", false);
    result.isDirectory = boolOr(map, kRecord, "isDirectory", false);
    result.error = mapform::optionalText(map, kRecord, "error");
    return result;
}

QString PathExistsResult::toString() const {
    return QStringLiteral("PathExistsResult(exists: ") + text(exists) + QStringLiteral(", isDirectory: ") +
           text(isDirectory) + QStringLiteral(")");
}

Json FileOpResult::toMap() const {
    Json map = Json::object();
    map["success"] = success;
    putIfSet(map, "error", error);
    return map;
}

// Success has to be stated: without the key the operation counts as failed, even when no error
// text is given.
FileOpResult FileOpResult::fromMap(const Json &map) {
    constexpr const char *kRecord = "FileOpResult";
    mapform::requireObject(map, kRecord);
    FileOpResult result;
    result.success = boolOr(map, kRecord, "success", false);
    result.error = mapform::optionalText(map, kRecord, "error");
    return result;
}

QString FileOpResult::toString() const {
    return QStringLiteral("FileOpResult(success: ") + text(success) + QStringLiteral(", error: ") + text(error) +
           QStringLiteral(")");
}

Json FileInfoResult::toMap() const {
    Json map = Json::object();
    map["exists"] = exists;
    putIfSet(map, "name", name);
    putIfSet(map, "path", path);
    map["isDirectory"] = isDirectory;
    putIfSet(map, "size", size);
    putIfSet(map, "modified", modified);
    putIfSet(map, "error", error);
    return map;
}

// The size stays absent when the map has none, which keeps an unknown size apart from a file of 0
// bytes.
FileInfoResult FileInfoResult::fromMap(const Json &map) {
    constexpr const char *kRecord = "FileInfoResult";
    mapform::requireObject(map, kRecord);
    FileInfoResult result;
    result.exists = boolOr(map, kRecord, "exists", false);
    result.name = mapform::optionalText(map, kRecord, "name");
    result.path = mapform::optionalText(map, kRecord, "path");
    result.isDirectory = boolOr(map, kRecord, "isDirectory", false);
    result.size = mapform::optionalInteger(map, kRecord, "size");
    result.modified = mapform::optionalText(map, kRecord, "modified");
    result.error = mapform::optionalText(map, kRecord, "error");
    return result;
}

QString FileInfoResult::toString() const {
    return QStringLiteral("FileInfoResult(exists: ") + text(exists) + QStringLiteral(", isDirectory: ") +
           text(isDirectory) + QStringLiteral(", name: ") + text(name) + QStringLiteral(")");
}

Json DirectoryItem::toMap() const {
    Json map = Json::object();
    map["name"] = name;
    map["path"] = path;
    map["isDirectory"] = isDirectory;
    putIfSet(map, "size", size);
    putIfSet(map, "modified", modified);
    return map;
}

// Unlike the result records, an item has no defaults for its name, path and kind, and a missing
// one throws.
DirectoryItem DirectoryItem::fromMap(const Json &map) {
    constexpr const char *kRecord = "DirectoryItem";
    mapform::requireObject(map, kRecord);
    DirectoryItem item;
    item.name = mapform::requiredText(map, kRecord, "name");
    item.path = mapform::requiredText(map, kRecord, "path");
    item.isDirectory = requiredBool(map, kRecord, "isDirectory");
    item.size = mapform::optionalInteger(map, kRecord, "size");
    item.modified = mapform::optionalText(map, kRecord, "modified");
    return item;
}

Json DirectoryListingResult::toMap() const {
    Json map = Json::object();
    Json list = Json::array();
    for (const DirectoryItem &item : items)
        list.push_back(item.toMap());
    map["items"] = std::move(list);
    putIfSet(map, "error", error);
    return map;
}

// A missing items key gives an empty list. One bad entry fails the whole listing: a list of two
// good maps and a number throws instead of returning the two.
DirectoryListingResult DirectoryListingResult::fromMap(const Json &map) {
    constexpr const char *kRecord = "DirectoryListingResult";
    mapform::requireObject(map, kRecord);
    DirectoryListingResult result;
    if (const Json *items = mapform::present(map, "items")) {
        if (!items->is_array())
            mapform::typeError(kRecord, "items", "a list of maps");
        for (const Json &item : *items) {
            if (!item.is_object())
                mapform::typeError(kRecord, "items", "a list of maps");
            result.items.append(DirectoryItem::fromMap(item));
        }
    }
    result.error = mapform::optionalText(map, kRecord, "error");
    return result;
}

QString DirectoryListingResult::toString() const {
    return QStringLiteral("DirectoryListingResult(items: ") + QString::number(items.size()) +
           QStringLiteral(", error: ") + text(error) + QStringLiteral(")");
}

Json FileReadResult::toMap() const {
    Json map = Json::object();
    map["contentBase64"] = contentBase64;
    map["fileSize"] = fileSize;
    map["offset"] = offset;
    map["length"] = length;
    map["truncated"] = truncated;
    putIfSet(map, "error", error);
    return map;
}

// Content is taken over as text without checking that it is Base64; that check waits for
// decodeContent. Missing numbers become 0.
FileReadResult FileReadResult::fromMap(const Json &map) {
    constexpr const char *kRecord = "FileReadResult";
    mapform::requireObject(map, kRecord);
    FileReadResult result;
    result.contentBase64 = mapform::textOr(map, kRecord, "contentBase64", QString());
    result.fileSize = mapform::integerOr(map, kRecord, "fileSize", 0);
    result.offset = mapform::integerOr(map, kRecord, "offset", 0);
    result.length = mapform::integerOr(map, kRecord, "length", 0);
    result.truncated = boolOr(map, kRecord, "truncated", false);
    result.error = mapform::optionalText(map, kRecord, "error");
    return result;
}

// Returns the raw bytes or throws RecordFormatError; a partly decoded content is never returned.
QByteArray FileReadResult::decodeContent() const {
    const auto decoded =
        QByteArray::fromBase64Encoding(contentBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Qt accepts Base64 whose padding was dropped, so the length is checked as well. "QUI=" has 4
    // characters and gives the bytes of "AB"; "QUI" would decode to the same bytes but has 3
    // characters and is refused.
    if (!decoded || contentBase64.size() % 4 != 0)
        throw RecordFormatError("FileReadResult: contentBase64 is not Base64");
    return *decoded;
}

// Throws for bad Base64 through decodeContent, and for bytes that are not UTF-8.
QString FileReadResult::decodeAsString() const {
    const QByteArray bytes = decodeContent();
    // Stateless means that a character cut off at the end counts as an error instead of being kept
    // for a next call. A part of a file that ends after the first byte of a two-byte character
    // therefore throws.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result is turned into a QString, so hasError has to be
    // asked after this line.
    QString textValue = decoder(bytes);
    if (decoder.hasError())
        throw RecordFormatError("FileReadResult: the content is not UTF-8");
    return textValue;
}

Json FileWriteResult::toMap() const {
    Json map = Json::object();
    map["success"] = success;
    map["bytesWritten"] = bytesWritten;
    putIfSet(map, "error", error);
    return map;
}

// Missing keys read as a failed write of 0 bytes.
FileWriteResult FileWriteResult::fromMap(const Json &map) {
    constexpr const char *kRecord = "FileWriteResult";
    mapform::requireObject(map, kRecord);
    FileWriteResult result;
    result.success = boolOr(map, kRecord, "success", false);
    result.bytesWritten = mapform::integerOr(map, kRecord, "bytesWritten", 0);
    result.error = mapform::optionalText(map, kRecord, "error");
    return result;
}


} // namespace zorv::pilot

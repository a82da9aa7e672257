#pragma once
// Answers of the remote file methods (the read status answer is the agent's own). fromMap throws
// std::invalid_argument for a value of the wrong type (or a required key missing).
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zorv::pilot {

// Bytes that are not the Base64 or UTF-8 they claim to be.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PathExistsResult {
    bool exists = false;
    bool isDirectory = false;
    std::optional<QString> error;

    Json toMap() const;
    static PathExistsResult fromMap(const Json &map);
    QString toString() const;
};

struct FileOpResult {
    bool success = false;
    std::optional<QString> error;

    Json toMap() const;
    static FileOpResult fromMap(const Json &map);
    QString toString() const;
};

struct FileInfoResult {
    bool exists = false;
    std::optional<QString> name;
    std::optional<QString> path;
    bool isDirectory = false;
    std::optional<std::int64_t> size;
    std::optional<QString> modified;
    std::optional<QString> error;

    Json toMap() const;
    static FileInfoResult fromMap(const Json &map);
    QString toString() const;
};

struct DirectoryItem {
    QString name;
    QString path;
    bool isDirectory = false;
    std::optional<std::int64_t> size;
    std::optional<QString> modified;

    Json toMap() const;
    static DirectoryItem fromMap(const Json &map);
};

struct DirectoryListingResult {
    QList<DirectoryItem> items;
    std::optional<QString> error;

    Json toMap() const;
    static DirectoryListingResult fromMap(const Json &map);
    QString toString() const;
};

struct FileReadResult {
    QString contentBase64;
    std::int64_t fileSize = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    bool truncated = false;
    std::optional<QString> error;

    Json toMap() const;
    static FileReadResult fromMap(const Json &map);
    // Throw RecordFormatError for malformed Base64, or bytes that are not UTF-8.
    QByteArray decodeContent() const;
    QString decodeAsString() const;
};

struct FileWriteResult {
    bool success = false;
    std::int64_t bytesWritten = 0;
    std::optional<QString> error;

    Json toMap() const;
    static FileWriteResult fromMap(const Json &map);
};


} // namespace zorv::pilot

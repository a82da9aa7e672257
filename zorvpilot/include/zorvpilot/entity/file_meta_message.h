#pragma once
// The JSON content of a file offered in an employee chat: what another device needs to
// fetch the file from the device that holds it.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct FileMetaMessage {
    QString fileId;
    QString fileName;
    std::int64_t fileSize = 0;
    QString sha256; // lower-case hex, may be empty
    QString filePath; // on the offering device
    QString fromDeviceId;
    std::optional<QString> mimeType;
    std::optional<QString> role;
    std::optional<QString> employeeId;

    Json toJson() const;
    // The six required keys must be present with their types; throws LanRecordTypeError.
    static FileMetaMessage fromJson(const Json &json);
    QString toString() const;
};

} // namespace zorv::pilot

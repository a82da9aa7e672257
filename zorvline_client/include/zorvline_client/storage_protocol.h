#pragma once
// Fixed paths of the account server's file storage, shared by its clients and the test fake.
#include <QString>

namespace zorv {

// The cloud-storage endpoint, after the server URL: POSTs of raw bytes ("uploadToStorage",
// "uploadAvatar") with the storage path and byte range in the query.
inline const QString kCloudStorageEndpointPath = QStringLiteral("cloudStorage/upload");

} // namespace zorv

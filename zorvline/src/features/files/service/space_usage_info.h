#pragma once
// The two records of the file settings page that the file manager of a space
// fills or reads: the kind of a scan and the space usage shown.
#include <cstdint>

namespace zorv {

// Chooses the scan notifier's scanning status.
enum class ScanType { local, cloud };

struct SpaceUsageInfo {
    std::int64_t usedSpace = 0; // bytes
    std::int64_t totalSpace = 0; // the capacity it is shown against; 0: none (no source gives one)
    int totalFileCount = 0;
    int referencedFileCount = 0;
    int unreferencedFileCount = 0;
};

} // namespace zorv

#pragma once
// Saves a server-side file (its address in the record's url) to a place on
// this device: streamed into a temporary file beside the target, which
// replaces the target only once every byte has arrived.
#include "zorvline_client/records/common_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>

namespace zorv {

// A download that did not bring the whole file: refused address, no answer,
// a status other than 200, a stall, a broken transfer or a failed write.
class ZorvDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZorvDownloadUtils {
    // Asks where to save (the file name's last segment suggested), then downloads
    // there; a cancelled dialog does nothing. Failures reach the caller.
    static QCoro::Task<> downloadPickFile(ZorvFile file);
    // An empty target or a record without url does nothing. Only http and
    // https; redirects are not followed. Connect time-out 1 s; a server that
    // sends nothing for the stall limit (30 s) fails the download. The target
    // stays untouched on any failure.
    static QCoro::Task<> downloadFile(ZorvFile file, QString targetPath);

    // The save dialog (QFileDialog); tests put a function in its place.
    using SavePicker = std::function<QString(const QString &suggestedName)>;
    static void setSavePickerForTests(SavePicker picker);
    // The stall limit in milliseconds; tests shorten it (0 restores 30 s).
    static void setStallTimeoutMsForTests(int milliseconds);
};

} // namespace zorv

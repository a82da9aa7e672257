#pragma once
// Runs one file scan of a space at a time and publishes its status, progress
// and message texts to the file screens; every change is announced.
#include "features/files/service/file_reference_scan_helper.h"
#include "features/files/service/space_usage_info.h"
#include "zorv_ui/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv {

enum class ScanStatus { idle, scanningLocal, scanningCloud, completed, failed };
// "ScanStatus." and the name.
QString toString(ScanStatus status);

// A second scan asked for while one runs.
class ScanStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class FileManagerScanNotifier : public ui::ChangeNotifier {
public:
    // One per key (callers pass the current space id), kept for the process.
    static FileManagerScanNotifier &getInstance(const QString &key);

    ScanStatus status() const { return _status; }
    int progress() const { return _progress; }
    const QString &message() const { return _message; }
    const std::optional<QString> &error() const { return _error; }

    // Runs the scan, which reports its progress through the function it is
    // given; its result, or its failure (also announced) rethrown. Fails with
    // ScanStateError "扫描正在进行中，请勿重复启动" while a scan runs, changing nothing.
    template <class R>
    QCoro::Task<R> startScan(std::function<QCoro::Task<R>(FileScanProgress)> scan, ScanType type) {
        std::optional<R> result;
        std::function<QCoro::Task<>(FileScanProgress)> body = [&result, scan](FileScanProgress progress) -> QCoro::Task<> {
            R value = co_await scan(std::move(progress));
            result = std::move(value);
        };
        co_await run(body, type);
        co_return std::move(*result);
    }

private:
    FileManagerScanNotifier() = default;
    // Checks and sets the status before its first wait: two scans started in
    // one turn cannot both pass.
    QCoro::Task<> run(std::function<QCoro::Task<>(FileScanProgress)> body, ScanType type);

    ScanStatus _status = ScanStatus::idle;
    int _progress = 0;
    QString _message;
    std::optional<QString> _error;
};

} // namespace zorv

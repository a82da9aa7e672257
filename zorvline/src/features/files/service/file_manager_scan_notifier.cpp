/*
 * Drives the state of a scan from start to end and tells listeners at each step. The run method
 * marks the scan as running, hands the body a progress function that updates the same fields, and
 * finishes as completed or failed. Since the fields are shared by all holders of one key's
 * notifier, a second scan is refused until the first has ended.
 */
#include "features/files/service/file_manager_scan_notifier.h"

#include "zorvline_shared/instance_map.h"

#include <exception>

namespace zorv {

QString toString(ScanStatus status) {
    switch (status) {
    case ScanStatus::idle:
        return QStringLiteral("ScanStatus.idle");
    case ScanStatus::scanningLocal:
        return QStringLiteral("ScanStatus.scanningLocal");
    case ScanStatus::scanningCloud:
        return QStringLiteral("ScanStatus.scanningCloud");
    case ScanStatus::completed:
        return QStringLiteral("ScanStatus.completed");
    case ScanStatus::failed:
        return QStringLiteral("ScanStatus.failed");
    }
    return QString();
}

FileManagerScanNotifier &FileManagerScanNotifier::getInstance(const QString &key) {
    static InstanceMap<FileManagerScanNotifier> notifiers;
    return notifiers.get(key, [] { return new FileManagerScanNotifier(); });
}

QCoro::Task<> FileManagerScanNotifier::run(std::function<QCoro::Task<>(FileScanProgress)> body, ScanType type) {
    // Idle, completed and failed all allow a new start, so a failed scan can be run again.
    if (_status == ScanStatus::scanningLocal || _status == ScanStatus::scanningCloud)
        throw ScanStateError("扫描正在进行中，请勿重复启动");
    _status = type == ScanType::local ? ScanStatus::scanningLocal : ScanStatus::scanningCloud;
    _progress = 0;
    _message = QStringLiteral("正在扫描...");
    // Clears the error of an earlier scan, which would otherwise stay visible during this one.
    _error.reset();
    notifyListeners();
    FileScanProgress progress = [this](const QString &label, int percent) {
        _progress = percent;
        _message = QStringLiteral("正在扫描 ") + label + QStringLiteral("...");
        notifyListeners();
    };
    std::exception_ptr failure;
    QString failureText;
    try {
        co_await body(progress);
    } catch (const std::exception &e) {
        failure = std::current_exception();
        failureText = QString::fromUtf8(e.what());
    } catch (...) {
        failure = std::current_exception();
        failureText = QStringLiteral("未知错误");
    }
    // Listeners see the failed status and its text before the caller receives the exception.
    if (failure) {
        _status = ScanStatus::failed;
        _error = failureText;
        _message = QStringLiteral("扫描失败: ") + failureText;
        notifyListeners();
        std::rethrow_exception(failure);
    }
    _status = ScanStatus::completed;
    _progress = 100;
    _message = QStringLiteral("扫描完成");
    notifyListeners();
}

} // namespace zorv

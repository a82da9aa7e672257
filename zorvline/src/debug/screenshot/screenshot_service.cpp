#include "debug/screenshot/screenshot_service.h"

#include "debug/screenshot/screenshot_dialog.h"
#include "core/screenshot/screenshot_registry.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include "core/screenshot/screenshot_wait.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv {
namespace {
using namespace std::chrono_literals;

AsyncMutex &captureQueue() {
    static AsyncMutex mutex;
    return mutex;
}

std::runtime_error screenshotFileError(const QString &text) { return std::runtime_error(text.toStdString()); }

// Refuses to replace anything but an earlier capture: a special file (a FIFO would block the
// read for ever, a device would be written to) is refused by its type before it is opened.
void checkReplaceableByCapture(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throw screenshotFileError(QStringLiteral("无法读取已存在的文件 %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!S_ISREG(st.st_mode))
        throw screenshotFileError(QStringLiteral("已存在的不是普通文件，不会覆盖: ") + path);
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    char head[8] = {};
    ssize_t got = -1;
    // Non-blocking, and checked again once open: the file may have been swapped meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
            got = ::read(fd, head, sizeof head);
        ::close(fd);
    }
    if (got != ssize_t(signature.size()) || QByteArray(head, sizeof head) != signature)
        throw screenshotFileError(QStringLiteral("已存在的文件不是 PNG，不会覆盖: ") + path);
}

// The path as the file system resolves it: the links of its existing part followed, the rest
// appended as written. Throws for a dangling link, which a write would follow to wherever it points.
QString screenshotResolvedPath(const QString &path) {
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    for (int depth = 0; !QFileInfo::exists(existing); ++depth) {
        const QFileInfo here(existing);
        if (here.isSymLink() || depth > 4096)
            throw screenshotFileError(QStringLiteral("截图路径含有无效的链接: ") + path);
        const QString parent = here.path();
        if (parent == existing)
            break;
        missing.prepend(here.fileName());
        existing = parent;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        throw screenshotFileError(QStringLiteral("无法解析截图路径: ") + path);
    for (const QString &part : missing)
        resolved += (resolved.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
    return resolved;
}

// The largest image a capture may make: 16,384 pixels a side and 2^28 pixels (1 GiB of ARGB),
// at a pixel ratio of at most 8 (screens go to 4; beyond, a capture only costs memory and time).
constexpr double kCaptureMaxSide = 16384;
constexpr double kCaptureMaxPixels = 268435456;
constexpr double kCaptureMaxPixelRatio = 8;

void checkCaptureSize(double width, double height, double pixelRatio, const QWidget *window) {
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(pixelRatio) || width <= 0 || height <= 0 ||
        pixelRatio <= 0)
        return; // answered with nothing by the dialog
    if (pixelRatio > kCaptureMaxPixelRatio)
        throw std::invalid_argument(
            QStringLiteral("截图像素比过大: %1（最多 8）").arg(pixelRatio).toStdString());
    const double w = std::ceil(std::min(width, double(window->width())) * pixelRatio);
    const double h = std::ceil(std::min(height, double(window->height())) * pixelRatio);
    if (w > kCaptureMaxSide || h > kCaptureMaxSide || w * h > kCaptureMaxPixels)
        throw std::invalid_argument(QStringLiteral("截图尺寸过大: %1 x %2 像素（每边最多 16384 像素）")
                                        .arg(qint64(w))
                                        .arg(qint64(h))
                                        .toStdString());
}
} // namespace

QWidget *ScreenshotService::_getContext() { return navigatorKey ? navigatorKey() : nullptr; }

QCoro::Task<std::optional<QByteArray>> ScreenshotService::captureComponent(QString name, std::optional<double> width,
                                                                           std::optional<double> height,
                                                                           double pixelRatio) {
    const std::optional<ScreenshotComponentBuilder> builder = ScreenshotRegistry::getBuilder(name);
    if (!builder) {
        LogUtil::print(QStringLiteral("[ScreenshotService] 组件未注册: ") + name);
        co_return std::nullopt;
    }
    if (!_getContext()) {
        LogUtil::print(QStringLiteral("[ScreenshotService] 无法获取 navigatorKey.currentContext"));
        co_return std::nullopt;
    }
    const double w = width.value_or(builder->defaultWidth);
    const double h = height.value_or(builder->defaultHeight);
    auto waiting = captureQueue().lock();
    AsyncMutex::Guard guard = co_await waiting;
    // The navigator may have gone while this capture waited its turn.
    QPointer<QWidget> context = _getContext();
    if (!context) {
        LogUtil::print(QStringLiteral("[ScreenshotService] 无法获取 navigatorKey.currentContext"));
        co_return std::nullopt;
    }
    checkCaptureSize(w, h, pixelRatio, context->window());
    QWidget *view = builder->build ? builder->build(context) : nullptr;
    if (!view)
        co_return std::nullopt;
    std::optional<QByteArray> png = co_await ScreenshotDialog::showAndCapture(context, view, w, h, pixelRatio);
    co_return png;
}

QCoro::Task<std::optional<QString>> ScreenshotService::captureToBase64(QString name, std::optional<double> width,
                                                                       std::optional<double> height,
                                                                       double pixelRatio) {
    const std::optional<QByteArray> png = co_await captureComponent(name, width, height, pixelRatio);
    if (!png)
        co_return std::nullopt;
    co_return QString::fromLatin1(png->toBase64());
}

QString ScreenshotService::_resolveFilePath(const QString &path) {
    // Only a leading "/" makes a path absolute here: "C:\a.png" is a relative file name.
    if (path.startsWith(u'/'))
        return path;
    const QString base = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QString resolved = QDir::cleanPath(base + u'/' + path);
    if (!resolved.startsWith(base + u'/'))
        throw screenshotFileError(QStringLiteral("截图路径不能离开应用数据目录: ") + path);
    // The text stays inside; a link on the way (or the file itself, which the write follows) may not lead out.
    QString target = resolved;
    for (int hops = 0; QFileInfo(target).isSymLink(); ++hops) {
        if (hops == 40)
            throw screenshotFileError(QStringLiteral("截图路径含有无效的链接: ") + path);
        target = QFileInfo(target).symLinkTarget();
    }
    const QString onDiskBase = screenshotResolvedPath(base);
    if (!screenshotResolvedPath(target).startsWith(onDiskBase + u'/'))
        throw screenshotFileError(QStringLiteral("截图路径不能离开应用数据目录: ") + path);
    return resolved;
}

QCoro::Task<std::optional<QString>> ScreenshotService::captureAndSave(QString name, QString filePath,
                                                                      std::optional<double> width,
                                                                      std::optional<double> height,
                                                                      double pixelRatio) {
    const std::optional<QByteArray> png = co_await captureComponent(name, width, height, pixelRatio);
    if (!png)
        co_return std::nullopt;
    const QString path = _resolveFilePath(filePath);
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw screenshotFileError(QStringLiteral("无法创建目录: ") + parent);
    // Replacing an earlier capture is expected; replacing any other file is not.
    checkReplaceableByCapture(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(*png) != png->size() || !file.commit())
        throw screenshotFileError(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
    LogUtil::print(QStringLiteral("[ScreenshotService] 截图已保存: ") + path);
    co_return std::optional<QString>(path);
}

QCoro::Task<Json> ScreenshotService::captureBatch(QStringList names, QString outputDirectory,
                                                  std::optional<double> width, std::optional<double> height,
                                                  double pixelRatio) {
    Json results = Json::array();
    for (const QString &name : names) {
        const QString filePath = outputDirectory + u'/' + name + QStringLiteral(".png");
        Json item = Json::object();
        item["component"] = name;
        try {
            std::optional<QString> path = co_await captureAndSave(name, filePath, width, height, pixelRatio);
            item["path"] = path ? Json(*path) : Json(nullptr);
            item["success"] = path.has_value();
        } catch (...) {
            item["path"] = nullptr;
            item["success"] = false;
            item["error"] = describeException(std::current_exception()).text;
        }
        results.push_back(std::move(item));
        co_await screenshotWait(200ms);
    }
    co_return Json(results);
}

} // namespace zorv

/*
 * Captures registered debug components as PNG data and hands the result back as bytes, as Base64
 * text or as a file. captureComponent does the real work; captureToBase64 and captureAndSave await
 * it and convert or store its bytes, and captureBatch awaits captureAndSave for one name after
 * another. Captures share one queue, so two requests do not show their dialogs at the same time. A
 * missing builder, navigator or view gives nullopt, while path and file trouble in captureAndSave
 * is thrown as std::runtime_error.
 */
#include "widgets/debug/screenshot/screenshot_service.h"

#include "widgets/debug/screenshot/screenshot_dialog.h"
#include "widgets/debug/screenshot/screenshot_registry.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include "widgets/debug/screenshot_wait.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <chrono>
#include <stdexcept>

namespace zorv {
namespace {
using namespace std::chrono_literals;

// The local static gives the whole process one mutex, made on the first call; a mutex per call
// would let captures overlap.
AsyncMutex &captureQueue() {
    static AsyncMutex mutex;
    return mutex;
}

std::runtime_error screenshotFileError(const QString &text) { return std::runtime_error(text.toStdString()); }

// A file that is there and does not start with the PNG signature.
bool isOtherThanPng(const QString &path) {
    QFileInfo info(path);
    // A missing path has nothing to lose, and a directory is left for QSaveFile::open in
    // captureAndSave to refuse.
    if (!info.exists() || info.isDir())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // A file shorter than eight bytes, an empty one included, gives a shorter read, compares
    // unequal and counts as not PNG.
    return file.read(signature.size()) != signature;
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
    // The guard lives in the coroutine frame until the capture ends, so building the view, showing
    // it and capturing it happen in one turn of the queue.
    AsyncMutex::Guard guard = co_await waiting;
    // The navigator may have gone while this capture waited its turn.
    QPointer<QWidget> context = _getContext();
    if (!context) {
        LogUtil::print(QStringLiteral("[ScreenshotService] 无法获取 navigatorKey.currentContext"));
        co_return std::nullopt;
    }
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
    // Cleaning first folds "..", so the prefix test sees the final path: with base "/data/app",
    // "shots/../../x.png" becomes "/data/x.png" and is refused. The slash in the prefix matters
    // too, as "/data/app2/x.png" would pass a test for "/data/app" alone.
    const QString resolved = QDir::cleanPath(base + u'/' + path);
    if (!resolved.startsWith(base + u'/'))
        throw screenshotFileError(QStringLiteral("截图路径不能离开应用数据目录: ") + path);
    return resolved;
}

QCoro::Task<std::optional<QString>> ScreenshotService::captureAndSave(QString name, QString filePath,
                                                                      std::optional<double> width,
                                                                      std::optional<double> height,
                                                                      double pixelRatio) {
    // The capture comes first, so a name that yields no image creates no directory and touches no
    // file.
    const std::optional<QByteArray> png = co_await captureComponent(name, width, height, pixelRatio);
    if (!png)
        co_return std::nullopt;
    const QString path = _resolveFilePath(filePath);
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw screenshotFileError(QStringLiteral("无法创建目录: ") + parent);
    // Replacing an earlier capture is expected; replacing any other file is not.
    if (isOtherThanPng(path))
        throw screenshotFileError(QStringLiteral("已存在的文件不是 PNG，不会覆盖: ") + path);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an earlier capture as it was. commit() is checked as well because an error may show
    // up only there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit())
        throw screenshotFileError(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
    LogUtil::print(QStringLiteral("[ScreenshotService] 截图已保存: ") + path);
    co_return std::optional<QString>(path);
}

QCoro::Task<Json> ScreenshotService::captureBatch(QStringList names, QString outputDirectory,
                                                  std::optional<double> width, std::optional<double> height,
                                                  double pixelRatio) {
    // The array gets one item per name, in the order given. A failure ends up in its own item and
    // does not stop the names after it.
    Json results = Json::array();
    for (const QString &name : names) {
        const QString filePath = outputDirectory + u'/' + name + QStringLiteral(".png");
        Json item = Json::object();
        item["component"] = name;
        try {
            std::optional<QString> path = co_await captureAndSave(name, filePath, width, height, pixelRatio);
            // A null path without "error" means that nothing was captured; the "error" text is
            // added when captureAndSave threw.
            item["path"] = path ? Json(*path) : Json(nullptr);
            item["success"] = path.has_value();
        } catch (...) {
            item["path"] = nullptr;
            item["success"] = false;
            item["error"] = describeException(std::current_exception()).text;
        }
        results.push_back(std::move(item));
        // This pause stands after the handler because co_await is not allowed inside a catch
        // block. It follows the last name too, so three names spend 600 ms waiting.
        co_await screenshotWait(200ms);
    }
    co_return Json(results);
}

} // namespace zorv

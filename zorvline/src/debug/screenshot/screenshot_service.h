#pragma once
// Captures registered screenshot components by name: to PNG bytes, to Base64
// text, to a file, or a batch into a folder. Used by the App MCP server's
// screenshot tools. Captures from independent callers wait for each other,
// first come first served: one capture dialog is on screen at a time.
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

class ScreenshotService {
public:
    // The root navigator's current context; empty until start-up sets it.
    static inline std::function<QWidget *()> navigatorKey;

    // Width and height are logical pixels; a missing one is the component's default. An image
    // beyond 16,384 pixels a side is refused with std::invalid_argument.
    static QCoro::Task<std::optional<QByteArray>> captureComponent(QString name, std::optional<double> width,
                                                                   std::optional<double> height, double pixelRatio);
    // Standard Base64 (RFC 4648), padded, on one line.
    static QCoro::Task<std::optional<QString>> captureToBase64(QString name, std::optional<double> width,
                                                               std::optional<double> height, double pixelRatio);
    // Answers the written file's full path, or nothing when there was nothing to capture.
    // Throws when the path is refused or the file cannot be written.
    static QCoro::Task<std::optional<QString>> captureAndSave(QString name, QString filePath,
                                                              std::optional<double> width,
                                                              std::optional<double> height, double pixelRatio);
    // One map per name, in order: {"component", "path", "success"[, "error"]}.
    static QCoro::Task<Json> captureBatch(QStringList names, QString outputDirectory, std::optional<double> width,
                                          std::optional<double> height, double pixelRatio);

    static QWidget *_getContext();
    // An absolute path is used as it is; a relative one lies under the application support
    // folder and may not leave it, neither by ".." nor through a link on the disk. Throws for a
    // path that leaves it or names the folder itself.
    static QString _resolveFilePath(const QString &path);
};

} // namespace zorv

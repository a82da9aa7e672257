/*
 * Writes test pictures as PNG files and hands them out through the asset manager's coroutine
 * interface. Adding a picture records its path under the id, and both lookups go through that
 * record, so an id never added yields nullopt. The folder belongs to the object and goes with it,
 * so the paths are valid only during its lifetime. Uploading does nothing and creating a file
 * yields nullopt.
 */
#pragma once
// Pictures as files of a temporary folder, found and read by asset id; counts the reads of each id.
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <map>

namespace editortest {

class PictureAssets : public zorv::editor::ZorvAssetsFileManager {
public:
    QTemporaryDir dir;
    std::map<QString, QString> paths;
    std::map<QString, int> reads;

    QString add(const QString &id, const QImage &image) {
        const QString path = dir.filePath(id + QStringLiteral(".png"));
        image.save(path, "PNG");
        // Adding an id again overwrites its file and keeps the count of reads.
        paths[id] = path;
        return path;
    }
    QString add(const QString &id, QColor colour, QSize size = QSize(200, 100)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return add(id, image);
    }
    QCoro::Task<QString> getRootDir() override { co_return dir.path(); }
    QCoro::Task<std::optional<zorv::editor::ZorvAssetsFile>> getFileInfo(QString uuid) override {
        const auto it = paths.find(uuid);
        if (it == paths.end())
            co_return std::nullopt;
        zorv::editor::ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = it->second;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString uuid) override {
        // Counted before the lookup, so reads of unknown ids and failed reads count too.
        ++reads[uuid];
        const auto it = paths.find(uuid);
        if (it == paths.end())
            co_return std::nullopt;
        QFile file(it->second);
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    }
    QCoro::Task<> uploadFile(QString, QString) override { co_return; }
    QCoro::Task<std::optional<zorv::editor::ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }
};

} // namespace editortest

/*
 * Writes or reads a whole small file in one call; a write creates missing parent folders first,
 * and a read that cannot open the file yields empty bytes.
 */
#pragma once
// Small file helpers of the device tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace zorv::pilot::devicetest {

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace zorv::pilot::devicetest

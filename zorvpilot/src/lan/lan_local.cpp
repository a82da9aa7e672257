/*
 * Holds three independent helpers without shared state: one picks a local IPv4 address, one
 * prepares a private temporary folder and one cuts a name to its last path component.
 */
#include "lan_local.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::pilot {

std::optional<QString> lanLocalIpv4() {
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        // Skips 127.x.x.x and 169.254.x.x; the first address left wins.
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback() || a.isLinkLocal())
            continue;
        return a.toString();
    }
    return std::nullopt;
}

std::optional<QString> lanPrivateFolder(const QString &name, QString *error) {
    const QString path = QDir(QDir::tempPath()).filePath(name);
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [&](const QString &why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A folder that already exists is reused if it passes the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot create ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // lstat() looks at a link itself, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &st) != 0)
        return fail(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    // Mode 0700 passes; 0750 fails, as 0750 & 077 is 050.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return fail(path + QStringLiteral(" is not a private folder of this user"));
    return path;
}

QString lanSinglePathComponent(const QString &name) {
    // With no separator, -1 + 1 keeps the whole name. `a/b\c.txt` gives `c.txt`, and `a/` gives an
    // empty string.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] == QLatin1Char('/') || name[i] == QLatin1Char('\\'))
            cut = i;
    QString last = name.mid(cut + 1);
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return last;
}

} // namespace zorv::pilot

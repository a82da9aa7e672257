/*
 * Helpers for file names, for opening paths with the desktop, and for time-based UUIDs. The name
 * functions work on the text alone and do not look at the disk. UuidUtils::v1() is the one with
 * state: a last time stamp behind a mutex, and a clock sequence and node drawn once per process.
 */
#include "zorv_editor/file_utils.h"

#include "zorvline_shared/log_util.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QUrl>

namespace zorv::editor {

// Backslashes become slashes first, so Windows paths are split on other systems too. A path that
// ends in a separator gives an empty name.
QString FileUtils::getFileName(const QString &path) {
    QString p = path;
    p.replace(u'\\', u'/');
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

QString FileUtils::getFileSuffix(const QString &path) {
    QString p = path;
    p.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash >= 0)
        p = p.mid(slash + 1);
    // Cuts at the first dot and keeps it, so "a.tar.gz" gives ".tar.gz". A name without a dot
    // gives an empty string.
    const qsizetype dot = p.indexOf(u'.');
    return dot < 0 ? QString() : p.mid(dot);
}

// Accepts a single path component: a separator, "." or ".." would lead to another folder, and a
// zero character would end the name early in C interfaces.
bool FileUtils::isSafeFileName(const QString &name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() == 0)
            return false;
    return true;
}

// Checks the 8-4-4-4-12 shape with hex digits of either case. The version and variant bits are not
// looked at.
bool FileUtils::isUuidText(const QString &text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

namespace {
// A dot followed by one to ten ASCII letters or digits.
bool isPlainSuffix(const QString &suffix) {
    if (suffix.size() < 2 || suffix.size() > 11 || suffix.at(0) != u'.')
        return false;
    for (qsizetype i = 1; i < suffix.size(); ++i) {
        const char16_t c = suffix.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}
} // namespace

// ".pdf" comes back as it is. ".tar.gz" fails as a whole because of its inner dot, and its last
// part, ".gz", is returned. An empty result means there is no plain extension.
QString FileUtils::plainExtension(const QString &suffix) {
    if (isPlainSuffix(suffix))
        return suffix;
    const qsizetype dot = suffix.lastIndexOf(u'.');
    if (dot > 0 && isPlainSuffix(suffix.mid(dot)))
        return suffix.mid(dot);
    return QString();
}

QUrl FileUtils::localFileUrl(const QString &path) {
    // A relative path would make a relative URL, so it is resolved first. An empty path is passed
    // on as it is, not resolved against the current folder.
    return QUrl::fromLocalFile(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
}

QCoro::Task<> FileUtils::openFile(QString path) { co_await openFolder(path); }

// The path is taken by value so that the coroutine owns it. A failure is only logged; the awaiting
// caller is not told.
QCoro::Task<> FileUtils::openFolder(QString path) {
    if (!QDesktopServices::openUrl(localFileUrl(path)))
        LogUtil::print(QStringLiteral("无法打开文件夹:") + path);
    co_return;
}

QString UuidUtils::v1() {
    // 100-nanosecond intervals since 1582-10-15, a clock sequence and a random
    // node with the multicast bit set (RFC 4122, 4.5), increasing within the process.
    static QMutex lock;
    static quint64 last = 0;
    static const quint16 clockSequence = quint16(QRandomGenerator::system()->generate() & 0x3FFF);
    static const quint64 node = (QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFULL) | 0x010000000000ULL;
    constexpr quint64 kGregorianOffset = 0x01B21DD213814000ULL;
    quint64 stamp = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000ULL + kGregorianOffset;
    {
        QMutexLocker guard(&lock);
        // Two calls in the same millisecond start from equal stamps, and the system clock may step
        // back; both cases take last + 1. Comparing and storing under one lock keeps two threads
        // from getting the same stamp.
        if (stamp <= last)
            stamp = last + 1;
        last = stamp;
    }
    const quint32 timeLow = quint32(stamp & 0xFFFFFFFFULL);
    const quint16 timeMid = quint16((stamp >> 32) & 0xFFFF);
    // The upper four bits carry version 1, which leaves 12 bits of the time; below, 0x8000 sets
    // the variant bits above the 14-bit clock sequence.
    const quint16 timeHigh = quint16(((stamp >> 48) & 0x0FFF) | 0x1000);
    const quint16 sequence = quint16(clockSequence | 0x8000);
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(timeLow, 8, 16, QLatin1Char('0'))
        .arg(timeMid, 4, 16, QLatin1Char('0'))
        .arg(timeHigh, 4, 16, QLatin1Char('0'))
        .arg(sequence, 4, 16, QLatin1Char('0'))
        .arg(node, 12, 16, QLatin1Char('0'));
}

} // namespace zorv::editor

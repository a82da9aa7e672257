/*
 * Turns the raw fields of a listing entry into the text the views show, and puts a listing in
 * display order. The member functions deal with directories and absent values, then hand over to
 * static formatters that take plain values. The current time is passed in, so one paint can
 * measure its entries against the same moment.
 */
#include "parts/file_picker/file_item.h"

#include <QTimeZone>

#include <algorithm>

namespace zorv {

std::optional<QString> FileItem::extension() const {
    if (isDirectory)
        return std::nullopt;
    const qsizetype i = name.lastIndexOf(u'.');
    // ".bashrc" (dot at 0) and "README" (-1) have no extension, "a.tar.gz" gives "gz", and "name."
    // gives a present but empty text.
    if (i <= 0)
        return std::nullopt;
    return name.mid(i + 1).toLower();
}

QString FileItem::displaySize() const {
    if (isDirectory || !size)
        return {};
    return sizeText(*size);
}

QString FileItem::displayModifiedAt(const QDateTime &now) const {
    if (!modified || !modified->isValid())
        return {};
    return timeText(*modified, now);
}

QString FileItem::sizeText(qint64 n) {
    constexpr qint64 kb = 1024, mb = 1048576, gb = 1073741824;
    if (n < kb)
        return QString::number(n) + QStringLiteral(" B");
    if (n < mb)
        return QString::number(double(n) / kb, 'f', 1) + QStringLiteral(" KB");
    if (n < gb)
        return QString::number(double(n) / mb, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(n) / gb, 'f', 1) + QStringLiteral(" GB");
}

QString FileItem::timeText(const QDateTime &t, const QDateTime &now) {
    // Whole 24-hour periods, cut toward zero.
    const qint64 days = t.msecsTo(now) / 86400000;
    // Both years must be read in the entry's zone, or the year could be dropped or added wrongly
    // around New Year.
    const QDateTime nowInZone = now.toTimeZone(t.timeZone());
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (days == 0)
        return two(t.time().hour()) + u':' + two(t.time().minute());
    if (days > 0 && days < 7)
        return QString::number(days) + QStringLiteral("天前");
    // A week or more ago, or more than a day ahead: the date.
    const QString monthDay = two(t.date().month()) + u'-' + two(t.date().day());
    if (t.date().year() == nowInZone.date().year())
        return monthDay;
    return QString::number(t.date().year()) + u'-' + monthDay;
}

QString oneLineName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!lineBreak) {
            out.append(name[i]);
            continue;
        }
        out.append(QChar(0x23CE));
        if (c == u'\r' && i + 1 < name.size() && name[i + 1] == u'\n')
            ++i; // CR LF is one break
    }
    return out;
}

void sortFileItems(QList<FileItem> &items) {
    // Names that differ only in case compare equal, and the stable sort keeps them in their
    // incoming order.
    std::stable_sort(items.begin(), items.end(), [](const FileItem &a, const FileItem &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return a.name.toLower() < b.name.toLower();
    });
}

} // namespace zorv

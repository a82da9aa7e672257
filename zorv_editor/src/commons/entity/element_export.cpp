/*
 * Escapes text for HTML content and for attribute values, and turns a stored ARGB number into a
 * web colour. The functions keep no state, and both escapers go over the text once, so an
 * ampersand they write is not escaped again.
 */
#include "zorv_editor/entity/element_export.h"

namespace zorv::editor {

QString htmlSerializeEscape(const QString &text) {
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'&' || c == u'<' || c == u'>' || c == u'\u00A0')
            break;
    }
    // Text without special characters is returned as it is, sharing its data instead of being
    // built anew.
    if (i == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    // The part already scanned is taken over whole: for "a<b" the loop stopped at 1, so "a" is
    // copied and escaping starts at "<".
    out.append(QStringView(text).left(i));
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'\u00A0': out.append(QLatin1String("&nbsp;")); break;
        default: out.append(c);
        }
    }
    return out;
}

// Both kinds of quote are escaped, so the result fits an attribute in either. A non-breaking space
// stays as it is here.
QString htmlAttributeEscape(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'\'': out.append(QLatin1String("&#39;")); break;
        default: out.append(c);
        }
    }
    return out;
}

QString colorToHexWeb(qint64 argb) {
    // Only the low 32 bits are a colour; a value stored as a signed 32-bit number
    // names the same colour as its unsigned form.
    const QString hex = QStringLiteral("%1").arg(quint32(quint64(argb) & 0xFFFFFFFFu), 8, 16, QLatin1Char('0')).toUpper();
    // Eight padded digits are alpha, red, green and blue, and the first two are dropped:
    // 4294901760 is FFFF0000 and gives "#FF0000".
    return QLatin1Char('#') + hex.mid(2);
}

} // namespace zorv::editor

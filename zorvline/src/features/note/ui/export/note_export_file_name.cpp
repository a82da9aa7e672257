/*
 * A name passes through replace, trim, cut and check in that order, so the test for an empty or
 * dots-only stem sees the final text. Picture names are first split into base and suffix; the base
 * goes through the stem function and the suffix is joined on afterwards, so the byte limit covers
 * the base alone.
 */
#include "features/note/ui/export/note_export_file_name.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace zorv {

namespace {

// The text cut to at most `bytes` UTF-8 bytes, at a grapheme boundary.
QString noteExportCutToBytes(const QString &text, int bytes) {
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    // Adds up the bytes grapheme by grapheme. With a limit of 200, 66 CJK characters of 3 bytes
    // use 198 and the next would reach 201, so 66 are kept.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        used += QStringView(text).mid(kept, at - kept).toUtf8().size();
        if (used > bytes)
            break;
        kept = at;
    }
    return text.left(kept);
}

// A suffix that names a file type: letters and digits only, not too long.
bool noteExportIsSuffix(const QString &suffix) {
    if (suffix.isEmpty() || suffix.size() > 8)
        return false;
    for (QChar c : suffix)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

} // namespace

std::optional<QString> noteExportFileStem(const std::optional<QString> &title) {
    if (!title)
        return std::nullopt;
    QString stem;
    stem.reserve(title->size());
    for (QChar c : *title) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        stem += (c == u'/' || c == u'\\' || control) ? QChar(u'_') : c;
    }
    // The second trim is for a cut that lands just after a blank.
    stem = noteExportCutToBytes(stem.trimmed(), kNoteExportStemBytes).trimmed();
    bool onlyDots = true;
    for (QChar c : stem)
        onlyDots = onlyDots && c == u'.';
    if (stem.isEmpty() || onlyDots)
        return std::nullopt;
    return stem;
}

QString noteExportPictureName(const QString &name, const QString &fallbackSuffix) {
    const QString fileName = name.section(u'/', -1).section(u'\\', -1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at position 0 starts no suffix: ".png" is all base.
    QString suffix = dot > 0 ? fileName.mid(dot + 1).toLower() : QString();
    QString base = dot > 0 ? fileName.left(dot) : fileName;
    // "v1.2 final" has the would-be suffix "2 final", which the blank rules out, so the whole name
    // stays the base and the fallback is appended.
    if (!noteExportIsSuffix(suffix)) {
        base = fileName;
        suffix = fallbackSuffix.toLower();
    }
    const QString stem = noteExportFileStem(base).value_or(QStringLiteral("image"));
    return noteExportIsSuffix(suffix) ? stem + u'.' + suffix : stem;
}

} // namespace zorv

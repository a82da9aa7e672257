#include "features/note/ui/detail/dialog/share/note_share_link.h"

#include <QRandomGenerator>
#include <QUrl>

#include <limits>

namespace zorv {

QString noteShareLink(const QString &siteAddress, const QString &shareUuid, bool isPublic, const QString &password) {
    QString base = siteAddress.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    QString link = base + kNoteSharePath + QString::fromLatin1(QUrl::toPercentEncoding(shareUuid));
    if (!isPublic)
        link += QStringLiteral("?") + kNoteSharePasswordParameter + u'=' +
                QString::fromLatin1(QUrl::toPercentEncoding(password));
    return link;
}

QString generateNoteSharePassword() {
    const quint32 count = quint32(kNoteSharePasswordAlphabet.size());
    // The largest multiple of the alphabet's size that 32 bits hold: draws at or above it
    // are thrown away, so every character is equally likely.
    const quint64 range = quint64(std::numeric_limits<quint32>::max()) + 1;
    const quint64 limit = range - range % count;
    QRandomGenerator *random = QRandomGenerator::system();
    QString out;
    while (out.size() < kNoteSharePasswordLength) {
        const quint32 draw = random->generate();
        if (draw >= limit)
            continue;
        out += kNoteSharePasswordAlphabet.at(int(draw % count));
    }
    return out;
}

} // namespace zorv

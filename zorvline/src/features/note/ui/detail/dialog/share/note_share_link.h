#pragma once
// The link of a shared note and the passwords the share dialog makes.
//
// The link is the share site address, "/note/share/", the share's uuid and, for a share
// that is not public, "?p=" and the password. Exactly one slash joins the address and the
// path, and the password is percent-encoded so that "&", "#", "+" and spaces reach the
// shared page as typed (the route's query decoding gives it back).
#include <QString>

namespace zorv {

inline const QString kNoteSharePath = QStringLiteral("/note/share/");
inline const QString kNoteSharePasswordParameter = QStringLiteral("p");
inline const QString kNoteSharePasswordAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
inline constexpr int kNoteSharePasswordLength = 4;

QString noteShareLink(const QString &siteAddress, const QString &shareUuid, bool isPublic, const QString &password);

// Four characters, each drawn uniformly from the 36 of the alphabet with the system's
// random source (rejection sampling: no modulo bias).
QString generateNoteSharePassword();

} // namespace zorv

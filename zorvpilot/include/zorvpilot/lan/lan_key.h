#pragma once
// The LAN key: the secret every connection to the hub proves with TLS-PSK before anything
// it says is read. Written as 24 characters of a 32-letter alphabet in six groups of four
// (120 bits); the pre-shared key is an HMAC-SHA256 derived from the normalised text.
#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <optional>

class QSslPreSharedKeyAuthenticator;
class QNetworkReply;
class QWebSocket;
class QUrl;

namespace zorv::pilot {

inline constexpr char kLanKeyAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr int kLanKeyLength = 24;

// A fresh random key from the system's secure generator, "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX".
QString makeLanKey();
// Blanks and "-" dropped, letters upper-cased, O read as 0, I and L as 1; nothing when the
// result is not 24 characters of the alphabet.
std::optional<QString> normalizeLanKey(const QString &text);
// The normalised key grouped for display.
QString formatLanKey(const QString &normalizedKey);
// The pre-shared key both sides derive from a normalised key.
QByteArray lanPreSharedKey(const QString &normalizedKey);
QByteArray lanPskIdentity();

// TLS 1.2 restricted to PSK suites with an ephemeral key exchange; no certificates.
QSslConfiguration lanTlsConfiguration();
// Answers a PSK request of either side with `psk`. A server refuses (answers no key) when
// the peer names another identity, which fails the handshake.
void answerLanPsk(QSslPreSharedKeyAuthenticator *authenticator, const QByteArray &psk, bool asServer);
// Client helpers: the request's TLS set-up and the PSK answer for one reply or socket.
void attachLanKey(QNetworkReply *reply, const QByteArray &psk);
void attachLanKey(QWebSocket *socket, const QByteArray &psk);
// "https://host:port" + path and "wss://host:port" + path (IPv6 hosts in brackets).
QUrl lanHttpsUrl(const QString &host, int port, const QString &path);
QUrl lanWebSocketUrl(const QString &host, int port, const QString &path);

} // namespace zorv::pilot

/*
 * Turns a LAN key between its typed and its plain form, derives the TLS pre-shared key from it and
 * hands that to the handshakes of HTTP replies and web sockets. Typed text goes through
 * normalizeLanKey() and then lanPreSharedKey(); the resulting bytes go to attachLanKey() on a
 * client or to answerLanPsk() on either side. Both ends must agree on the label, the identity and
 * a cipher suite, or the handshake fails.
 */
#include "zorvpilot/lan/lan_key.h"

#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslPreSharedKeyAuthenticator>
#include <QUrl>
#include <QWebSocket>

#include <cstring>

namespace zorv::pilot {

namespace {

// The message of the HMAC in lanPreSharedKey(): changing it changes each derived key, so devices
// with the old label could no longer connect.
constexpr char kLanPskLabel[] = "zorvline-lan-psk-v1";
constexpr char kLanPskIdentityText[] = "zorvline-lan";

QUrl lanKeyUrl(const QString &scheme, const QString &host, int port, const QString &path) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);
    return url;
}

} // namespace

QString makeLanKey() {
    QString key;
    key.reserve(kLanKeyLength);
    auto *random = QRandomGenerator::system();
    // bounded(32) gives 0 to 31, so the alphabet must have at least 32 characters.
    for (int i = 0; i < kLanKeyLength; ++i)
        key.append(QLatin1Char(kLanKeyAlphabet[random->bounded(32)]));
    return formatLanKey(key);
}

std::optional<QString> normalizeLanKey(const QString &text) {
    QString out;
    out.reserve(kLanKeyLength);
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        QChar u = c.toUpper();
        // Letters easily mistaken for digits are read as those digits, so `o1l` and `011` give the
        // same key.
        if (u == QLatin1Char('O'))
            u = QLatin1Char('0');
        else if (u == QLatin1Char('I') || u == QLatin1Char('L'))
            u = QLatin1Char('1');
        // Zero is tested first because strchr() also finds the alphabet's terminating null and
        // would accept it.
        if (u.unicode() == 0 || u.unicode() > 0x7F || !std::strchr(kLanKeyAlphabet, char(u.unicode())))
            return std::nullopt;
        out.append(u);
        if (out.size() > kLanKeyLength)
            return std::nullopt;
    }
    if (out.size() != kLanKeyLength)
        return std::nullopt;
    return out;
}

QString formatLanKey(const QString &normalizedKey) {
    QString out;
    for (qsizetype i = 0; i < normalizedKey.size(); ++i) {
        // Sets a dash between groups of four and none at the end: `ABCDEFGH` becomes `ABCD-EFGH`.
        if (i > 0 && i % 4 == 0)
            out.append(QLatin1Char('-'));
        out.append(normalizedKey[i]);
    }
    return out;
}

// Gives 32 bytes. The text must be normalised first, since a dash or a lower-case letter would
// give a different key.
QByteArray lanPreSharedKey(const QString &normalizedKey) {
    return QMessageAuthenticationCode::hash(QByteArray(kLanPskLabel), normalizedKey.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray lanPskIdentity() { return QByteArray(kLanPskIdentityText); }

QSslConfiguration lanTlsConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2);
    // No certificate is checked: the suites below authenticate by the shared key instead.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    QList<QSslCipher> ciphers;
    for (const char *name : {"ECDHE-PSK-CHACHA20-POLY1305", "ECDHE-PSK-AES256-CBC-SHA384", "ECDHE-PSK-AES128-CBC-SHA256"}) {
        const QSslCipher cipher(QString::fromLatin1(name), QSsl::TlsV1_2);
        // A suite the TLS library does not offer gives a null cipher and is left out.
        if (!cipher.isNull())
            ciphers.append(cipher);
    }
    config.setCiphers(ciphers);
    return config;
}

void answerLanPsk(QSslPreSharedKeyAuthenticator *authenticator, const QByteArray &psk, bool asServer) {
    if (!authenticator || psk.isEmpty())
        return;
    // Leaving the authenticator without a key makes the handshake fail for a client with another
    // identity.
    if (asServer && authenticator->identity() != lanPskIdentity())
        return;
    if (!asServer)
        authenticator->setIdentity(lanPskIdentity());
    authenticator->setPreSharedKey(psk);
}

// Adds only the key; unlike the socket overload it sets no TLS configuration, which a reply takes
// from its request.
void attachLanKey(QNetworkReply *reply, const QByteArray &psk) {
    QObject::connect(reply, &QNetworkReply::preSharedKeyAuthenticationRequired, reply,
                     [psk](QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, psk, false); });
}

void attachLanKey(QWebSocket *socket, const QByteArray &psk) {
    // Must happen before the socket is opened, as the handshake uses the configuration set by
    // then.
    socket->setSslConfiguration(lanTlsConfiguration());
    QObject::connect(socket, &QWebSocket::preSharedKeyAuthenticationRequired, socket,
                     [psk](QSslPreSharedKeyAuthenticator *a) { answerLanPsk(a, psk, false); });
}

QUrl lanHttpsUrl(const QString &host, int port, const QString &path) {
    return lanKeyUrl(QStringLiteral("https"), host, port, path);
}

QUrl lanWebSocketUrl(const QString &host, int port, const QString &path) {
    return lanKeyUrl(QStringLiteral("wss"), host, port, path);
}

} // namespace zorv::pilot

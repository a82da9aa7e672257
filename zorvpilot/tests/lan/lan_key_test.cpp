/*
 * Follows the LAN key along its whole path: a fresh key is made and shaped, typed text is read
 * back into 24 bare characters, and those characters become the pre-shared key that answers a TLS
 * handshake. Reading yields an empty optional for text it can't accept, so the result has to be
 * tested before a key is derived from it. The cases share no state. Fixed keys pin the derived
 * bytes and the identity to exact values, so a change to either shows up here.
 */
#include "test_printers.h"
#include "zorvpilot/lan/lan_key.h"

#include <QRegularExpression>
#include <QSet>
#include <QSslCipher>
#include <QSslPreSharedKeyAuthenticator>
#include <gtest/gtest.h>

using namespace zorv::pilot;

TEST(LanKey, NewKeysAreSixGroupsOfFourFromTheAlphabetAndDiffer) {
    // The class holds 32 characters: the ten digits and the capital letters without I, L, O and U.
    const QRegularExpression shape(QStringLiteral("^([0-9A-HJKMNP-TV-Z]{4}-){5}[0-9A-HJKMNP-TV-Z]{4}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString key = makeLanKey();
        EXPECT_TRUE(shape.match(key).hasMatch()) << key.toStdString();
        EXPECT_EQ(normalizeLanKey(key), QString(key).remove(QLatin1Char('-')));
        seen.insert(key);
    }
    // The set drops repeats, so a key made twice would leave fewer than 200 entries.
    EXPECT_EQ(seen.size(), 200);
}

TEST(LanKey, ReadingForgivesBlanksDashesCaseAndLookAlikes) {
    const QString canonical = QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ01");
    struct Case {
        QString typed;
        std::optional<QString> reads;
    };
    // The last row is 24 characters long, so it passes a check of length and has to be refused for
    // its characters.
    const Case cases[] = {
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01"), canonical},
        {QStringLiteral(" abcd efgh-jkmn\tpqrs tvwx yzol "), canonical},  // o -> 0, l -> 1
        {QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ0I"), canonical},           // I -> 1
        {QStringLiteral("OOOO-OOOO-OOOO-OOOO-OOOO-OOOO"), QStringLiteral("000000000000000000000000")},
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ0"), std::nullopt},   // 23
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ012"), std::nullopt}, // 25
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ0U"), std::nullopt},  // U is not in the alphabet
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ0中"), std::nullopt},
        {QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ0!"), std::nullopt},
        {QString(), std::nullopt},
        {QString(QChar(0)).repeated(24), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeLanKey(c.typed), c.reads) << c.typed.toStdString();
    EXPECT_EQ(formatLanKey(canonical), QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01"));
}

TEST(LanKey, PreSharedKeyIsTheHmacOfTheNormalisedKey) {
    EXPECT_EQ(lanPreSharedKey(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ01")).toHex(),
              "d26a7b959a521a51868b348c82156b5665ceed37a5f63fc7f7814713f9898031");
    EXPECT_EQ(lanPskIdentity(), "zorvline-lan");
    EXPECT_NE(lanPreSharedKey(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ02")),
              lanPreSharedKey(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ01")));
    // Only PSK suites with an ephemeral exchange are offered.
    const auto ciphers = lanTlsConfiguration().ciphers();
    ASSERT_FALSE(ciphers.isEmpty());
    for (const QSslCipher &c : ciphers)
        EXPECT_TRUE(c.name().startsWith(QStringLiteral("ECDHE-PSK-"))) << c.name().toStdString();
}

TEST(LanKey, ServerAnswersOnlyOurIdentity) {
    const QByteArray psk = lanPreSharedKey(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ01"));
    QSslPreSharedKeyAuthenticator client;
    answerLanPsk(&client, psk, false);
    EXPECT_EQ(client.identity(), "zorvline-lan");
    EXPECT_EQ(client.preSharedKey(), psk);
    QSslPreSharedKeyAuthenticator stranger;
    // A default-made authenticator has an empty identity, so with the last argument true nothing
    // matches and the key stays unset.
    answerLanPsk(&stranger, psk, true); // the peer named no identity
    EXPECT_TRUE(stranger.preSharedKey().isEmpty());
}

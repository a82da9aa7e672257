// Runs against a real Secret Service (a private D-Bus session with gnome-keyring).
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;

TEST(KeychainSecretStore, StoresReadsAndRemoves) {
    KeychainSecretStore store(QStringLiteral("zorvline-test"));
    const QString key = QStringLiteral("space-key-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(test::run(store.read(key)).has_value());
    test::run(store.write(key, QStringLiteral("s3cret 密钥")));
    EXPECT_EQ(test::run(store.read(key)), QStringLiteral("s3cret 密钥"));
    test::run(store.write(key, QStringLiteral("changed")));
    EXPECT_EQ(test::run(store.read(key)), QStringLiteral("changed"));
    test::run(store.remove(key));
    EXPECT_FALSE(test::run(store.read(key)).has_value());
    // Removing a missing secret is not an error.
    EXPECT_NO_THROW(test::run(store.remove(key)));
}

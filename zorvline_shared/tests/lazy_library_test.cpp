#include "zorvline_shared/crypto_functions.h"
#include "zorvline_shared/lazy_library.h"
#include "zorvline_shared/zip_archive.h"

#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

using zorv::LazyLibrary;
using zorv::LazyLibraryError;

namespace {

bool lazyLibraryTestMapped(const char *library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

QString lazyLibraryTestHex(const unsigned char *bytes, unsigned int size) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), int(size)).toHex());
}

// In a process of its own (the test process may have opened them already): whether libzip and
// libcrypto are mapped before and after their first use, and what that use gave.
const char *const kLazyLibraryChild = "lazy-library-first-use";
const zorv::test::ChildMode lazyLibraryChild(kLazyLibraryChild, [] {
    QTextStream out(stdout);
    out << "crypto before " << lazyLibraryTestMapped("libcrypto.so") << Qt::endl;
    const zorv::CryptoFunctions &crypto = zorv::crypto();
    EVP_MD_CTX *context = crypto.EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool hashed = context && crypto.EVP_DigestInit_ex(context, crypto.EVP_sha256(), nullptr) == 1 &&
                        crypto.EVP_DigestUpdate(context, "abc", 3) == 1 &&
                        crypto.EVP_DigestFinal_ex(context, digest, &size) == 1;
    crypto.EVP_MD_CTX_free(context);
    out << "sha256 " << (hashed ? lazyLibraryTestHex(digest, size) : QStringLiteral("failed")) << Qt::endl;
    out << "crypto after " << lazyLibraryTestMapped("libcrypto.so") << Qt::endl;
    // libzip brings libcrypto with it: the digest comes first.
    out << "zip before " << lazyLibraryTestMapped("libzip.so") << Qt::endl;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("first.zip"));
    {
        zorv::ZipWriter writer(path);
        writer.addBytes(QStringLiteral("会议/记录.txt"), "第一次");
        writer.commit();
    }
    zorv::ZipReader reader(path);
    out << "zip read " << QString::fromUtf8(reader.read(reader.indexOf(QStringLiteral("会议/记录.txt")))) << Qt::endl;
    out << "zip after " << lazyLibraryTestMapped("libzip.so") << Qt::endl;
    return 0;
});

} // namespace

// libzip and libcrypto are opened at their first archive and digest, not when the process starts;
// what they do is the same.
TEST(LazyLibrary, LibzipAndLibcryptoAreOpenedAtTheirFirstUse) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(kLazyLibraryChild)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    for (const char *line : {"crypto before 0", "sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                             "crypto after 1", "zip before 0", "zip read 第一次", "zip after 1"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << line << " not in:\n" << said.toStdString();
}

// A library that is not there, or lacks a name, fails with an error that says which; the failure
// is not kept, and a library that is there gives its functions.
TEST(LazyLibrary, AMissingLibraryOrNameIsAnErrorNamingIt) {
    struct Case {
        const char *what;
        const char *soname, *name;
        const char *error; // empty: found
    };
    const Case cases[] = {
        {"no such library", "libzorv-none-such.so.0", "zorvNothing", "libzorv-none-such.so.0 cannot be opened"},
        {"no such name", "libz.so.1", "zorvNothing", "libz.so.1 has no zorvNothing"},
        {"found", "libz.so.1", "zlibVersion", ""},
    };
    for (const Case &c : cases) {
        LazyLibrary library(c.soname);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                void *found = library.address(c.name);
                EXPECT_STREQ(c.error, "") << c.what << ": found";
                EXPECT_NE(found, nullptr) << c.what;
            } catch (const LazyLibraryError &e) {
                EXPECT_NE(std::strstr(e.what(), c.error), nullptr) << c.what << ": " << e.what();
                EXPECT_STRNE(c.error, "") << c.what << ": " << e.what();
            }
        }
    }
    LazyLibrary zlib("libz.so.1");
    const auto version = zlib.function<decltype(&::zlibVersion)>("zlibVersion");
    EXPECT_STREQ(version(), zlibVersion());
}

// A library a test takes away fails as a missing one, also once opened, until it is given back.
TEST(LazyLibrary, ALibraryTakenAwayByATestFailsAsAMissingOne) {
    LazyLibrary zlib("libz.so.1");
    EXPECT_NE(zlib.address("zlibVersion"), nullptr);
    LazyLibrary unopened("libz.so.1");
    LazyLibrary::setMissingForTests("libz.so.1", true);
    for (LazyLibrary *library : {&zlib, &unopened}) {
        try {
            library->address("zlibVersion");
            ADD_FAILURE() << "found while taken away";
        } catch (const LazyLibraryError &e) {
            EXPECT_NE(std::strstr(e.what(), "libz.so.1 cannot be opened"), nullptr) << e.what();
        }
    }
    LazyLibrary::setMissingForTests("libz.so.1", false);
    EXPECT_NE(zlib.address("zlibVersion"), nullptr);
}

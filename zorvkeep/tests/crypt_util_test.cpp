/*
 * Checks the byte layout of encrypted blocks and files, the derived key, and how damaged input or
 * a wrong key is reported. A block is a 16-byte IV followed by AES-256-CTR ciphertext of padded
 * data, and a file is a row of such blocks, each behind a 4-byte big-endian length. Two tests
 * compare against the openssl command, which has to be installed and offer "kdf". Stored data
 * depends on this layout, so a change to the sizes expected here makes existing files unreadable.
 */
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "testsupport/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;

namespace {
// Gives the text of the exception, or an empty string if none came, so comparing with an expected
// text also fails when the call succeeds.
QString errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}
QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    // The buffer starts uninitialised and this loop fills each byte. The bound is exclusive, so
    // values run from 0 to 255.
    for (auto &c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    return b;
}
} // namespace

TEST(CryptUtilTest, BlockSizes) {
    ZorvkeepCryptUtil crypt("key-id", "pass phrase");
    // One byte is padded to 16, plus 16 for the IV: 32. Data of exactly 16 bytes gets a whole
    // extra block of padding: 16 + 32 = 48.
    EXPECT_EQ(crypt.encrypt(QByteArray(1, 'a')).size(), 32);
    EXPECT_EQ(crypt.encrypt(QByteArray(16, 'a')).size(), 48);
    // Empty input stays empty in both directions, without an IV or padding.
    EXPECT_EQ(crypt.encrypt({}).size(), 0);
    EXPECT_EQ(crypt.decrypt({}).size(), 0);
    for (int n : {1, 15, 16, 17, 1000}) {
        const QByteArray data = randomBytes(n);
        EXPECT_EQ(crypt.decrypt(crypt.encrypt(data)), data) << n;
    }
    // Each call draws a new IV, so equal data gives different bytes. Encrypted blocks cannot be
    // compared to find equal content.
    EXPECT_NE(crypt.encrypt("same"), crypt.encrypt("same"));
}

TEST(CryptUtilTest, KeysAndRefusals) {
    EXPECT_EQ(ZorvkeepCryptUtil("k", "s").key(), ZorvkeepCryptUtil("k", "s").key());
    EXPECT_NE(ZorvkeepCryptUtil("k", "s").key(), ZorvkeepCryptUtil("k2", "s").key());
    EXPECT_NE(ZorvkeepCryptUtil("k", "s").key(), ZorvkeepCryptUtil("k", "s2").key());
    EXPECT_EQ(errorOf([] { ZorvkeepCryptUtil("", "s"); }), "密钥不能为空");
    EXPECT_EQ(errorOf([] { ZorvkeepCryptUtil("k", ""); }), "密钥不能为空");
    // PBKDF2-HMAC-SHA256, 10,000 rounds, salt = key id: cross-checked with OpenSSL's kdf tool.
    QProcess kdf;
    kdf.start("openssl", {"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "pass:pass phrase", "-kdfopt",
                          "salt:key-id", "-kdfopt", "iter:10000", "PBKDF2"});
    ASSERT_TRUE(kdf.waitForFinished(5000));
    // The tool prints upper-case pairs with colons between them, while toHex() gives plain lower
    // case.
    const QByteArray hex = kdf.readAllStandardOutput().trimmed().replace(":", "").toLower();
    EXPECT_EQ(hex, ZorvkeepCryptUtil("key-id", "pass phrase").key().toHex());
}

TEST(CryptUtilTest, DecryptFailures) {
    ZorvkeepCryptUtil crypt("k", "s");
    // Sixteen bytes are an IV with nothing behind it, which fails as a decryption. Fifteen cannot
    // even hold the IV and count as a bad argument, with another exception type.
    EXPECT_TRUE(errorOf([&] { crypt.decrypt(QByteArray(16, 'x')); }).startsWith("解密失败: "));
    EXPECT_EQ(errorOf([&] { crypt.decrypt(QByteArray(15, 'x')); }), "加密数据格式错误：数据长度不足");
    EXPECT_THROW(crypt.decrypt(QByteArray(16, 'x')), ZorvkeepError);
    EXPECT_THROW(crypt.decrypt(QByteArray(15, 'x')), ArgumentError);
}

TEST(CryptUtilTest, WrongKeyIsDetectedNotReturnedAsData) {
    ZorvkeepCryptUtil right("k", "right");
    ZorvkeepCryptUtil wrong("k", "wrong");
    int detected = 0;
    for (int i = 0; i < 64; ++i) {
        const QByteArray block = right.encrypt(randomBytes(100));
        try {
            wrong.decrypt(block);
        } catch (const ZorvkeepError &e) {
            EXPECT_TRUE(e.message().contains("密钥错误")) << e.message().toStdString();
            ++detected;
        }
    }
    // A padding that happens to hold lets about 1 in 256 through; the engine's
    // gzip check after decrypting catches those (see the message tests).
    EXPECT_GE(detected, 60);
}

TEST(CryptUtilTest, FileFormatOfLargeFile) {
    QTemporaryDir dir;
    // One byte more than 1 MiB, which forces a second record.
    const QByteArray data = randomBytes(1048577);
    FileUtils::writeAll(dir.path() + "/src", data);
    ZorvkeepCryptUtil crypt("k", "s");
    // The folder "out" does not exist yet, so the call has to create it.
    run(crypt.encryptFile(dir.path() + "/src", dir.path() + "/out/src.enc"));
    const QByteArray enc = FileUtils::readAll(dir.path() + "/out/src.enc");
    // The first record takes 4 + 16 + 1048576 + 16 = 1048612 bytes and the second 4 + 16 + 16 =
    // 36, together 1048648.
    ASSERT_EQ(enc.size(), 1048648);
    EXPECT_EQ(qFromBigEndian<quint32>(enc.constData()), 1048608u);
    EXPECT_EQ(qFromBigEndian<quint32>(enc.constData() + 4 + 1048608), 32u);
    run(crypt.decryptFile(dir.path() + "/out/src.enc", dir.path() + "/back"));
    EXPECT_EQ(FileUtils::readAll(dir.path() + "/back"), data);

    FileUtils::writeAll(dir.path() + "/empty", {});
    run(crypt.encryptFile(dir.path() + "/empty", dir.path() + "/empty.enc"));
    // An empty file has no records, so not even a length is written.
    EXPECT_EQ(FileUtils::getFileLength(dir.path() + "/empty.enc"), 0);
    EXPECT_THROW(run(crypt.encryptFile(dir.path() + "/missing", dir.path() + "/m.enc")), FileSystemError);
    // A source that cannot be read must not leave a target behind, since an empty one would pass
    // for an encrypted empty file.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/m.enc"));
}

TEST(CryptUtilTest, BrokenFilesLeaveNoTarget) {
    QTemporaryDir dir;
    ZorvkeepCryptUtil crypt("k", "s");
    // Decrypts the given bytes as a file and returns the error text. It also checks each time that
    // no target was left, not even a partly written one.
    auto failure = [&](const QByteArray &content) {
        FileUtils::writeAll(dir.path() + "/bad.enc", content);
        QString text;
        try {
            run(crypt.decryptFile(dir.path() + "/bad.enc", dir.path() + "/plain"));
        } catch (const std::exception &e) {
            text = errorText(e);
        }
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/plain"));
        return text;
    };
    // Three bytes are too few for the 4-byte length itself.
    EXPECT_EQ(failure("abc"), "文件格式错误：数据不完整");
    QByteArray tooLong(4, '\0');
    qToBigEndian<quint32>(1000, tooLong.data());
    EXPECT_EQ(failure(tooLong + "12345678"), "无效的块长度: 1000");
    QByteArray cut(4, '\0');
    qToBigEndian<quint32>(8, cut.data());
    // The record announces 8 bytes and 4 follow, which counts as incomplete data. The 1000
    // announced above, with 8 bytes following, is reported as a bad length.
    EXPECT_EQ(failure(cut + "1234"), "文件格式错误：数据不完整");
    // A record under the wrong key: reported, and no garbage stays behind.
    FileUtils::writeAll(dir.path() + "/src", QByteArray(5000, 'z'));
    // The key id is the same and only the passphrase differs, so the file is well formed and fails
    // only in decryption.
    run(ZorvkeepCryptUtil("k", "other").encryptFile(dir.path() + "/src", dir.path() + "/other.enc"));
    FileUtils::writeAll(dir.path() + "/bad.enc", FileUtils::readAll(dir.path() + "/other.enc"));
    const QString text = failure(FileUtils::readAll(dir.path() + "/other.enc"));
    EXPECT_TRUE(text.startsWith("文件解密失败: ")) << text.toStdString();
}

TEST(CryptUtilTest, OneRecordDecryptsWithOpensslEnc) {
    QTemporaryDir dir;
    const QByteArray data("a record of the private space, 同步消息");
    FileUtils::writeAll(dir.path() + "/src", data);
    ZorvkeepCryptUtil crypt("key-id", "secret");
    run(crypt.encryptFile(dir.path() + "/src", dir.path() + "/src.enc"));
    const QByteArray enc = FileUtils::readAll(dir.path() + "/src.enc");
    const quint32 length = qFromBigEndian<quint32>(enc.constData());
    // The text has 43 bytes in UTF-8 and is padded to 48. With the IV the length is 64 and the
    // file 68 bytes, so it holds a single record.
    ASSERT_EQ(qsizetype(4 + length), enc.size());
    // Bytes 0 to 3 are the length, 4 to 19 the IV, and the ciphertext starts at 20.
    const QByteArray iv = enc.mid(4, 16);
    FileUtils::writeAll(dir.path() + "/cipher", enc.mid(20));
    QProcess openssl;
    // The raw key is passed with -K, so openssl derives nothing itself. CTR is a stream mode, so
    // the padding stays in its output and is taken off below.
    openssl.start("openssl", {"enc", "-d", "-aes-256-ctr", "-nopad", "-K", QString::fromLatin1(crypt.key().toHex()), "-iv",
                              QString::fromLatin1(iv.toHex()), "-in", dir.path() + "/cipher"});
    ASSERT_TRUE(openssl.waitForFinished(5000));
    QByteArray plain = openssl.readAllStandardOutput();
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // The last byte tells how many padding bytes there are, and each of them holds that same
    // number, here 5. The range is checked before the number is used to cut.
    const int pad = plain.back();
    ASSERT_GE(pad, 1);
    ASSERT_LE(pad, 16);
    EXPECT_EQ(plain.right(pad), QByteArray(pad, char(pad)));
    plain.chop(pad);
    EXPECT_EQ(plain, data);
}

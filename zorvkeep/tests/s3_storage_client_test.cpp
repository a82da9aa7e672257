#include "storage_listing.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/minio_storage_client.h"
#include "zorvkeep/s3_client.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <optional>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::paths;
using zorvkeep::test::S3rverServer;
using zorvkeep::test::StubS3Server;

namespace {
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}
} // namespace

// The published examples of Signature Version 4 for S3.
TEST(S3SignerTest, PublishedExamples) {
    const QDateTime time(QDate(2013, 5, 24), QTime(0, 0), QTimeZone::utc());
    const QByteArray emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const QString secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    S3Signer::Request get;
    get.method = "GET";
    get.canonicalUri = "/test.txt";
    get.headers = {{"Host", "examplebucket.s3.amazonaws.com"},
                   {"Range", "bytes=0-9"},
                   {"x-amz-content-sha256", emptyHash},
                   {"x-amz-date", "20130524T000000Z"}};
    get.payloadHash = emptyHash;
    EXPECT_EQ(S3Signer::authorization(get, time, "us-east-1", "AKIAIOSFODNN7EXAMPLE", secret),
              QByteArray("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
                         "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
                         "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"));
    S3Signer::Request list;
    list.method = "GET";
    list.canonicalUri = "/";
    list.query = {{"prefix", "J"}, {"max-keys", "2"}};
    list.headers = {{"host", "examplebucket.s3.amazonaws.com"}, {"x-amz-content-sha256", emptyHash},
                    {"x-amz-date", "20130524T000000Z"}};
    list.payloadHash = emptyHash;
    EXPECT_TRUE(S3Signer::authorization(list, time, "us-east-1", "AKIAIOSFODNN7EXAMPLE", secret)
                    .endsWith("Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"));
    EXPECT_EQ(S3Signer::canonicalQuery({{"b", "x y"}, {"a", "1/2"}, {"list-type", "2"}}), "a=1%2F2&b=x%20y&list-type=2");
    EXPECT_EQ(S3Signer::uriEncode("a b/ü~", true), "a%20b/%C3%BC~");
}

class S3rverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new S3rverServer;
        if (!server->start()) {
            startError = server->error();
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) {
            if (!QFileInfo::exists(S3rverServer::scriptPath()))
                GTEST_SKIP() << startError.toStdString();
            GTEST_FAIL() << startError.toStdString();
        }
        client = std::make_unique<MinioStorageClient>(server->endpoint(), "S3RVER", "S3RVER", S3rverServer::kBucket, "");
    }
    static inline S3rverServer *server = nullptr;
    static inline QString startError;
    std::unique_ptr<MinioStorageClient> client;
    QTemporaryDir local;
};

TEST_F(S3rverTest, ObjectsAndFolders) {
    run(client->writeFile("x/a.txt", "A"));
    run(client->writeFile("\\x\\sub\\b.txt", "B"));
    run(client->createFolder("x/sub"));
    EXPECT_EQ(paths(run(client->listFiles("x"))), (QStringList{"x/a.txt", "x/sub/"}));
    EXPECT_TRUE(paths(run(client->listFiles(""))).contains("x/"));
    EXPECT_TRUE(run(client->listFiles("nothing/here")).isEmpty());
    EXPECT_EQ(run(client->readFile("x/sub/b.txt")), QByteArray("B"));
    EXPECT_FALSE(run(client->readFile("x/none")).has_value());
    EXPECT_EQ(failureOf(client->downloadFile("x/none", local.path() + "/n")), "文件不存在: x/none");
    FileUtils::writeAll(local.path() + "/big", QByteArray(200000, 'q'));
    run(client->uploadFile("x/big", local.path() + "/big"));
    run(client->downloadFile("x/big", local.path() + "/d/big"));
    EXPECT_EQ(FileUtils::readAll(local.path() + "/d/big"), QByteArray(200000, 'q'));
    run(client->writeFile("x/empty", ""));
    EXPECT_EQ(run(client->readFile("x/empty")), QByteArray(""));
    // Ranged reads and sizes through the S3 client itself.
    S3Client &s3 = const_cast<S3Client &>(client->client());
    EXPECT_EQ(run(s3.getObject(S3rverServer::kBucket, "x/a.txt", QPair<qint64, qint64>(0, 1))), QByteArray("A"));
    EXPECT_EQ(run(s3.headObject(S3rverServer::kBucket, "x/big")), 200000);
    run(client->deleteFile("x/a.txt"));
    run(client->deleteFile("x/a.txt"));
    run(client->deleteFolder("x"));
    EXPECT_TRUE(run(client->listFiles("x")).isEmpty());
}

namespace {
QByteArray s3Version(int i) { return QByteArray("version ") + QByteArray::number(i) + ' ' + QByteArray(3000, 'v'); }

QCoro::Task<> rewriteRepeatedly(MinioStorageClient *writer, QString path, int times, bool *writing) {
    for (int i = 1; i <= times; ++i)
        co_await writer->writeFile(path, s3Version(i));
    *writing = false;
}

// Reads `path` until the writes end; answers what was wrong with any read.
QCoro::Task<QStringList> readWhileWriting(MinioStorageClient *reader, QString path, const bool *writing, int *reads) {
    QStringList wrong;
    while (*writing) {
        QString failure;
        try {
            const std::optional<QByteArray> value = co_await reader->readFile(path);
            if (!value || !value->startsWith("version ") || !value->endsWith(QByteArray(3000, 'v')))
                failure = QStringLiteral("a part: ") + QString::fromLatin1(value.value_or("(none)").left(20));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty())
            wrong << failure;
        ++*reads;
    }
    co_return wrong;
}
} // namespace

// S3 replaces an object whole: reads while another client keeps rewriting it get one of the
// written versions, never an error or a part of one.
TEST_F(S3rverTest, ReadsDuringRewritesGetAWholeVersion) {
    MinioStorageClient writer(server->endpoint(), "S3RVER", "S3RVER", S3rverServer::kBucket, "");
    run(writer.writeFile("race/device.json", s3Version(0)));
    bool writing = true;
    int reads = 0;
    QCoro::Task<> writes = rewriteRepeatedly(&writer, "race/device.json", 300, &writing);
    const QStringList wrong = run(readWhileWriting(client.get(), "race/device.json", &writing, &reads));
    run(std::move(writes));
    EXPECT_GT(reads, 50);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << reads << " reads: " << wrong.value(0).toStdString();
}

TEST_F(S3rverTest, FolderMarkersAndDeleteFolder) {
    run(client->createFolder("a"));
    EXPECT_EQ(run(client->readFile("a/")), QByteArray(""));
    run(client->writeFile("a/x", "1"));
    run(client->writeFile("a/y/z", "2"));
    run(client->deleteFolder("a"));
    EXPECT_FALSE(run(client->readFile("a/x")).has_value());
    EXPECT_FALSE(run(client->readFile("a/y/z")).has_value());
    EXPECT_FALSE(run(client->readFile("a/")).has_value());
}

TEST_F(S3rverTest, WrongCredentialsFail) {
    MinioStorageClient wrong(server->endpoint(), "NOBODY", "x", S3rverServer::kBucket, "");
    EXPECT_TRUE(failureOf(wrong.writeFile("w", "x")).contains("InvalidAccessKeyId"));
}

// A wrong secret or access key passed the set-up's check (there was none for S3) and failed
// every later request. The check lists the bucket and names the refusal, as WebDAV's does.
TEST_F(S3rverTest, TheBaseFolderCheckProvesTheKeysAndTheBucket) {
    struct Case {
        const char *name;
        QString accessKey, secretKey, bucket;
        QString failure; // empty: the check passes
        std::optional<int> status;
    };
    const QString bucket = QString::fromLatin1(S3rverServer::kBucket);
    const Case cases[] = {
        {"the right keys", "S3RVER", "S3RVER", bucket, QString(), std::nullopt},
        {"a wrong secret", "S3RVER", "not-the-secret", bucket,
         "无法访问同步文件夹: 403 SignatureDoesNotMatch, Bucket: " + bucket, 403},
        {"a wrong access key", "NOBODY", "S3RVER", bucket, "无法访问同步文件夹: 403 InvalidAccessKeyId, Bucket: " + bucket,
         403},
        {"a bucket that is not there", "S3RVER", "S3RVER", "no-such-bucket",
         "无法访问同步文件夹: 404 NoSuchBucket, Bucket: no-such-bucket", 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MinioStorageClient s3(server->endpoint(), c.accessKey, c.secretKey, c.bucket, "");
        std::optional<int> status;
        QString failure;
        try {
            run(s3.ensureBaseFolder());
        } catch (const HttpError &e) {
            failure = e.message();
            status = e.statusCode();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(failure.contains(c.secretKey)) << "the secret stays out of the message";
    }
}

// What we store, an independent client reads and lists (s3cmd from Debian).
TEST_F(S3rverTest, ObjectsReadByS3cmd) {
    const QString s3cmd = QStandardPaths::findExecutable("s3cmd");
    if (s3cmd.isEmpty())
        GTEST_SKIP() << "s3cmd is not installed (zorvkeep/deps/apt.txt lists it)";
    const QByteArray data = GZipUtil::compressBytes("{\"uuid\":\"u1\"}");
    run(client->writeFile("zorvline/public/messages/d1/2025-03-07-10.msg-0.gz", data));
    run(client->writeFile("zorvline/public/messages/d1/2025-03-07-10.msg-0.gz.sha256", Sha256Util::sha256Bytes(data).toUtf8()));
    const QString host = QString("127.0.0.1:%1").arg(server->port());
    FileUtils::writeAll(local.path() + "/s3cfg",
                        QString("[default]\naccess_key = S3RVER\nsecret_key = S3RVER\nhost_base = %1\nhost_bucket = %1\n"
                                "use_https = False\nsignature_v2 = False\nbucket_location = us-east-1\n")
                            .arg(host)
                            .toUtf8());
    auto s3cmdRun = [&](const QStringList &args) {
        QProcess p;
        p.start(s3cmd, QStringList{"-c", local.path() + "/s3cfg", "--no-progress"} + args);
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString listing = s3cmdRun({"ls", QString("s3://%1/zorvline/public/messages/d1/").arg(S3rverServer::kBucket)});
    EXPECT_TRUE(listing.contains("2025-03-07-10.msg-0.gz.sha256")) << listing.toStdString();
    s3cmdRun({"get", "--force", QString("s3://%1/zorvline/public/messages/d1/2025-03-07-10.msg-0.gz").arg(S3rverServer::kBucket),
              local.path() + "/got.gz"});
    EXPECT_EQ(FileUtils::readAll(local.path() + "/got.gz"), data);
    // And what it stores, we read.
    FileUtils::writeAll(local.path() + "/theirs.txt", "from s3cmd");
    s3cmdRun({"put", local.path() + "/theirs.txt", QString("s3://%1/other/theirs.txt").arg(S3rverServer::kBucket)});
    EXPECT_EQ(run(client->readFile("other/theirs.txt")), QByteArray("from s3cmd"));
    EXPECT_EQ(paths(run(client->listFiles("other"))), QStringList{"other/theirs.txt"});
}

class S3StubTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(stub.start()); }
    MinioStorageClient makeClient() { return MinioStorageClient(stub.endpoint(), "ak", "sk", "bkt", ""); }
    StubS3Server stub;
};

// A server that lists only in the second form is checked with it; one that lists in neither
// cannot be checked and is let through.
TEST_F(S3StubTest, TheBaseFolderCheckFallsBackToV2) {
    auto client = makeClient();
    const std::pair<QSet<QString>, int> cases[] = {{{}, 0}, {{"list"}, 1}, {{"list", "list2"}, 1}};
    for (const auto &[refused, v2Listings] : cases) {
        stub.notImplemented = refused;
        stub.requests.clear();
        EXPECT_EQ(failureOf(client.ensureBaseFolder()), QString());
        int v2 = 0;
        for (const auto &r : stub.requests)
            v2 += r.target.contains("list-type=2") ? 1 : 0;
        EXPECT_EQ(v2, v2Listings);
    }
}

TEST_F(S3StubTest, ListingFallsBackToV2AndFollowsPages) {
    for (const char *k : {"p/a", "p/b", "p/c/d", "p/c/e", "p/f/", "q/x"})
        stub.objects.insert(QString("bkt/") + k, "1");
    stub.pageSize = 1;
    auto client = makeClient();
    const QStringList expected{"p/a", "p/b", "p/c/", "p/f/"};
    EXPECT_EQ(paths(run(client.listFiles("p"))), expected); // ListObjects, marker pages
    stub.notImplemented = {"list"};
    stub.requests.clear();
    EXPECT_EQ(paths(run(client.listFiles("p"))), expected); // ListObjectsV2, continuation tokens
    int v2 = 0;
    for (const auto &r : stub.requests)
        v2 += r.target.contains("list-type=2") ? 1 : 0;
    EXPECT_GE(v2, 4);
    stub.notImplemented = {"list", "list2"};
    EXPECT_TRUE(failureOf(client.listFiles("p")).contains("NotImplemented"));
}

TEST_F(S3StubTest, ListedNamesStayOneSegment) {
    for (const char *k : {"p/ok", "p/../evil", "p/./x", "p/..", "p/sub/../../up"})
        stub.objects.insert(QString("bkt/") + k, "1");
    auto client = makeClient();
    // "sub" itself is a plain folder name; nothing named "." or ".." is listed.
    EXPECT_EQ(paths(run(client.listFiles("p"))), (QStringList{"p/ok", "p/sub/"}));
}

TEST_F(S3StubTest, ReadFallsBackToHeadAndRange) {
    stub.objects.insert("bkt/k/data", "0123456789");
    stub.objects.insert("bkt/k/empty", "");
    stub.notImplemented = {"get"};
    auto client = makeClient();
    EXPECT_EQ(run(client.readFile("k/data")), QByteArray("0123456789"));
    EXPECT_EQ(run(client.readFile("k/empty")), QByteArray(""));
    EXPECT_FALSE(run(client.readFile("k/none")).has_value());
    // Downloads stream the same fallback into the file.
    QTemporaryDir local;
    run(client.downloadFile("k/data", local.path() + "/d/data"));
    EXPECT_EQ(FileUtils::readAll(local.path() + "/d/data"), QByteArray("0123456789"));
    run(client.downloadFile("k/empty", local.path() + "/empty"));
    EXPECT_EQ(FileUtils::readAll(local.path() + "/empty"), QByteArray());
    EXPECT_THROW(run(client.downloadFile("k/none", local.path() + "/none")), ZorvkeepError);
    EXPECT_FALSE(QFileInfo::exists(local.path() + "/none"));
    bool ranged = false;
    for (const auto &r : stub.requests)
        ranged = ranged || r.headers.value("range") == "bytes=0-9";
    EXPECT_TRUE(ranged);
}

TEST_F(S3StubTest, WritesThatAreNotImplemented) {
    auto client = makeClient();
    stub.notImplemented = {"putFolder"};
    run(client.createFolder("f")); // ignored
    // Uploads stream the file, signed with the checksum of its bytes.
    QTemporaryDir local;
    const QByteArray bytes(300000, 'u');
    FileUtils::writeAll(local.path() + "/up", bytes);
    run(client.uploadFile("f/up", local.path() + "/up"));
    EXPECT_EQ(stub.objects.value("bkt/f/up"), bytes);
    EXPECT_EQ(stub.requests.last().headers.value("x-amz-content-sha256"), Sha256Util::sha256Bytes(bytes).toLatin1());
    EXPECT_EQ(stub.requests.last().headers.value("content-length"), "300000");
    stub.notImplemented = {"put"};
    EXPECT_EQ(failureOf(client.writeFile("f/x", "1")), "当前存储服务不支持此操作(写入文件): NotImplemented here");
    EXPECT_EQ(failureOf(client.uploadFile("f/up", local.path() + "/up")), "当前存储服务不支持此操作(写入文件): NotImplemented here");
}

TEST_F(S3StubTest, VirtualHostedRequests) {
    // The stub answers as a proxy, so the bucket's host name needs no resolver.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(stub.port())));
    MinioStorageClient client("http://bkt.s3.test:9000", "ak", "sk", "bkt", "");
    run(client.writeFile("v/x.txt", "virtual"));
    const auto read = run(client.readFile("v/x.txt"));
    const auto listed = run(client.listFiles("v"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    EXPECT_EQ(read, QByteArray("virtual"));
    EXPECT_EQ(paths(listed), QStringList{"v/x.txt"});
    ASSERT_FALSE(stub.requests.isEmpty());
    EXPECT_EQ(stub.requests.first().host, QByteArray("bkt.s3.test:9000"));
    EXPECT_EQ(stub.requests.first().target, QByteArray("http://bkt.s3.test:9000/v/x.txt"));
    EXPECT_TRUE(stub.requests.first().headers.value("authorization").startsWith("AWS4-HMAC-SHA256 Credential=ak/"));
    EXPECT_TRUE(stub.objects.contains("bkt/v/x.txt"));
}

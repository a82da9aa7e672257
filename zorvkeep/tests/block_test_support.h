/*
 * Lets a test run the block code against a plain folder and watch it from three sides: the storage
 * calls, the receiver calls and the log. Devices ties these together: each device name gets its
 * own local folder and storage wrapper, while the remote folder and the logger are shared. An
 * upload or download is first noted by WrappedStorage, may be failed there, and then goes on to
 * the folder client. Key settings and clock belong to Devices; the settings are copied when a
 * config is built, so they must be set before service() is called, whereas the clock is read anew
 * each time.
 */
#pragma once
// Helpers of the block data and asset tests: a receiver that records what it
// is handed, a storage wrapper that counts, fails or holds operations, two
// devices on one folder back end, and runs of the independent tools (gzip,
// openssl, sha256sum).
#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_block_indexes_service.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "test_servers.h"
#include "testsupport/run_task.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zorvkeep::test {

// Records every batch and end call; "|" stands for an end call in `events`.
class RecordingReceiver : public ZorvkeepDataReceiver {
public:
    // Grows across batches, blocks and runs until clear() is called.
    QStringList lines;
    QStringList events; // batch sizes and "|" per end call
    // May stay empty. It is called after the batch has been recorded, so a hook already sees the
    // new lines and event.
    std::function<void(const QList<ZorvkeepDataLine> &)> onBatch;
    // Lines come back without a time even if they were backed up with one, hence the check on each
    // line.
    QCoro::Task<> onReceive(const QList<ZorvkeepDataLine> &batch) override {
        for (const auto &line : batch) {
            EXPECT_FALSE(line.time.has_value());
            lines << line.line;
        }
        events << QString::number(batch.size());
        if (onBatch)
            onBatch(batch);
        // Nothing here suspends; the co_return is what makes the body a coroutine that yields a
        // Task.
        co_return;
    }
    QCoro::Task<> onReceiveEnd() override {
        events << QStringLiteral("|");
        co_return;
    }
    // Clears the records but leaves onBatch in place.
    void clear() {
        lines.clear();
        events.clear();
    }
};

// Wraps a storage client: records the operations, fails the ones asked to and
// holds uploads while `holdUploads` is set.
class WrappedStorage : public ZorvkeepStorageClientService {
public:
    explicit WrappedStorage(std::shared_ptr<ZorvkeepStorageClientService> inner) : _inner(std::move(inner)) {}
    QStringList calls;                     // "op path"
    // Asked with the operation name and path before the inner client is reached. While it is
    // empty, nothing fails.
    std::function<bool(const QString &op, const QString &path)> fail; // true: throw
    // May be changed while an upload is waiting, since the loop in uploadFile reads it again on
    // each round.
    bool holdUploads = false;
    // Tells a test that an upload has reached the hold, so it can act while the upload is under
    // way.
    bool uploadWaiting = false;

    // The blank after the name makes it match as a whole word. Failed calls count too, as note()
    // records before it throws.
    int count(const QString &op) const {
        int n = 0;
        for (const QString &c : calls)
            n += c.startsWith(op + u' ');
        return n;
    }
    bool touched(const QString &path) const {
        for (const QString &c : calls) {
            // Takes all that follows the first blank, so a path with blanks stays whole: "write a
            // b.gz" gives "a b.gz".
            if (c.section(u' ', 1) == path)
                return true;
        }
        return false;
    }

    QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString path) override {
        note("list", path);
        auto value = co_await _inner->listFiles(path);
        co_return value;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString path) override {
        note("read", path);
        auto value = co_await _inner->readFile(path);
        co_return value;
    }
    QCoro::Task<> writeFile(QString path, QByteArray data) override {
        note("write", path);
        co_await _inner->writeFile(path, data);
    }
    // The call is noted before the hold, so a held upload already shows in `calls`, and an
    // injected failure strikes without waiting.
    QCoro::Task<> uploadFile(QString remotePath, QString localPath) override {
        note("upload", remotePath);
        // Looks again every 5 ms. Awaiting the timer returns control to the event loop, without
        // which no other code could run to clear the flag.
        while (holdUploads) {
            uploadWaiting = true;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await timer;
        }
        uploadWaiting = false;
        co_await _inner->uploadFile(remotePath, localPath);
    }
    QCoro::Task<> downloadFile(QString remotePath, QString localPath) override {
        note("download", remotePath);
        co_await _inner->downloadFile(remotePath, localPath);
    }
    QCoro::Task<> deleteFile(QString path) override {
        note("delete", path);
        co_await _inner->deleteFile(path);
    }
    // The folder operations pass straight through: they do not appear in `calls` and cannot be
    // failed by the hook.
    QCoro::Task<> createFolder(QString path) override { co_await _inner->createFolder(path); }
    QCoro::Task<> deleteFolder(QString path) override { co_await _inner->deleteFolder(path); }

private:
    void note(const char *op, const QString &path) {
        // Recorded before the failure check, so a failed operation is listed as well, though it
        // never reaches the inner client.
        calls << QString::fromLatin1(op) + u' ' + path;
        if (fail && fail(QString::fromLatin1(op), path))
            throw ZorvkeepError(QStringLiteral("injected failure: ") + QString::fromLatin1(op) + u' ' + path);
    }
    std::shared_ptr<ZorvkeepStorageClientService> _inner;
};

struct ToolRun {
    // Stays -1 when the program did not finish, which keeps that apart from a normal exit with 0.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun runTool(const QString &program, const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    // Ends the tool's standard input. A program that reads to the end of its input would otherwise
    // wait until the timeout.
    p.closeWriteChannel();
    ToolRun r;
    // Waits up to 60 seconds. A program that cannot be started ends up here as well, with empty
    // output.
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Decrypts an ".enc" file with `openssl enc`, record by record: {4-byte
// big-endian length, 16-byte IV, AES-256-CTR of the PKCS#7-padded chunk}.
inline QByteArray decryptWithOpenssl(const QByteArray &enc, const QByteArray &key, QString *error) {
    // Collects the chunks in file order. Empty input skips the loop and gives an empty result with
    // *error untouched.
    QByteArray plain;
    qsizetype at = 0;
    while (at < enc.size()) {
        if (at + 4 > enc.size()) {
            *error = "truncated length";
            return {};
        }
        // Each byte goes through uchar first, since a char above 0x7f could otherwise be
        // sign-extended and spoil the sum. Bytes 00 00 00 20 give 32: a 16-byte IV and one 16-byte
        // cipher block.
        const quint32 length = (quint32(uchar(enc[at])) << 24) | (quint32(uchar(enc[at + 1])) << 16) |
                               (quint32(uchar(enc[at + 2])) << 8) | quint32(uchar(enc[at + 3]));
        // The length counts the IV and the cipher text but not its own four bytes, hence the 4 +
        // length step to the next record.
        const QByteArray record = enc.mid(at + 4, length);
        at += 4 + length;
        // openssl wants key and IV as hex. Counter mode takes no padding of its own, so the
        // padding comes out with the text and is removed below.
        const ToolRun r = runTool("openssl", {"enc", "-d", "-aes-256-ctr", "-nopad", "-K", QString::fromLatin1(key.toHex()),
                                              "-iv", QString::fromLatin1(record.left(16).toHex())},
                                  record.mid(16));
        // Padding makes each valid chunk at least 16 bytes long, so empty output is an error. The
        // check also keeps back() below from reading an empty array.
        if (r.exitCode != 0 || r.out.isEmpty()) {
            *error = QString::fromUtf8(r.err);
            return {};
        }
        // The last byte tells how many bytes were added, each with that same value: a chunk of 20
        // bytes gets 12 bytes of 0x0c and becomes 32. A full chunk gets 16 more, so 0 is never
        // valid.
        const int pad = uchar(r.out.back());
        if (pad < 1 || pad > 16 || r.out.right(pad) != QByteArray(pad, char(pad))) {
            *error = "bad padding";
            return {};
        }
        plain += r.out.left(r.out.size() - pad);
    }
    return plain;
}

// Two devices of one space on one folder back end.
struct Devices {
    QTemporaryDir dir;
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    // At 14:30 the hours up to 13 on 8 March count as over. Most tests stamp their lines earlier
    // than that so they can be uploaded with the past-hours setting.
    zorv::Moment clock = zorv::Moment::local(2025, 3, 8, 14, 30);
    std::optional<QString> keyId;
    std::optional<QString> secret;
    bool isSecret = false;

    QString remote() const { return dir.path() + "/remote"; }
    // Makes one wrapper per device name and returns it from then on, so hooks and call lists set
    // by a test act on services built earlier for that device.
    std::shared_ptr<WrappedStorage> storage(const QString &device) {
        auto &s = storages[device];
        if (!s)
            s = std::make_shared<WrappedStorage>(std::make_shared<FileStorageClient>(remote()));
        return s;
    }
    ZorvkeepConfig config(const QString &device) {
        ZorvkeepConfig::Fields f;
        f.deviceId = device;
        f.storagePath = dir.path() + "/" + device;
        // The key id goes into secretKey, and the passphrase into secret; the two are easy to
        // swap.
        f.secretKey = keyId;
        f.secret = secret;
        f.isSecret = isSecret;
        f.appStorage = storage(device);
        f.logger = logger;
        return ZorvkeepConfig(f);
    }
    std::unique_ptr<ZorvkeepBlockDataServiceImpl> service(const QString &device) {
        auto s = std::make_unique<ZorvkeepBlockDataServiceImpl>(config(device));
        // The lambda keeps a pointer to this Devices, so it must outlive the service and must not
        // be moved. In return, a change to `clock` takes effect at once.
        s->setClock([this] { return clock; });
        return s;
    }
    OrderedStringMap indexOf(const QString &device) {
        // Index services are shared per local root and key id, so keyId has to be the same here as
        // when the blocks were uploaded.
        return zorv::test::run(ZorvkeepBlockIndexesService::getInstance(config(device))->getIndexes());
    }
    QString logText() const { return logger->lines().join("\n"); }

    QMap<QString, std::shared_ptr<WrappedStorage>> storages;
};

// Each line is distinct, so a lost, doubled or swapped one shows up in a comparison. The
// backslashes stay in the raw string, making `content` a JSON text inside JSON. numbered("h9", 2)
// gives the uuids h9-0 and h9-1.
inline QStringList numbered(const QString &prefix, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString(R"({"type":"note","content":"{\"uuid\":\"%1-%2\",\"title\":\"标题 %2\"}"})").arg(prefix).arg(i);
    return out;
}

// All lines get the same time and so fall into one hour file.
inline QList<ZorvkeepDataLine> at(const zorv::Moment &time, const QStringList &lines) {
    QList<ZorvkeepDataLine> out;
    for (const QString &l : lines)
        out << ZorvkeepDataLine{time, l};
    return out;
}


} // namespace zorvkeep::test

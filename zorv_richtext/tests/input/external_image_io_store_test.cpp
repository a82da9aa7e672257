/*
 * Runs images through the store's prepare() against real files in temporary directories and checks
 * the description or the rejection that comes back. File paths and URIs must yield the canonical
 * path of the existing file, while images held in memory must be written into a folder below the
 * configured root and yield the path of the new file. A fixture ties a store to a private root and
 * a frozen clock, so the names of stored files can be predicted and made to collide. Other tests
 * provoke failing writes, occupy the folder's name beforehand, and destroy the store while its
 * work is still queued.
 */
#include "zorv_richtext/input/external_image_store.h"

#include "input/image_fixtures.h"
#include "testsupport/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Reason = ExternalImageInputRejectionReason;
constexpr auto kDrop = ExternalImageInputSource::drop;

// Takes the input by value and moves it into the task, so a caller can pass an entry of a const
// table and the entry stays intact.
ExternalImageStoreResult prepare(ExternalImageStore &store, ExternalImageInput input) {
    return zorv::test::run(store.prepare(std::move(input)));
}

// Folds reason and detail into one string, for example "emptyData: Image file is empty.", so one
// comparison checks both. A result without a rejection becomes "described", which matches none of
// the expected texts, so an unexpected success shows up as an ordinary mismatch.
std::string rejectionOf(const ExternalImageStoreResult &result) {
    if (!result.rejection)
        return "described";
    return (name(result.rejection->reason) + ": " + result.rejection->detail).toStdString();
}

// A failed ASSERT_TRUE returns from this helper only: the test is marked as failed but its body
// runs on. The bytes reach the disk when the QFile is destroyed at the end, so the file is
// complete once the call returns.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The order of the members matters: root and now must exist before store, whose options read
// root.path() and whose clock reads now. The clock captures this, so the fixture has to stay at
// one address for as long as the store may use it.
struct StoreFixture {
    QTemporaryDir root;
    // The clock stands still unless a test changes it, so consecutive prepares ask for the same
    // file name. The number appears literally in the paths expected below.
    qint64 now = 1718000000123456;
    ExternalImageIoStore store{{root.path(), [this] { return now; }}};
    QString folder() const { return root.filePath(QStringLiteral("zorv_richtext_external_images")); }
    // Hidden and system entries are listed too, so a leftover under a dot name would also be
    // counted. A folder that does not exist gives an empty list.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

} // namespace

TEST(ExternalImageIoStore, FileInputsAreUsedWhereTheyLie) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("Sunset.png"));
    writeFile(image, pngHeader(1920, 1080));
    ExternalImageIoStore store;

    const ExternalImageStoreResult direct = prepare(store, ExternalImageInput::filePath(image, kDrop));
    ASSERT_TRUE(direct.description) << rejectionOf(direct);
    // The expected path is canonicalised as well, because the temporary directory may itself be
    // reached through a link.
    EXPECT_EQ(direct.description->source, QFileInfo(image).canonicalFilePath());
    EXPECT_EQ(direct.description->name, QStringLiteral("Sunset"));
    EXPECT_EQ(direct.description->altText, QStringLiteral("Sunset"));
    EXPECT_EQ(direct.description->width, 1920);
    EXPECT_EQ(direct.description->height, 1080);

    // A link to the image: the block's source is the link's target.
    const QString link = dir.filePath(QStringLiteral("shortcut.png"));
    ASSERT_TRUE(QFile::link(image, link));
    const ExternalImageStoreResult linked = prepare(store, ExternalImageInput::filePath(link, kDrop));
    ASSERT_TRUE(linked.description) << rejectionOf(linked);
    EXPECT_EQ(linked.description->source, QFileInfo(image).canonicalFilePath());
    // The name comes from the path that was passed in, not from the link's target, so it is
    // "shortcut" although the source ends in Sunset.png.
    EXPECT_EQ(linked.description->name, QStringLiteral("shortcut"));

    const ExternalImageStoreResult viaUri =
        prepare(store, ExternalImageInput::fileUri(QUrl::fromLocalFile(image), ExternalImageInputSource::clipboard));
    ASSERT_TRUE(viaUri.description) << rejectionOf(viaUri);
    EXPECT_EQ(viaUri.description->source, QFileInfo(image).canonicalFilePath());

    // An image whose header cannot be read is still inserted, without a size.
    const QString odd = dir.filePath(QStringLiteral("odd.gif"));
    // Five bytes are less than the six of a full GIF signature, so only the extension tells the
    // type here.
    writeFile(odd, "GIF89");
    const ExternalImageStoreResult unsized = prepare(store, ExternalImageInput::filePath(odd, kDrop));
    ASSERT_TRUE(unsized.description);
    EXPECT_EQ(unsized.description->width, std::nullopt);
}

TEST(ExternalImageIoStore, FileInputRejections) {
    QTemporaryDir dir;
    // The folder carries an image extension so that the type check does not reject it first; the
    // same holds for the empty file and the dangling link below.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    writeFile(dir.filePath(QStringLiteral("empty.png")), QByteArray());
    // QFile::link makes a link even though its target does not exist, which is what the "dangling
    // link" case needs.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.png")), dir.filePath(QStringLiteral("dangling.png"))));
    ExternalImageIoStore store;
    // The device case passes "null.png" as a separate name, since the path /dev/null has no image
    // extension and would otherwise say nothing about the file check. The last case expects the
    // type to be reported for /x/a.txt, whether or not that path exists.
    const struct {
        const char *name;
        ExternalImageInput input;
        const char *expected;
    } cases[] = {
        {"folder named x.png", ExternalImageInput::filePath(dir.filePath(QStringLiteral("folder.png")), kDrop),
         "directory: Image file location points to a directory."},
        {"empty file", ExternalImageInput::filePath(dir.filePath(QStringLiteral("empty.png")), kDrop),
         "emptyData: Image file is empty."},
        {"missing file", ExternalImageInput::filePath(dir.filePath(QStringLiteral("missing.png")), kDrop),
         "fileNotFound: Image file does not exist."},
        {"dangling link", ExternalImageInput::filePath(dir.filePath(QStringLiteral("dangling.png")), kDrop),
         "fileNotFound: Image file does not exist."},
        {"device", ExternalImageInput::filePath(QStringLiteral("/dev/null"), kDrop, QStringLiteral("null.png")),
         "notAFile: Image file location is not a regular file."},
        {"URI of another host", ExternalImageInput::fileUri(QUrl("file://server/share/a.png"), kDrop),
         "fileAccessFailed: Failed to read file URI: the URI names another host: file://server/share/a.png"},
        {"rejected input", ExternalImageInput::filePath(QStringLiteral("/x/a.txt"), kDrop),
         "unsupportedImageType: Image type is not supported."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rejectionOf(prepare(store, c.input)), c.expected) << c.name;
}

TEST(ExternalImageIoStore, MemoryImagesGoToPrivateTemporaryFiles) {
    StoreFixture f;
    // Orientation 6 is a quarter turn, so the stored 300 x 200 must be described as 200 x 300. The
    // bytes on disk must still equal the input: only the reported size is turned.
    const QByteArray bytes = jpeg(300, 200, exifSegment(6));
    const ExternalImageStoreResult first =
        prepare(f.store, ExternalImageInput::memory(bytes, QStringLiteral("scan.jpeg"), kDrop));
    ASSERT_TRUE(first.description) << rejectionOf(first);
    EXPECT_EQ(first.description->source, f.folder() + QStringLiteral("/zorv-external-image-1718000000123456.jpeg"));
    EXPECT_EQ(first.description->name, QStringLiteral("scan"));
    EXPECT_EQ(first.description->width, 200);
    EXPECT_EQ(first.description->height, 300);
    QFile written(first.description->source);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);

    // lstat looks at the entry itself and would not follow a link. The mask removes the file type
    // bits from st_mode, leaving the permissions: access for the owner and nobody else.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(f.folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Two images in the same microsecond: the second takes the attempt number 1.
    const ExternalImageStoreResult second =
        prepare(f.store, ExternalImageInput::memory(bytes, QStringLiteral("scan.jpeg"), kDrop));
    ASSERT_TRUE(second.description);
    EXPECT_EQ(second.description->source, f.folder() + QStringLiteral("/zorv-external-image-1718000000123456-1.jpeg"));
    // The extension follows the MIME type before the name.
    const ExternalImageStoreResult typed =
        prepare(f.store, ExternalImageInput::memory(gifHeader(1, 1), QStringLiteral("x.png"), kDrop, "image/gif"));
    ASSERT_TRUE(typed.description);
    // There is no attempt number although the clock has not moved: a collision concerns the whole
    // file name, and no .gif with this time exists yet.
    EXPECT_TRUE(typed.description->source.endsWith(QStringLiteral("-1718000000123456.gif")));
    EXPECT_EQ(f.files().size(), 3);

    // With neither a name nor a MIME type, the bytes have to identify the image, and "text"
    // carries no image signature.
    EXPECT_EQ(rejectionOf(prepare(f.store, ExternalImageInput::memory("text", std::nullopt, kDrop))),
              "unsupportedImageType: Image type is not supported.");
    // Resetting the optional afterwards gives a memory input that has no bytes at all, and it must
    // be rejected like empty data.
    ExternalImageInput noBytes = ExternalImageInput::memory(gifHeader(1, 1), std::nullopt, kDrop);
    noBytes.bytes.reset();
    EXPECT_EQ(rejectionOf(prepare(f.store, noBytes)), "emptyData: Image bytes are empty.");
}

TEST(ExternalImageIoStore, AThousandTakenNamesEndTheAttempts) {
    StoreFixture f;
    ASSERT_TRUE(QDir().mkpath(f.folder()));
    // The name without a number is the first attempt, and the loop takes the numbers 1 to
    // maxAttempts - 1. With 1000 attempts that is this file plus -1 to -999, so no candidate is
    // left. The extension must be .png, the one the store derives from the bytes below, or the
    // names would not collide.
    writeFile(f.folder() + QStringLiteral("/zorv-external-image-1718000000123456.png"), "x");
    for (int i = 1; i < ExternalImageIoStore::maxAttempts; ++i)
        writeFile(f.folder() + QStringLiteral("/zorv-external-image-1718000000123456-%1.png").arg(i), "x");
    const ExternalImageStoreResult result =
        prepare(f.store, ExternalImageInput::memory(pngHeader(1, 1), std::nullopt, kDrop));
    EXPECT_EQ(rejectionOf(result), "writeFailed: Failed to store external image bytes: Unable to allocate a unique "
                                   "image temp file., path = '" +
                                       f.folder().toStdString() + "'");
}

// A write that fails half way (the file size limit stands in for a full disk) leaves no
// file behind.
TEST(ExternalImageIoStore, AFailedWriteLeavesNoFile) {
    StoreFixture f;
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write beyond RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write reports an error instead, and the store can handle it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old values so that only the soft limit drops. The hard limit stays, which
    // lets a process without privileges raise the soft limit again afterwards.
    struct rlimit limited = previous;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The data begins with a valid PNG header so that it is accepted as an image, and is long
    // enough to cross the limit of 1000 bytes during the write.
    QByteArray large = pngHeader(10, 10);
    large.append(QByteArray(5000, 'p'));
    const ExternalImageStoreResult result = prepare(f.store, ExternalImageInput::memory(large, std::nullopt, kDrop));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler belong to the whole process, so both are restored before the first ASSERT,
    // which could leave the test early. The limit goes first: no write can then raise the signal
    // under the default handler.
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(result.rejection);
    EXPECT_EQ(result.rejection->reason, Reason::writeFailed);
    EXPECT_TRUE(result.rejection->detail.startsWith(QStringLiteral("Failed to store external image bytes: ")))
        << result.rejection->detail.toStdString();
    EXPECT_TRUE(f.files().isEmpty()) << f.files().join(u',').toStdString();
}

// The shared temporary directory may hold a link or a folder that someone else made
// under the folder's fixed name: the store writes into neither.
TEST(ExternalImageIoStore, TheFolderMustBeARealFolderOfThisUser) {
    const QByteArray image = pngHeader(2, 2);
    {
        StoreFixture f;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(QFile::link(elsewhere.path(), f.folder()));
        const ExternalImageStoreResult result =
            prepare(f.store, ExternalImageInput::memory(image, std::nullopt, kDrop));
        // When there is no rejection, the fallback emptyData differs from the expected reason, so
        // the check fails without reading an empty optional.
        EXPECT_EQ(result.rejection ? result.rejection->reason : Reason::emptyData, Reason::writeFailed)
            << rejectionOf(result);
        EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    }
    {
        StoreFixture f;
        writeFile(f.folder(), "a file");
        const ExternalImageStoreResult result =
            prepare(f.store, ExternalImageInput::memory(image, std::nullopt, kDrop));
        EXPECT_EQ(rejectionOf(result), "writeFailed: Failed to store external image bytes: the image folder is not "
                                       "a folder: " +
                                           f.folder().toStdString());
    }
    // Giving a folder to another user needs root's rights, so this case runs only when the test
    // process has them.
    if (::geteuid() == 0) {
        StoreFixture f;
        ASSERT_TRUE(QDir().mkdir(f.folder()));
        ASSERT_EQ(::chown(QFile::encodeName(f.folder()).constData(), 65534, 65534), 0);
        const ExternalImageStoreResult result =
            prepare(f.store, ExternalImageInput::memory(image, std::nullopt, kDrop));
        EXPECT_EQ(rejectionOf(result), "writeFailed: Failed to store external image bytes: the image folder "
                                       "belongs to another user: " +
                                           f.folder().toStdString());
        EXPECT_TRUE(f.files().isEmpty());
    }
}

TEST(ExternalImageIoStore, RejectedInputsStayRejected) {
    ExternalImageIoStore store;
    // The input brings its own failure text. The detail must come through unchanged, and the kind
    // fileUri yields the reason fileAccessFailed.
    const ExternalImageInput input =
        ExternalImageInput::rejected(ExternalImageInputKind::fileUri, QStringLiteral("Failed to read clipboard URI."));
    EXPECT_EQ(rejectionOf(prepare(store, input)), "fileAccessFailed: Failed to read clipboard URI.");
}

// Sizing reads the image and storing writes and syncs a file: neither happens on the
// caller's thread, and the store may go before they are done. The worker pool is kept
// busy until the prepares have returned, so that none can be done by then.
TEST(ExternalImageIoStore, WorkRunsOnAWorkerAndOutlivesTheStore) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("Tall.png"));
    writeFile(image, pngHeader(30, 4000));
    // The clock captures nothing, so it remains valid however late it is called, even after the
    // store is gone.
    auto store = std::make_unique<ExternalImageIoStore>(
        ExternalImageIoStore::Options{dir.path(), [] { return qint64(42); }});

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore busy, release;
    // The blockers hold the semaphores by reference: one preempted before its acquire must
    // still find them alive, so the test waits for them before the semaphores go.
    const auto waitForBlockers = qScopeGuard([pool] { pool->waitForDone(); });
    for (int t = 0; t < threads; ++t)
        pool->start([&] {
            // Each blocker reports that it occupies a thread and then parks until the test
            // releases it.
            busy.release();
            release.acquire();
        });
    // Returns only once every pool thread is held: with 8 threads it needs 8 permits, one from
    // each blocker.
    busy.acquire(threads);
    // A QCoro task starts running when prepare is called and goes on to its first suspension. The
    // tasks are kept here rather than run, so their state can be checked while the pool is
    // blocked.
    QCoro::Task<ExternalImageStoreResult> fromFile = store->prepare(ExternalImageInput::filePath(image, kDrop));
    QCoro::Task<ExternalImageStoreResult> fromMemory =
        store->prepare(ExternalImageInput::memory(gifHeader(7, 8), std::nullopt, kDrop));
    // Had the work been done on this thread, the tasks would already be finished when prepare
    // returned.
    EXPECT_FALSE(fromFile.isReady());
    EXPECT_FALSE(fromMemory.isReady());
    // The store is destroyed before the blockers let go, so the queued work has to finish without
    // it.
    store.reset();
    release.release(threads);

    const ExternalImageStoreResult file = zorv::test::run(std::move(fromFile));
    ASSERT_TRUE(file.description) << rejectionOf(file);
    EXPECT_EQ(file.description->height, 4000);
    const ExternalImageStoreResult memory = zorv::test::run(std::move(fromMemory));
    ASSERT_TRUE(memory.description) << rejectionOf(memory);
    EXPECT_EQ(memory.description->source,
              dir.filePath(QStringLiteral("zorv_richtext_external_images/zorv-external-image-42.gif")));
    EXPECT_EQ(memory.description->width, 7);
}

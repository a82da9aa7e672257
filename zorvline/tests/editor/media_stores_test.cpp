/*
 * Feeds external images and videos to the two rich-text stores and checks the answer: a
 * description of a stored asset, or a typed rejection or failure with its message. The fixture
 * builds one file manager that its tests hand to the stores, while source files are written to a
 * separate temporary folder, so they never show up in a listing of the space's assets. Refusals
 * are followed by a check that the asset folder is still empty. Successes are traced from the
 * returned asset id to the file on disk or to its row in the file service. The closing test needs
 * no space and exercises only the video type lookups.
 */
#include "media_fixtures.h"

#include "features/files/service/file/file_service.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QUrl>

using namespace zorv;
using namespace zorv::test::media;
using richtext::ExternalImageInput;
using richtext::ExternalImageInputKind;
using richtext::ExternalImageInputRejectionReason;
using richtext::ExternalImageInputSource;

namespace {

// The tests share this set-up but build their own stores, because some need a predicate and some
// dispose of the store. GoogleTest creates a new fixture object for each test, so asset counts
// start afresh.
class MediaStoreTest : public ServiceTest {
protected:
    void SetUp() override {
        // Runs first so that the manager is built on a space that is already prepared.
        ServiceTest::SetUp();
        manager = std::make_shared<ZorvWebAssetsFileManager>(spaceId);
    }

    // Every file under the space's asset folder.
    QStringList assetFiles() const {
        QStringList files;
        // A folder that does not exist yields no entries, so the list is also empty when no asset
        // was ever written. The iterator promises no order, so callers check that the size is 1
        // before they use the front entry.
        QDirIterator it(spaceDir.path() + QStringLiteral("/assets"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Does not look at the location, so tests can pass blank, missing or directory paths and leave
    // the judgement to the store.
    static ExternalImageInput pathInput(const QString &location) {
        ExternalImageInput input;
        input.kind = ExternalImageInputKind::filePath;
        input.location = location;
        return input;
    }

    std::shared_ptr<ZorvWebAssetsFileManager> manager;
    // Holds the source files and is deleted with the fixture object.
    QTemporaryDir outside;
};

TEST_F(MediaStoreTest, ImageStoreRejectsWhatIsNoImageFile) {
    ZorvLineRichTextExternalImageStore store(manager);
    const QString emptyFile = writeFile(outside.path() + QStringLiteral("/empty.png"), QByteArray());
    // The directory carries an image extension, so its name alone gives no ground for refusing it.
    QDir(outside.path()).mkdir(QStringLiteral("folder.png"));
    ExternalImageInput noUri;
    noUri.kind = ExternalImageInputKind::fileUri;
    ExternalImageInput httpUri;
    httpUri.kind = ExternalImageInputKind::fileUri;
    httpUri.uri = QUrl(QStringLiteral("https://example.com/a.png"));
    ExternalImageInput zeroBytes;
    zeroBytes.kind = ExternalImageInputKind::memory;
    // Assigns an empty array, whereas noBytes below leaves the field untouched. Both must end as
    // emptyData with the same message.
    zeroBytes.bytes = QByteArray();
    ExternalImageInput noBytes;
    noBytes.kind = ExternalImageInputKind::memory;
    // The input arrives with a rejection already set. The store must hand back that reason and
    // text rather than an answer of its own about /x.png.
    ExternalImageInput carried = pathInput(QStringLiteral("/x.png"));
    carried.rejection = richtext::ExternalImageInputRejection{ExternalImageInputRejectionReason::unsupportedImageType,
                                                             QStringLiteral("carried")};
    struct Case {
        const char *what;
        ExternalImageInput input;
        ExternalImageInputRejectionReason reason;
        QString message;
    };
    // Reason and message are both compared, so a change of wording in the store has to be repeated
    // here.
    const std::vector<Case> cases = {
        {"blank location", pathInput(QStringLiteral("   ")), ExternalImageInputRejectionReason::missingFileLocation,
         "Image file location is empty."},
        {"directory", pathInput(outside.path() + QStringLiteral("/folder.png")), ExternalImageInputRejectionReason::directory,
         "Image file location points to a directory."},
        {"missing file", pathInput(outside.path() + QStringLiteral("/none.png")),
         ExternalImageInputRejectionReason::fileNotFound, "Image file does not exist."},
        {"empty file", pathInput(emptyFile), ExternalImageInputRejectionReason::emptyData, "Image file is empty."},
        {"empty file by URI",
         [&] {
             ExternalImageInput i;
             i.kind = ExternalImageInputKind::fileUri;
             i.uri = QUrl::fromLocalFile(emptyFile);
             return i;
         }(),
         ExternalImageInputRejectionReason::emptyData, "Image file is empty."},
        {"no URI", noUri, ExternalImageInputRejectionReason::missingFileLocation, "Image file location is empty."},
        {"zero bytes", zeroBytes, ExternalImageInputRejectionReason::emptyData, "Image bytes are empty."},
        {"no bytes", noBytes, ExternalImageInputRejectionReason::emptyData, "Image bytes are empty."},
        {"rejection carried by the input", carried, ExternalImageInputRejectionReason::unsupportedImageType, "carried"},
    };
    for (const Case &c : cases) {
        const richtext::ExternalImageStoreResult result = zorv::test::run(store.prepare(c.input));
        // Stops the test at the first input that was not rejected, since the next lines
        // dereference the optional. The streamed label tells which case it was.
        ASSERT_TRUE(result.rejection) << c.what;
        EXPECT_EQ(result.rejection->reason, c.reason) << c.what;
        EXPECT_EQ(result.rejection->detail, c.message) << c.what;
    }
    // Kept out of the table because only the start of this message is fixed; the rest is left
    // open.
    const auto http = zorv::test::run(store.prepare(httpUri));
    ASSERT_TRUE(http.rejection);
    EXPECT_EQ(http.rejection->reason, ExternalImageInputRejectionReason::fileAccessFailed);
    EXPECT_TRUE(http.rejection->detail.startsWith(QStringLiteral("Failed to access image file URI: ")));
    // Covers all the inputs above at once: no refusal may leave a file behind.
    EXPECT_TRUE(assetFiles().isEmpty());
}

TEST_F(MediaStoreTest, NamelessPngInMemoryBecomesATimedAssetWithItsPixelSize) {
    ZorvLineRichTextExternalImageStore store(manager);
    // Has to exist before prepare runs. The generated name can be seen only in the log, as the
    // stored file is named after the asset id.
    zorv::test::LogCapture log;
    const ExternalImageInput input = ExternalImageInput::memory(pngBytes(37, 21), std::nullopt, ExternalImageInputSource::clipboard);
    const auto result = zorv::test::run(store.prepare(input));
    ASSERT_TRUE(result.description) << (result.rejection ? result.rejection->detail.toStdString() : "");
    EXPECT_EQ(result.description->name, QStringLiteral("Pasted image"));
    EXPECT_EQ(result.description->altText, QStringLiteral("Pasted image"));
    EXPECT_EQ(result.description->width, 37);
    EXPECT_EQ(result.description->height, 21);
    const QString assetId = result.description->source;
    // Exactly sixteen digits must stand between the prefix and the extension. A present-day count
    // of seconds (ten digits) or milliseconds (thirteen) would not match.
    EXPECT_TRUE(log.text().contains(QRegularExpression(QStringLiteral("create assets file: zorv-external-image-\\d{16}\\.png"))))
        << log.text().toStdString();
    // The stored file is the asset id with ".png", in the asset's folder, with its file row.
    const QStringList files = assetFiles();
    ASSERT_EQ(files.size(), 1);
    // For an asset id X the path must end in /X/X.png, so the id names both the folder and the
    // file.
    EXPECT_TRUE(files.front().endsWith(u'/' + assetId + u'/' + assetId + QStringLiteral(".png")));
    const auto row = zorv::test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(assetId));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, assetId + QStringLiteral(".png"));
}

// Checks the naming rule alone, without storing anything. A known image extension is kept as
// written, including its case, as in holiday.JPG. Otherwise the type found in the bytes is
// appended: "final" is no image extension, so scan.final becomes scan.final.png.
TEST_F(MediaStoreTest, AssetFileNamesKeepImageNamesAndAddTheDetectedExtension) {
    struct Case {
        ExternalImageInput input;
        QString expected;
    };
    const QByteArray png = pngBytes(2, 2);
    const std::vector<Case> cases = {
        {ExternalImageInput::memory(png, QStringLiteral("screen.png"), ExternalImageInputSource::drop), "screen.png"},
        {ExternalImageInput::memory(png, QStringLiteral("screen"), ExternalImageInputSource::drop), "screen.png"},
        {ExternalImageInput::memory(png, QStringLiteral("scan.final"), ExternalImageInputSource::drop), "scan.final.png"},
        {ExternalImageInput::memory(png, std::nullopt, ExternalImageInputSource::clipboard), "zorv-external-image-42.png"},
        {pathInput(QStringLiteral("/photos/holiday.JPG")), "holiday.JPG"},
    };
    // The number 42 reaches the result only in the case without a name, giving
    // zorv-external-image-42.png.
    for (const Case &c : cases)
        EXPECT_EQ(ZorvLineRichTextExternalImageStore::assetFileName(c.input, 42), c.expected) << c.expected.toStdString();
}

TEST_F(MediaStoreTest, ImageFileIsCopiedWithItsPixelSizeReadFromTheHeader) {
    ZorvLineRichTextExternalImageStore store(manager);
    // The source has no extension, so the .png expected below can come only from the content.
    const QString source = writeFile(outside.path() + QStringLiteral("/diagram"), pngBytes(64, 48));
    const auto result = zorv::test::run(store.prepare(pathInput(source)));
    ASSERT_TRUE(result.description) << (result.rejection ? result.rejection->detail.toStdString() : "");
    EXPECT_EQ(result.description->name, QStringLiteral("diagram"));
    EXPECT_EQ(result.description->width, 64);
    EXPECT_EQ(result.description->height, 48);
    // Listed before the second prepare call, which would add another file and break the count of
    // one.
    const QStringList files = assetFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().endsWith(result.description->source + QStringLiteral(".png")));
    EXPECT_TRUE(QFileInfo::exists(source)); // the original stays where it was

    // A file much larger than its header is measured from the header alone.
    const QString big = writeFile(outside.path() + QStringLiteral("/big.png"), pngBytes(5, 7) + QByteArray(8 << 20, '\0'));
    // The 5 by 7 image is followed by 8 << 20 zero bytes, which is 8 MiB. This tail must not
    // disturb the reported size.
    const auto bigResult = zorv::test::run(store.prepare(pathInput(big)));
    ASSERT_TRUE(bigResult.description);
    EXPECT_EQ(bigResult.description->width, 5);
    EXPECT_EQ(bigResult.description->height, 7);
}

TEST_F(MediaStoreTest, ThePredicateAndDisposalAreHonouredBetweenSteps) {
    const QString source = writeFile(outside.path() + QStringLiteral("/p.png"), pngBytes(4, 4));
    const QString refused = QStringLiteral("Image store is not writable in the current editor state.");

    ZorvLineRichTextExternalImageStore off(manager, [] { return false; });
    const auto offResult = zorv::test::run(off.prepare(pathInput(source)));
    ASSERT_TRUE(offResult.rejection);
    EXPECT_EQ(offResult.rejection->detail, refused);
    // An exception from the predicate counts as a "no": the caller gets the usual refusal, and the
    // text "editor gone" does not appear in it.
    ZorvLineRichTextExternalImageStore throwing(manager, []() -> bool { throw std::runtime_error("editor gone"); });
    EXPECT_EQ(zorv::test::run(throwing.prepare(pathInput(source))).rejection->detail, refused);
    EXPECT_TRUE(assetFiles().isEmpty());

    // Turning false once the copy is under way: the copy stays, the answer is the rejection.
    auto calls = std::make_shared<int>(0);
    // The counter is held through a shared pointer, so the count stays common to every copy of the
    // lambda and can be read here. Calls 1, 2 and 3 return true and call 4 returns false.
    ZorvLineRichTextExternalImageStore flips(manager, [calls] { return ++*calls < 4; });
    const auto flipped = zorv::test::run(flips.prepare(pathInput(source)));
    ASSERT_TRUE(flipped.rejection);
    EXPECT_EQ(flipped.rejection->detail, refused);
    // Ties the test to the number of times prepare asks the predicate. Adding or removing a check
    // in the store moves the point of refusal, and the limit above must then be chosen again.
    EXPECT_EQ(*calls, 4);
    EXPECT_EQ(assetFiles().size(), 1);

    ZorvLineRichTextExternalImageStore disposed(manager);
    // Disposal has its own message, distinct from the predicate's refusal, though the source file
    // is still valid.
    disposed.dispose();
    const auto gone = zorv::test::run(disposed.prepare(pathInput(source)));
    ASSERT_TRUE(gone.rejection);
    EXPECT_EQ(gone.rejection->reason, ExternalImageInputRejectionReason::writeFailed);
    EXPECT_EQ(gone.rejection->detail, QStringLiteral("Image store has been disposed."));
}

TEST_F(MediaStoreTest, VideoStoreTypesNamesAndReadFailures) {
    ZorvLineRichTextExternalVideoStore store(manager);
    // The contents are filler, not video. The store is expected to go by the extension, here in
    // upper case.
    const QString mov = writeFile(outside.path() + QStringLiteral("/Trip.MOV"), QByteArray(100, 'm'));
    const QString mp4 = writeFile(outside.path() + QStringLiteral("/clip.mp4"), QByteArray(100, 'p'));
    const QString emptyMp4 = writeFile(outside.path() + QStringLiteral("/empty.mp4"), QByteArray());
    using Reason = ZorvLineRichTextVideoAssetFailureReason;
    struct Failing {
        const char *what;
        ZorvLineRichTextPickedVideoFile file;
        Reason reason;
        QString message;
    };
    // The first two cases fail on type although bytes are supplied, and the message names the
    // extension only when there is one. The last two have an accepted .mp4 name, so they get as
    // far as reading; an empty file is reported just like a missing path.
    const std::vector<Failing> failing = {
        {"flv", {outside.path() + QStringLiteral("/a.flv"), QStringLiteral("a.flv"), QByteArray(10, 'x')},
         Reason::unsupportedType, "不支持的视频格式: .flv"},
        {"no extension anywhere", {QString(), QStringLiteral("clip"), QByteArray(10, 'x')}, Reason::unsupportedType,
         "不支持的视频格式"},
        {"empty path without bytes", {QString(), QStringLiteral("clip.mp4"), std::nullopt}, Reason::readFailed,
         "无法读取视频文件"},
        {"empty file without bytes", {emptyMp4, QStringLiteral("empty.mp4"), std::nullopt}, Reason::readFailed,
         "无法读取视频文件"},
    };
    for (const Failing &c : failing) {
        const auto result = zorv::test::run(store.preparePlatformFile(c.file));
        ASSERT_TRUE(result.failure) << c.what;
        EXPECT_EQ(result.failure->reason, c.reason) << c.what;
        EXPECT_EQ(result.failure->message, c.message) << c.what;
    }
    EXPECT_TRUE(assetFiles().isEmpty());

    const auto movResult = zorv::test::run(store.preparePlatformFile({mov, QStringLiteral("Trip.MOV"), std::nullopt}));
    ASSERT_TRUE(movResult.description);
    EXPECT_EQ(movResult.description->title, QStringLiteral("Trip.MOV"));
    // The asset id replaces the base name, but the extension keeps the case of the source: .MOV,
    // not .mov.
    EXPECT_TRUE(movResult.description->file.endsWith(movResult.description->assetId + QStringLiteral(".MOV")));
    EXPECT_TRUE(movResult.description->playbackUrl.isEmpty());
    // The filler bytes have no dimensions to measure, so 16:9 is what the description carries
    // without them.
    EXPECT_DOUBLE_EQ(movResult.description->aspectRatio, 16.0 / 9.0);

    // Named without extension: the extension comes from the path and is appended.
    const auto named = zorv::test::run(store.prepare(std::nullopt, QStringLiteral("holiday"), mp4));
    ASSERT_TRUE(named.description);
    EXPECT_EQ(named.description->title, QStringLiteral("holiday"));
    const auto row = zorv::test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(named.description->assetId));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, named.description->assetId + QStringLiteral(".mp4"));
    EXPECT_TRUE(named.description->file.startsWith(spaceDir.path()));

    // Bytes alone, without a path.
    const auto bytes = zorv::test::run(store.prepare(QByteArray(50, 'b'), QStringLiteral("web.webm"), std::nullopt));
    ASSERT_TRUE(bytes.description);
    EXPECT_TRUE(bytes.description->file.endsWith(QStringLiteral(".webm")));

    // The same store has just worked and clip.mp4 is still on disk, so the failure below comes
    // from the disposal alone.
    store.dispose();
    const auto gone = zorv::test::run(store.preparePlatformFile({mp4, QStringLiteral("clip.mp4"), std::nullopt}));
    ASSERT_TRUE(gone.failure);
    EXPECT_EQ(gone.failure->message, QStringLiteral("视频资产存储器已释放"));
}

// A plain TEST, as these lookups need neither a space nor a manager. The loop goes from extension
// to MIME type and back, so it would fail if two supported extensions shared one MIME type.
TEST(VideoTypeTables, MimeTypesAndExtensions) {
    for (const QString &extension : zorvLineRichTextSupportedVideoExtensions()) {
        const auto mime = zorvLineRichTextVideoMimeTypeFromExtension(extension);
        ASSERT_TRUE(mime) << extension.toStdString();
        EXPECT_EQ(zorvLineRichTextVideoExtensionFromMimeType(mime), extension);
    }
    // Surrounding blanks, leading dots and upper case are all ignored, so " ..MKV " is looked up
    // as mkv.
    EXPECT_EQ(zorvLineRichTextVideoMimeTypeFromExtension(QStringLiteral(" ..MKV ")), QStringLiteral("video/x-matroska"));
    EXPECT_EQ(zorvLineRichTextVideoMimeTypeFromExtension(QStringLiteral("flv")), std::nullopt);
    // Case and everything from the semicolon on are dropped before the lookup.
    EXPECT_EQ(zorvLineRichTextVideoExtensionFromMimeType(QStringLiteral("Video/AVI; codecs=x")), QStringLiteral("avi"));
    EXPECT_EQ(normalizeZorvLineRichTextVideoMimeType(QStringLiteral("  VIDEO/MP4 ; a=b")), QStringLiteral("video/mp4"));
    // Blank input gives no value at all, not an empty string.
    EXPECT_EQ(normalizeZorvLineRichTextVideoMimeType(QStringLiteral("   ")), std::nullopt);
}

} // namespace

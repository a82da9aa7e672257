/*
 * Checks how image, file and video blocks become visible nodes: which sources are shown directly,
 * which are fetched as assets, and which end in a labelled placeholder. A resolver answers with a
 * node at once, and that node changes its own state when a fetch or picture load ends, so the
 * tests keep the node and wait on stateOf(). Call counts live in shared pointers held by the
 * fixture, which lets them outlast resolvers and providers. Tests that need real assets switch the
 * file manager first, since resolvers and download functions copy it when they are made. Later
 * tests run the ready-made debug space, the remote picture loader against a local server, and the
 * painted debug section.
 */
#include "media_fixtures.h"

#include "debug/note/note_media_debug_section.h"
#include "debug/note/note_media_fixture_space.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QCoro/QCoroSignal>
#include <QUrl>

using namespace zorv;
using namespace zorv::test::media;
using richtext::EditorViewContext;
using Kind = ZorvLineMediaNodeState::Kind;

namespace {

// Gives each test one picture and one clip inside the space's folder and one of each outside it,
// so the same kind of file can be tried on both sides of the folder rule.
class MediaResolverTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        folders = ZorvLineMediaSpaceFolders::load(spaceId);
        // The resolver decides by these folders which local files may be shown, so they have to be
        // ready before a test resolves its first block.
        zorv::test::run(folders->ready());
        // The 2:1 size matters: the layout test expects a width of 200 to give 200 * 20 / 40 =
        // 100.
        insidePng = writeFile(spaceDir.path() + QStringLiteral("/assets/pics/inside.png"), pngBytes(40, 20));
        outsidePng = writeFile(outsideDir.path() + QStringLiteral("/outside.png"), pngBytes(40, 20));
        // Filler bytes will do for a clip, because the recording provider notes the source and
        // never opens it.
        insideClip = writeFile(spaceDir.path() + QStringLiteral("/assets/clips/clip.mp4"), QByteArray(64, 'x'));
        outsideClip = writeFile(outsideDir.path() + QStringLiteral("/clip.mp4"), QByteArray(64, 'x'));
    }

    // Takes the file manager and folders as they are at the call; a manager swapped in later does
    // not reach a resolver that already exists.
    std::shared_ptr<ZorvLineRichTextMediaResolver> makeResolver(ZorvLineRichTextMediaResolver::DownloadFile download = {}) {
        ZorvLineRichTextMediaResolver::Options options;
        options.spaceId = spaceId;
        options.fileManager = manager;
        options.spaceFolders = folders;
        // The resolver owns the provider it gets, so the provider writes into the fixture's list
        // and counter, which stay readable after it is destroyed. The factory captures this and
        // must not be called after the fixture is gone.
        options.videoPreviewFactory = [this] {
            auto provider = std::make_unique<RecordingVideoProvider>();
            provider->requests = videoRequests;
            provider->disposals = videoDisposals;
            return provider;
        };
        options.downloadFile = std::move(download);
        return std::make_shared<ZorvLineRichTextMediaResolver>(std::move(options));
    }

    // Counts the real downloads of the space's file manager.
    ZorvLineRichTextMediaResolver::DownloadFile countingDownload() {
        // Copies of the shared pointers instead of this, so a fetch still holds a live manager and
        // counter whatever happens to the fixture's members.
        auto m = manager;
        auto count = downloads;
        return [m, count](QString id) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
            ++*count;
            // The lambda is no coroutine itself; it hands on the manager's task. The count
            // therefore rises at the call, whether or not the fetch succeeds.
            return m->downloadFile(std::move(id));
        };
    }

    std::unique_ptr<richtext::BlockRenderNode> resolve(ZorvLineRichTextMediaResolver &resolver,
                                                       const richtext::BlockNode &block,
                                                       richtext::ZorvRichTextVideoMediaResolveEntry entry =
                                                           richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame) {
        return resolver.resolve(view, block, entry);
    }

    // Answers an empty string if storing fails, so callers can assert on the id.
    QString storeAsset(const QByteArray &bytes, const QString &name) {
        const auto file = zorv::test::run(manager->createFile(name, bytes));
        return file ? file->uuid : QString();
    }

    QTemporaryDir outsideDir;
    // Enough for tests on local files and addresses; those that store and fetch assets replace it
    // through useSpaceManager().
    std::shared_ptr<ZorvWebAssetsFileManager> manager = std::make_shared<ZorvWebAssetsFileManager>(QString());
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders;
    std::shared_ptr<std::vector<ZorvLineRichTextVideoPreviewRequest>> videoRequests =
        std::make_shared<std::vector<ZorvLineRichTextVideoPreviewRequest>>();
    std::shared_ptr<int> videoDisposals = std::make_shared<int>(0);
    std::shared_ptr<int> downloads = std::make_shared<int>(0);
    EditorViewContext view;
    QString insidePng, outsidePng, insideClip, outsideClip;

public:
    // Has to run before storeAsset(), countingDownload() and makeResolver(), or these keep working
    // with the previous manager.
    void useSpaceManager() { manager = std::make_shared<ZorvWebAssetsFileManager>(spaceId); }
};

// Tests the three text rules on their own, without a resolver: what counts as a direct picture
// source, when a block names an asset, and how addresses are normalised for pictures and for
// videos.
TEST(MediaSourceRules, DirectImageSourcesAssetIdsAndNormalisedSources) {
    QTemporaryDir dir;
    const QString existing = writeFile(dir.path() + QStringLiteral("/a.png"), pngBytes(2, 2));
    // The rule asks this predicate whether a local path may be used, so the folder check can be
    // switched on and off without a real space.
    const auto anyFile = [](const QString &) { return true; };
    const auto noFile = [](const QString &) { return false; };
    struct DirectCase {
        QString text;
        bool allowLocal;
        std::optional<QString> expected;
    };
    const QString fileUri = QUrl::fromLocalFile(existing).toString();
    // Surrounding blanks go, but the rest stays as written, even an upper-case scheme. A local
    // path or file URI passes only if the predicate allows it and it names an existing file, so
    // the same path gives a value in one row and none in another.
    const std::vector<DirectCase> direct = {
        {QStringLiteral("  https://example.com/a.png "), true, QStringLiteral("https://example.com/a.png")},
        {QStringLiteral("HTTP://example.com/a.png"), true, QStringLiteral("HTTP://example.com/a.png")},
        {QStringLiteral("data:image/png;base64,AAAA"), true, QStringLiteral("data:image/png;base64,AAAA")},
        {QStringLiteral("//example.com/a.png"), true, std::nullopt},            // not direct: needs normalising
        {QStringLiteral("assets.zorvdoc.com/a.png"), true, std::nullopt},      // the asset host likewise
        {existing, true, existing},
        {fileUri, true, fileUri},
        {existing, false, std::nullopt}, // outside the space's folders
        {dir.path() + QStringLiteral("/missing.png"), true, std::nullopt},
        {dir.path(), true, std::nullopt}, // a folder is no file
        {QStringLiteral("   "), true, std::nullopt},
        {QStringLiteral("asset-123"), true, std::nullopt},
    };
    for (const DirectCase &c : direct) {
        // The two lambdas have different types, so both are wrapped to give the conditional one
        // common type.
        EXPECT_EQ(zorvLineRichTextDirectImageSource(c.text, c.allowLocal ? std::function<bool(const QString &)>(anyFile)
                                                                          : std::function<bool(const QString &)>(noFile)),
                  c.expected)
            << c.text.toStdString();
    }

    struct AssetIdCase {
        QString assetId, file;
        std::optional<QString> expected;
    };
    // A given asset id wins over the file, trimmed and in whatever form. Without one, the file
    // text serves as the id only if it is a bare word: "photo.png" passes, while a slash, a
    // backslash, a scheme or blanks alone give none.
    const std::vector<AssetIdCase> assetIds = {
        {QStringLiteral(" abc "), QStringLiteral("/x/y.png"), QStringLiteral("abc")},
        {QStringLiteral("https://h/a.png"), QString(), QStringLiteral("https://h/a.png")}, // any form
        {QString(), QStringLiteral(" bare-word "), QStringLiteral("bare-word")},
        {QString(), QStringLiteral("photo.png"), QStringLiteral("photo.png")},
        {QString(), QStringLiteral("dir/photo.png"), std::nullopt},
        {QString(), QStringLiteral("dir\\photo.png"), std::nullopt},
        {QString(), QStringLiteral("data:image/png;base64,AA"), std::nullopt},
        {QString(), QStringLiteral("mailto:someone"), std::nullopt},
        {QString(), QStringLiteral("   "), std::nullopt},
    };
    for (const AssetIdCase &c : assetIds)
        EXPECT_EQ(zorvLineRichTextImageAssetId(c.assetId, c.file), c.expected) << c.file.toStdString();

    using namespace richtext_assets;
    struct NormaliseCase {
        QString text, image, video;
    };
    // Both functions add https to an address without a scheme. They differ on file URIs: a picture
    // keeps the URI, while a video gets the local path with its escapes decoded, so
    // "clip%20one.mp4" becomes "clip one.mp4".
    const std::vector<NormaliseCase> normalised = {
        {QStringLiteral(" //cdn.example.com/v.mp4 "), QStringLiteral("https://cdn.example.com/v.mp4"),
         QStringLiteral("https://cdn.example.com/v.mp4")},
        {QStringLiteral("assets.zorvdoc.com/a/b.mp4"), QStringLiteral("https://assets.zorvdoc.com/a/b.mp4"),
         QStringLiteral("https://assets.zorvdoc.com/a/b.mp4")},
        {QStringLiteral("file:///tmp/clip%20one.mp4"), QStringLiteral("file:///tmp/clip%20one.mp4"),
         QStringLiteral("/tmp/clip one.mp4")},
        {QStringLiteral("/plain/path.mp4"), QStringLiteral("/plain/path.mp4"), QStringLiteral("/plain/path.mp4")},
    };
    for (const NormaliseCase &c : normalised) {
        EXPECT_EQ(normalizeImageSource(c.text), c.image) << c.text.toStdString();
        EXPECT_EQ(normalizeVideoSource(c.text), c.video) << c.text.toStdString();
    }
}

// Zero and negative sizes give an empty text, and plain bytes have no decimals. Each unit starts
// at exactly 1024 of the one before: 1023 stays "1023 B", and 1536 / 1024 gives "1.5 KB". GB is
// the largest unit, so 1024 GB is not carried further. The qint64 factors keep the products from
// overflowing int.
TEST(MediaSourceRules, FormatFileSize) {
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, QString()},
        {-5, QString()},
        {1, QStringLiteral("1 B")},
        {512, QStringLiteral("512 B")},
        {1023, QStringLiteral("1023 B")},
        {1024, QStringLiteral("1.0 KB")},
        {1536, QStringLiteral("1.5 KB")},
        {1048576, QStringLiteral("1.0 MB")},
        {qint64(3) * 1024 * 1024 * 1024, QStringLiteral("3.0 GB")},
        {qint64(1024) * 1024 * 1024 * 1024, QStringLiteral("1024.0 GB")},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(richtext_assets::formatFileSize(bytes), text) << bytes;
}

// Covers the blocks that have nothing to show. Their labels must be right straight after
// resolve(), so no case waits for the event loop.
TEST_F(MediaResolverTest, PlaceholdersOfFileImageAndVideoBlocks) {
    auto resolver = makeResolver();
    struct Case {
        const char *what;
        richtext::BlockPtr block;
        QString icon, text, subtitle;
    };
    richtext::FileBlockFields report;
    report.name = QStringLiteral("季度报告.pdf");
    report.size = 1536;
    // No name but an asset id: the id becomes the label, and the size left unset gives an empty
    // subtitle.
    richtext::FileBlockFields empty;
    empty.assetId = QStringLiteral("a1");
    richtext::FileBlockFields nameless;
    nameless.size = 1048576;
    richtext::ImageBlockFields missingFile;
    missingFile.file = outsideDir.path() + QStringLiteral("/missing.png");
    // This file exists, so its placeholder comes from the folder rule and not from a failed read.
    richtext::ImageBlockFields outsideImage;
    outsideImage.file = outsidePng;
    richtext::ImageBlockFields nothing;
    richtext::ImageBlockFields captioned;
    captioned.caption = QStringLiteral("海边");
    richtext::VideoBlockFields blankVideo;
    richtext::VideoBlockFields titledVideo;
    titledVideo.title = QStringLiteral("旅行");
    richtext::VideoBlockFields outsideVideo;
    outsideVideo.file = outsideClip;
    // An asset id may be a file URI. It is then treated as a path, so a missing target gets its
    // own text, "视频文件不存在", with the file name below it.
    richtext::VideoBlockFields missingAssetPath;
    missingAssetPath.assetId = QUrl::fromLocalFile(outsideDir.path() + QStringLiteral("/gone.mp4")).toString();
    // Expected values are icon, main text and subtitle. A picture prefers its caption or file path
    // over the general text. A video always keeps a general text here and puts its title, or else
    // the file name, in the subtitle.
    const std::vector<Case> cases = {
        {"file with name and size", richtext::FileBlockNode::create("f1", report), "file", "季度报告.pdf", "1.5 KB"},
        {"file of size 0", richtext::FileBlockNode::create("f2", empty), "file", "a1", ""},
        {"file without any name", richtext::FileBlockNode::create("f3", nameless), "file", "文件暂不支持预览", "1.0 MB"},
        {"image of a missing file", richtext::ImageBlockNode::create("i1", missingFile), "image-off", missingFile.file, ""},
        {"image of a file outside the space", richtext::ImageBlockNode::create("i2", outsideImage), "image-off",
         outsidePng, ""},
        {"image without source", richtext::ImageBlockNode::create("i3", nothing), "image-off", "图片资源缺失", ""},
        {"image with caption only", richtext::ImageBlockNode::create("i4", captioned), "image-off", "海边", ""},
        {"blank video", richtext::VideoBlockNode::create("v1", blankVideo), "video", "视频资源缺失", ""},
        {"video with a title only", richtext::VideoBlockNode::create("v2", titledVideo), "video", "视频资源缺失", "旅行"},
        {"video file outside the space", richtext::VideoBlockNode::create("v3", outsideVideo), "video", "视频资源缺失",
         "clip.mp4"},
        {"video asset naming a missing file", richtext::VideoBlockNode::create("v4", missingAssetPath), "video",
         "视频文件不存在", "gone.mp4"},
    };
    for (const Case &c : cases) {
        const auto node = resolve(*resolver, *c.block);
        ASSERT_TRUE(node) << c.what;
        const ZorvLineMediaNodeState state = stateOf(node.get());
        EXPECT_EQ(state.kind, Kind::placeholder) << c.what;
        EXPECT_EQ(state.icon, c.icon) << c.what;
        EXPECT_EQ(state.text, c.text) << c.what;
        EXPECT_EQ(state.subtitle, c.subtitle) << c.what;
    }
    // No case may bother the preview provider, not even the blank video or the clip outside the
    // space.
    EXPECT_TRUE(videoRequests->empty());
    EXPECT_EQ(*downloads, 0);
    // For a block that is no media the resolver answers null instead of an empty placeholder.
    EXPECT_FALSE(resolve(*resolver, *richtext::TextBlockNode::paragraph("p")));
}

// Follows a video from its fields to the request the provider receives. All sources here can be
// played as they are, so nothing may be fetched.
TEST_F(MediaResolverTest, PlayableVideoSourcesReachThePreviewProvider) {
    auto resolver = makeResolver(countingDownload());
    struct Case {
        const char *what;
        richtext::VideoBlockFields fields;
        richtext::ZorvRichTextVideoMediaResolveEntry entry;
        QString source, entry_label;
    };
    // The missing file must not end the search: the resolver goes on to the playback address and
    // completes its leading "//" with https.
    richtext::VideoBlockFields missingThenRemote;
    missingThenRemote.file = outsideDir.path() + QStringLiteral("/missing.mp4");
    missingThenRemote.playbackUrl = QStringLiteral("//cdn.example.com/v.mp4");
    richtext::VideoBlockFields remoteAsset;
    remoteAsset.assetId = QStringLiteral("https://cdn.example.com/asset.mp4");
    richtext::VideoBlockFields insideFile;
    insideFile.file = insideClip;
    insideFile.title = QStringLiteral("片段");
    richtext::VideoBlockFields insideUri;
    insideUri.playbackUrl = QUrl::fromLocalFile(insideClip).toString();
    const auto inlineEntry = richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame;
    const auto dialogEntry = richtext::ZorvRichTextVideoMediaResolveEntry::dialog;
    // The entry label follows from the way of opening: inlineFrame becomes "inline-video" and
    // dialog becomes "preview-dialog".
    const std::vector<Case> cases = {
        {"missing file, then a \"//\" address", missingThenRemote, inlineEntry, "https://cdn.example.com/v.mp4",
         "inline-video"},
        {"an https asset id plays without a fetch", remoteAsset, inlineEntry, "https://cdn.example.com/asset.mp4",
         "inline-video"},
        {"a file inside the space", insideFile, dialogEntry, insideClip, "preview-dialog"},
        {"a file URI inside the space becomes its path", insideUri, inlineEntry, insideClip, "inline-video"},
    };
    for (const Case &c : cases) {
        // Leaves only this case's request in the list, so front() below cannot be an earlier one.
        videoRequests->clear();
        const auto block = richtext::VideoBlockNode::create(QStringLiteral("v"), c.fields);
        const auto node = resolve(*resolver, *block, c.entry);
        ASSERT_EQ(videoRequests->size(), 1u) << c.what;
        const ZorvLineRichTextVideoPreviewRequest &request = videoRequests->front();
        EXPECT_EQ(request.source, c.source) << c.what;
        EXPECT_EQ(request.entry, c.entry_label) << c.what;
        EXPECT_EQ(request.blockId, QStringLiteral("v")) << c.what;
        // The request carries the resolver's own token, which ties it to the resolver that made
        // it.
        EXPECT_EQ(request.ownerToken, resolver->ownerToken()) << c.what;
        // Only the dialog may take the focus; a video within the text must not.
        EXPECT_EQ(request.focusable, c.entry == dialogEntry) << c.what;
        EXPECT_EQ(stateOf(node.get()).source, c.source) << c.what;
    }
    // The last case has a URI and no title, so its label is the file name taken from the address.
    EXPECT_EQ(videoRequests->back().sourceLabel, QStringLiteral("clip.mp4"));
    EXPECT_EQ(*downloads, 0);
    // A note card asks under its own label.
    videoRequests->clear();
    // resolveVideo() takes the label as text, so a caller is not bound to the two entries above.
    resolver->resolveVideo(view, *richtext::VideoBlockNode::create("c", insideFile), QStringLiteral("card-video"));
    ASSERT_EQ(videoRequests->size(), 1u);
    EXPECT_EQ(videoRequests->front().entry, QStringLiteral("card-video"));
}

// Shows that fetches are shared within one resolver but not between two, and that nodes already
// handed out are updated when the fetch ends.
TEST_F(MediaResolverTest, OneAssetInTwoBlocksIsFetchedOnceAndShown) {
    useSpaceManager();
    const QString assetId = storeAsset(pngBytes(30, 10), QStringLiteral("shot.png"));
    ASSERT_FALSE(assetId.isEmpty());
    auto resolver = makeResolver(countingDownload());
    richtext::ImageBlockFields fields;
    fields.assetId = assetId;
    // Both blocks are resolved before the event loop runs again for the wait below, so the second
    // request meets a fetch that is still open or just done and has to join it.
    const auto first = resolve(*resolver, *richtext::ImageBlockNode::create("b1", fields));
    richtext::ImageBlockFields byFile;
    byFile.file = assetId; // a bare word in file is an asset id too
    const auto second = resolve(*resolver, *richtext::ImageBlockNode::create("b2", byFile));
    EXPECT_EQ(stateOf(first.get()).text, assetId); // the waiting label falls back to the asset id
    // The same two node objects change from waiting to picture; nobody resolves them again.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return stateOf(first.get()).kind == Kind::image && stateOf(second.get()).kind == Kind::image;
    }));
    EXPECT_EQ(*downloads, 1);
    // The resolver's own count agrees with the download count: two blocks, one request.
    EXPECT_EQ(resolver->requestCount(ZorvLineRichTextResolvedAssetKind::image), 1);
    // A rebuild shows the picture at once, without fetching again.
    const auto rebuilt = resolve(*resolver, *richtext::ImageBlockNode::create("b1", fields));
    // Still a wait, since the file is known but the picture may be read asynchronously.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return stateOf(rebuilt.get()).kind == Kind::image; }));
    EXPECT_EQ(*downloads, 1);
    // Another resolver (another editor) fetches for itself.
    auto other = makeResolver(countingDownload());
    // The same block and asset id as before, so the extra download comes from the new resolver
    // alone.
    const auto third = resolve(*other, *richtext::ImageBlockNode::create("b1", fields));
    EXPECT_TRUE(zorv::test::waitUntil([&] { return stateOf(third.get()).kind == Kind::image; }));
    // Both download functions raise the one counter of the fixture, so this is the sum over both
    // resolvers.
    EXPECT_EQ(*downloads, 2);
    // An unknown asset ends in the failure label.
    richtext::ImageBlockFields unknown;
    unknown.assetId = QStringLiteral("no-such-asset");
    // The alternative text takes the place of the asset id as the label, both while waiting and
    // after the failure.
    unknown.altText = QStringLiteral("示意图");
    const auto failed = resolve(*resolver, *richtext::ImageBlockNode::create("b3", unknown));
    EXPECT_EQ(stateOf(failed.get()).text, QStringLiteral("示意图"));
    // Waiting and failed nodes are both placeholders, so the state alone cannot tell that the
    // fetch was made. The third download can: one for each resolver before, plus this one.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return *downloads == 3; }));
    // Gives the failed answer time to reach the node before its state is read.
    zorv::test::pump();
    EXPECT_EQ(stateOf(failed.get()).kind, Kind::placeholder);
    EXPECT_EQ(stateOf(failed.get()).icon, QStringLiteral("image-off"));
}

// A video asset has no playable source until its file is there: the node waits under a loading
// text, and the provider is asked only after the fetch.
TEST_F(MediaResolverTest, VideoAssetIsFetchedAndPlayedFromItsLocalPath) {
    useSpaceManager();
    const QString assetId = storeAsset(QByteArray(128, 'v'), QStringLiteral("trip.mp4"));
    auto resolver = makeResolver(countingDownload());
    richtext::VideoBlockFields fields;
    fields.assetId = assetId;
    fields.title = QStringLiteral("旅行");
    const auto node = resolve(*resolver, *richtext::VideoBlockNode::create("v", fields));
    EXPECT_EQ(stateOf(node.get()).text, QStringLiteral("视频加载中"));
    EXPECT_EQ(stateOf(node.get()).subtitle, QStringLiteral("旅行"));
    // The request itself is the signal that the fetch has ended; reading front() earlier would
    // touch an empty list.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !videoRequests->empty(); }));
    // The stored file keeps the extension of the original name and lies within the space's folder.
    EXPECT_TRUE(videoRequests->front().source.endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(videoRequests->front().source.startsWith(spaceDir.path()));
    // The node handed out before the fetch now reports the state of the provider's view.
    EXPECT_EQ(stateOf(node.get()).kind, Kind::video);
    EXPECT_EQ(*downloads, 1);
}

// Disposes a resolver while a picture and a video are still being fetched, then lets the fetches
// finish. The old nodes must keep their placeholders and no preview may be asked for.
TEST_F(MediaResolverTest, AfterDisposeNothingShowsAndALateFetchIsDropped) {
    useSpaceManager();
    const QString assetId = storeAsset(pngBytes(8, 8), QStringLiteral("late.png"));
    // The timer is the gate: fetches wait for its timeout, and it is not started until after
    // dispose().
    auto gate = std::make_shared<QTimer>();
    gate->setSingleShot(true);
    auto m = manager;
    auto count = downloads;
    // This lambda is a coroutine and reads its captures again after the wait, so it has to stay
    // alive until the fetch is over. The resolver it was given to lives to the end of the test.
    auto resolver = makeResolver([gate, m, count](QString id) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
        ++*count;
        co_await qCoro(gate.get(), &QTimer::timeout);
        std::optional<editor::ZorvAssetsFile> file = co_await m->downloadFile(id);
        co_return file;
    });
    richtext::ImageBlockFields fields;
    fields.assetId = assetId;
    const auto image = resolve(*resolver, *richtext::ImageBlockNode::create("b", fields));
    richtext::VideoBlockFields videoFields;
    videoFields.assetId = assetId;
    const auto video = resolve(*resolver, *richtext::VideoBlockNode::create("v", videoFields));
    EXPECT_EQ(stateOf(video.get()).text, QStringLiteral("视频加载中"));

    // The second call must do nothing; the provider's count of 1 below proves it.
    resolver->dispose();
    resolver->dispose();
    EXPECT_EQ(*videoDisposals, 1);
    // The two kinds end differently: the picture keeps its waiting label, here the asset id, while
    // the video changes to its failure text.
    EXPECT_EQ(stateOf(image.get()).kind, Kind::placeholder);
    EXPECT_EQ(stateOf(image.get()).text, assetId);
    EXPECT_EQ(stateOf(video.get()).text, QStringLiteral("视频加载失败"));
    // A disposed resolver answers null even for a file block, which needs no fetch at all.
    EXPECT_FALSE(resolve(*resolver, *richtext::ImageBlockNode::create("b", fields)));
    EXPECT_FALSE(resolve(*resolver, *richtext::FileBlockNode::create("f")));

    // Fires on the next turn of the event loop and releases the fetches, whose results now arrive
    // too late.
    gate->start(0);
    // A fixed time, because the expected outcome is that nothing changes and there is no event to
    // wait for.
    zorv::test::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(stateOf(image.get()).kind, Kind::placeholder);
    EXPECT_EQ(stateOf(video.get()).text, QStringLiteral("视频加载失败"));
    EXPECT_TRUE(videoRequests->empty());
}

// Each refused case breaks one condition: the result must exist, carry this resolver's token, name
// the requested asset and have a source that is not empty.
TEST_F(MediaResolverTest, OnlyResultsOfThisResolverAndRequestAreAccepted) {
    auto resolver = makeResolver();
    const auto token = resolver->ownerToken();
    struct Case {
        const char *what;
        std::optional<ZorvLineRichTextResolvedAssetSource> result;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"its own", ZorvLineRichTextResolvedAssetSource{insidePng, token, "a"}, true},
        {"another owner", ZorvLineRichTextResolvedAssetSource{insidePng, std::make_shared<int>(0), "a"}, false},
        {"another asset", ZorvLineRichTextResolvedAssetSource{insidePng, token, "b"}, false},
        {"an empty source", ZorvLineRichTextResolvedAssetSource{QString(), token, "a"}, false},
        {"none", std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolver->acceptsResolvedAsset(c.result, QStringLiteral("a")), c.accepted) << c.what;
    resolver->dispose();
    // The same result that passed above is refused now, so being disposed outweighs a matching
    // token.
    EXPECT_FALSE(resolver->acceptsResolvedAsset(cases.front().result, QStringLiteral("a")));
}

// Pictures with a direct source load without the asset manager. Despite the name, data URIs are
// covered as well as files in the space.
TEST_F(MediaResolverTest, DirectImagesShowFromFilesInsideTheSpaceOnly) {
    auto resolver = makeResolver(countingDownload());
    richtext::ImageBlockFields inside;
    inside.file = insidePng;
    // The file can be shown directly, so this id must not be looked up; the download count of 0
    // confirms it.
    inside.assetId = QStringLiteral("ignored-asset");
    richtext::ImageBlockFields insideUri;
    insideUri.file = QUrl::fromLocalFile(insidePng).toString();
    richtext::ImageBlockFields dataUri;
    // Real PNG bytes, so this URI has to end as a picture, unlike the next one, whose payload
    // gives none and leaves the caption as the label.
    dataUri.file = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(3, 3).toBase64());
    richtext::ImageBlockFields badData;
    badData.file = QStringLiteral("data:image/png;base64,bm90IGEgcGljdHVyZQ==");
    badData.caption = QStringLiteral("坏图");
    const auto a = resolve(*resolver, *richtext::ImageBlockNode::create("a", inside));
    const auto b = resolve(*resolver, *richtext::ImageBlockNode::create("b", insideUri));
    const auto c = resolve(*resolver, *richtext::ImageBlockNode::create("c", dataUri));
    const auto d = resolve(*resolver, *richtext::ImageBlockNode::create("d", badData));
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return stateOf(a.get()).kind == Kind::image && stateOf(b.get()).kind == Kind::image &&
               stateOf(c.get()).kind == Kind::image && stateOf(d.get()).kind == Kind::placeholder;
    }));
    EXPECT_EQ(stateOf(a.get()).source, insidePng);
    // The URI is reported as a plain path, so both ways of writing the same file give one source.
    EXPECT_EQ(stateOf(b.get()).source, insidePng);
    EXPECT_EQ(stateOf(d.get()).text, QStringLiteral("坏图"));
    EXPECT_EQ(*downloads, 0);
    // The picture keeps its aspect ratio in the laid-out box.
    EXPECT_DOUBLE_EQ(a->layout(200), 100);
}

// Without a videoPreviewFactory the resolver answers null for a clip it could otherwise play,
// instead of showing a placeholder.
TEST_F(MediaResolverTest, WithoutAPreviewProviderAPlayableVideoIsLeftToTheEditor) {
    ZorvLineRichTextMediaResolver::Options options;
    options.spaceFolders = folders;
    options.fileManager = manager;
    ZorvLineRichTextMediaResolver resolver(std::move(options));
    richtext::VideoBlockFields fields;
    fields.file = insideClip;
    zorv::test::LogCapture log;
    EXPECT_FALSE(resolver.resolve(view, *richtext::VideoBlockNode::create("v", fields),
                                  richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame));
    // A second block with the same clip, to show that the notice in the log is not repeated for
    // each video.
    EXPECT_FALSE(resolver.resolve(view, *richtext::VideoBlockNode::create("w", fields),
                                  richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame));
    // Sets an upper bound only: a run without the message passes too, two messages do not.
    EXPECT_LE(log.text().count(QStringLiteral("视频预览组件未注册")), 1);
}

// The adapter and its resolver must share one owner token and one file manager, or results
// requested through one would not be accepted by the other.
TEST_F(MediaResolverTest, AdapterDisposesItsResolverOnce) {
    ZorvLineRichTextAssetAdapter::Options options;
    options.spaceId = spaceId;
    options.spaceFolders = folders;
    ZorvLineRichTextAssetAdapter adapter(std::move(options));
    EXPECT_EQ(adapter.mediaResolver()->ownerToken(), adapter.ownerToken());
    EXPECT_EQ(adapter.mediaResolver()->fileManager(), adapter.fileManager());
    EXPECT_EQ(adapter.fileManager()->spaceId(), spaceId);
    adapter.dispose();
    // A repeated call must be harmless, and the resolver stays reachable through the adapter
    // afterwards, though disposed.
    adapter.dispose();
    EXPECT_TRUE(adapter.mediaResolver()->isDisposed());
    EXPECT_FALSE(adapter.mediaResolver()->resolve(view, *richtext::FileBlockNode::create("f"),
                                                  richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame));
}

} // namespace

namespace {

// Adds nothing to the service fixture but a suite name of its own; these tests get their blocks
// from NoteMediaFixtureSpace.
class NoteMediaFixtureTest : public ServiceTest {};

// Resolves every picture and file block of the debug space with one resolver and checks each by
// its block id, so a block renamed in the space needs the same change here.
TEST_F(NoteMediaFixtureTest, FixtureSpaceShowsEveryImageAndFileState) {
    const NoteMediaFixtureSpace space = zorv::test::run(NoteMediaFixtureSpace::make());
    ASSERT_FALSE(space.pictureAssetId.isEmpty());
    auto resolver = space.makeResolver();
    EditorViewContext view;
    // The map owns the nodes, which have to live on while their pictures load.
    std::map<QString, std::unique_ptr<richtext::BlockRenderNode>> nodes;
    for (const richtext::BlockVector &list : {space.imageBlocks, space.fileBlocks})
        for (const richtext::BlockPtr &block : list)
            nodes[block->id()] = resolver->resolve(view, *block, richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return stateOf(nodes["img-loaded"].get()).kind == Kind::image &&
               stateOf(nodes["img-local"].get()).kind == Kind::image &&
               stateOf(nodes["img-second"].get()).kind == Kind::image;
    }));
    // The wait covers only the pictures that succeed; this gives the missing one time to fail
    // before its label is read.
    zorv::test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(stateOf(nodes["img-missing"].get()).text, QStringLiteral("已删除的图片"));
    EXPECT_EQ(stateOf(nodes["img-loading"].get()).text, QStringLiteral("正在同步的图片"));
    EXPECT_EQ(stateOf(nodes["img-none"].get()).text, QStringLiteral("图片资源缺失"));
    // Each row is block id, text and subtitle. The last two show the edge cases: an empty file has
    // no size text, and a file without a name still shows its size.
    const std::vector<std::tuple<QString, QString, QString>> files = {
        {"file-report", "季度报告.pdf", "1.5 KB"},
        {"file-sheet", "预算表（最终版）.xlsx", "3.3 MB"},
        {"file-archive", "项目资料.zip", "5.0 GB"},
        {"file-empty", "空文件.txt", ""},
        {"file-nameless", "文件暂不支持预览", "512 B"},
    };
    for (const auto &[id, text, subtitle] : files) {
        EXPECT_EQ(stateOf(nodes[id].get()).text, text) << id.toStdString();
        EXPECT_EQ(stateOf(nodes[id].get()).subtitle, subtitle) << id.toStdString();
    }
    // The loading picture's fetch ends with the case instead of outliving it.
    space.endLoading();
    EXPECT_TRUE(zorv::test::waitUntil([&] { return space.loadingFetches() == 0; }));
    resolver->dispose();
}

// The loading picture shows its waiting state for as long as its space is there (a debug page
// keeps it), and its fetch ends once the last copy of the space goes with the page, or with the
// program, without anyone ending it: it finds nothing then.
TEST_F(NoteMediaFixtureTest, TheLoadingPicturesFetchEndsWhenItsSpaceGoes) {
    // Held by pointer so that the test can destroy its copy of the space at a chosen moment.
    auto space = std::make_unique<NoteMediaFixtureSpace>(zorv::test::run(NoteMediaFixtureSpace::make()));
    // A share in the counter itself, so it can still be read after the space is gone.
    const std::shared_ptr<const int> waiting = space->loadingFetchCount();
    // Kept apart from the space's list, because the block is needed as long as the node.
    richtext::BlockPtr loading;
    for (const richtext::BlockPtr &block : space->imageBlocks)
        if (block->id() == QStringLiteral("img-loading"))
            loading = block;
    ASSERT_TRUE(loading);
    auto resolver = space->makeResolver();
    EditorViewContext view;
    const auto node = resolver->resolve(view, *loading, richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame);
    // The fetch must be seen waiting first; otherwise the later wait for 0 would pass without any
    // fetch having started.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return *waiting == 1; }));
    zorv::test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(*waiting, 1) << "the picture stopped waiting while its space was there";
    EXPECT_EQ(stateOf(node.get()).text, QStringLiteral("正在同步的图片"));
    // Resolver and node stay alive here, so the fetch has to end although both are still in use.
    space.reset();
    EXPECT_TRUE(zorv::test::waitUntil([&] { return *waiting == 0; })) << "the fetch still waits with its space gone";
    zorv::test::pump();
    // Ending without a file leaves the label unchanged; the picture does not turn into an error
    // text.
    EXPECT_EQ(stateOf(node.get()).kind, Kind::placeholder);
    EXPECT_EQ(stateOf(node.get()).text, QStringLiteral("正在同步的图片"));
    resolver->dispose();
}

} // namespace

namespace {

// Pictures named by documents are fetched within bounds: a size cap, redirects only to http
// or https, and only 200 answers; anything else answers no picture.
TEST(MediaImageLoader, RemotePicturesAreFetchedWithinBounds) {
    const QByteArray png = pngBytes(6, 6, Qt::darkGreen);
    // Picks the answer by a part of the request line, so each path tests one bound; anything not
    // listed, such as "/good.png", gets the valid picture.
    MediaHttpServer server([&](const QByteArray &line) -> QByteArray {
        // A valid picture followed by 4096 zero bytes: over the cap of 2048 set below, so its size
        // is the reason to refuse it.
        if (line.contains("/big"))
            return MediaHttpServer::ok(png + QByteArray(4096, '\0'));
        if (line.contains("/to-file"))
            return MediaHttpServer::redirect("file:///etc/passwd");
        // A redirect to a path on the same server, which the loader has to complete and follow.
        if (line.contains("/to-good"))
            return MediaHttpServer::redirect("/good.png");
        if (line.contains("/missing"))
            return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        // Sent with status 200 and a picture's content type, so only decoding the bytes can show
        // that it is none.
        if (line.contains("/not-a-picture"))
            return MediaHttpServer::ok("hello");
        return MediaHttpServer::ok(png);
    });
    ZorvLineMediaImageLoader::Limits limits;
    limits.maxBytes = 2048;
    ZorvLineMediaImageLoader loader(limits);
    const std::vector<std::pair<QString, bool>> cases = {
        {"good.png", true},        {"to-good", true},         {"big.png", false},
        {"to-file", false},        {"missing.png", false},    {"not-a-picture", false},
    };
    for (const auto &[path, shown] : cases) {
        // Tells two outcomes apart: no value means no answer yet, while a null image is the answer
        // for a refused or failed picture.
        std::optional<QImage> answer;
        // The callback writes to a local variable, so the wait below must see the answer before
        // the loop moves on.
        loader.load(ZorvLineMediaImageLoader::SourceKind::remote, server.url(path),
                    [&answer](const QImage &image) { answer = image; });
        ASSERT_TRUE(zorv::test::waitUntil([&] { return answer.has_value(); })) << path.toStdString();
        EXPECT_EQ(!answer->isNull(), shown) << path.toStdString();
    }
    // A scheme other than http(s) is never fetched.
    std::optional<QImage> ftp;
    loader.load(ZorvLineMediaImageLoader::SourceKind::remote, QStringLiteral("ftp://127.0.0.1/a.png"),
                [&ftp](const QImage &image) { ftp = image; });
    // A refused scheme still has to call back with a null image; silence would leave a node
    // waiting for good.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return ftp.has_value(); }));
    EXPECT_TRUE(ftp->isNull());
}

} // namespace

namespace {

// Paints the debug section in both themes and checks single pixels, so it notices a picture that
// is loaded but never drawn.
TEST_F(NoteMediaFixtureTest, DebugSectionPaintsPicturesAndPlaceholders) {
    const NoteMediaFixtureSpace space = zorv::test::run(NoteMediaFixtureSpace::make());
    for (const auto &[name, theme] : {std::pair{"light", richtext::EditorTheme::light()},
                                      std::pair{"dark", richtext::EditorTheme::dark()}}) {
        NoteMediaDebugSection section(space, theme);
        section.resize(760, 1200);
        section.show();
        // The pixels are worth reading only after both pictures have loaded; before that their
        // frames hold placeholders.
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            return stateOf(section.node(QStringLiteral("img-loaded"))).kind == Kind::image &&
                   stateOf(section.node(QStringLiteral("img-local"))).kind == Kind::image;
        })) << name;
        zorv::test::pump(std::chrono::milliseconds(50));
        const QImage shot = section.grab().toImage();
        // Setting this variable to a path prefix saves what was painted, for example with
        // "-light.png" added, for a look by eye.
        if (const QString out = qEnvironmentVariable("ZORV_MEDIA_SECTION_PNG"); !out.isEmpty())
            shot.save(out + u'-' + QLatin1String(name) + QStringLiteral(".png"));
        // The sunrise picture starts orange at its top left; the sketch green.
        const QRectF sunrise = section.frameOf(QStringLiteral("img-loaded"));
        // Four pixels inside the frame, away from its edge. Wide limits on red and blue accept any
        // orange rather than one exact shade.
        const QColor corner = shot.pixelColor((sunrise.topLeft() + QPointF(4, 4)).toPoint());
        EXPECT_GT(corner.red(), 200) << name << corner.name().toStdString();
        EXPECT_LT(corner.blue(), 120) << name << corner.name().toStdString();
        const QRectF sketch = section.frameOf(QStringLiteral("img-local"));
        const QColor green = shot.pixelColor((sketch.topLeft() + QPointF(4, 4)).toPoint());
        EXPECT_GT(green.green(), green.red()) << name << green.name().toStdString();
        // A placeholder paints a tinted box, not the surface.
        const QRectF missing = section.frameOf(QStringLiteral("img-missing"));
        EXPECT_FALSE(missing.isEmpty()) << name;
        // Comparing with the theme's own surface colour makes the check hold for light and dark
        // alike.
        EXPECT_NE(shot.pixelColor((missing.topLeft() + QPointF(20, 20)).toPoint()), theme.surface) << name;
        // The section's loading picture stops waiting before the section goes.
        space.endLoading();
        EXPECT_TRUE(zorv::test::waitUntil([&] { return space.loadingFetches() == 0; })) << name;
    }
}

} // namespace

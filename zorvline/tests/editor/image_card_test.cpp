/*
 * Drives an image controller and the card that shows it, with a fake lookup coroutine answering
 * for the asset store. The lookup yields a record or nothing, the controller derives its path and
 * network flag from that, and the card's kind of content and picture follow. Loading is
 * asynchronous, so the tests wait until the controller is initialized and idle before reading its
 * state, and wait again for the decoded picture. The last test steps outside the card and checks
 * what a suspended lookup does once its controller is destroyed.
 */
#include "media_fixtures.h"

#include "parts/editor/widget/image_card.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <new>

using namespace zorv;
using namespace zorv::test::media;

namespace {

editor::ZorvAssetsFile imageCardRecord(std::optional<QString> path, std::optional<QString> url) {
    editor::ZorvAssetsFile file;
    file.uuid = QStringLiteral("asset");
    file.path = std::move(path);
    file.url = std::move(url);
    return file;
}

// The closure keeps its own copy of the record, so the lookup works after this function has
// returned and can run more than once. It has no suspension point before co_return, so the answer
// is ready as soon as it is called.
ImageController::FileInfo imageCardFileInfo(std::optional<editor::ZorvAssetsFile> record) {
    return [record](QString) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> { co_return record; };
}

TEST(ImageCardPaths, PrintedDirectoryFormIsUnwrapped) {
    // Only a complete wrapper with something between the quotes is removed. Empty quotes and a
    // missing closing quote leave the text as it was, and an absent path stays absent.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("Directory: '/data/a b/pic.png'"), QStringLiteral("/data/a b/pic.png")},
        {QStringLiteral("Directory: ''"), QStringLiteral("Directory: ''")},
        {QStringLiteral("Directory: '/x"), QStringLiteral("Directory: '/x")},
        {QStringLiteral("/plain/pic.png"), QStringLiteral("/plain/pic.png")},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(ImageController::normalizePath(path), expected) << path.value_or(QStringLiteral("<none>")).toStdString();
}

class ImageCardTest : public ::testing::Test {
protected:
    // A card for the record, mounted and loaded.
    std::unique_ptr<ImageCard> card(std::optional<editor::ZorvAssetsFile> record) {
        // The fixture owns the controller and the card holds a plain pointer to it, so a returned
        // card must be destroyed before card() is called again. The inner blocks of the test below
        // see to that.
        controller = std::make_unique<ImageController>(QStringLiteral("asset"), imageCardFileInfo(std::move(record)));
        auto view = std::make_unique<ImageCard>(controller.get());
        view->resize(88, 88);
        view->show();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(zorv::test::waitUntil([&] { return controller->initialized && !controller->isLoading(); }));
        zorv::test::pump();
        return view;
    }
    std::unique_ptr<ImageController> controller;
    QTemporaryDir dir;
};

TEST_F(ImageCardTest, ShowsLocalFilesWebPicturesOrNothing) {
    const QString file = writeFile(dir.path() + QStringLiteral("/pic.png"), pngBytes(12, 8, Qt::green));
    {
        // With both addresses present the local file wins, and its printed directory form reaches
        // the controller's path already unwrapped.
        auto view = card(imageCardRecord(QStringLiteral("Directory: '") + file + u'\'', QStringLiteral("http://unused")));
        EXPECT_EQ(controller->path, file);
        EXPECT_FALSE(controller->isNetwork);
        EXPECT_EQ(view->shown(), ImageCardContent::file);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return !view->picture().isNull(); }));
        EXPECT_EQ(view->picture().size(), QSize(12, 8));
    }
    {
        // Declared before the card, so the server is still there for as long as the card may fetch
        // from it.
        MediaHttpServer server([](const QByteArray &) { return MediaHttpServer::ok(pngBytes(9, 9, Qt::blue)); });
        auto view = card(imageCardRecord(std::nullopt, server.url(QStringLiteral("remote.png"))));
        EXPECT_TRUE(controller->isNetwork);
        EXPECT_EQ(view->shown(), ImageCardContent::network);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return !view->picture().isNull(); }));
        EXPECT_EQ(view->picture().pixelColor(4, 4), QColor(Qt::blue));
        EXPECT_EQ(server.requests, 1);
    }
    {
        auto view = card(std::nullopt);
        EXPECT_EQ(view->shown(), ImageCardContent::empty);
        EXPECT_TRUE(controller->path.isEmpty());
        EXPECT_TRUE(view->picture().isNull());
    }
    {
        // These optionals hold a value, a null string, and count as no address just as an absent
        // one does.
        auto view = card(imageCardRecord(QString(), QString()));
        EXPECT_EQ(view->shown(), ImageCardContent::empty);
    }
}

TEST_F(ImageCardTest, LoadsOnceAndAReplacementTakesOverItsState) {
    auto calls = std::make_shared<int>(0);
    const QString file = writeFile(dir.path() + QStringLiteral("/p.png"), pngBytes(4, 4));
    auto record = imageCardRecord(file, std::nullopt);
    ImageController first(QStringLiteral("asset"), [calls, record](QString) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
        ++*calls;
        co_return record;
    });
    ImageCard view(&first);
    view.show();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return first.initialized && !first.isLoading(); }));
    // Showing the card has already loaded the record; a repeated init must not start a second
    // lookup, so the count below stays at 1.
    first.onInit(&view, &view);
    zorv::test::pump();
    EXPECT_EQ(*calls, 1);
    // Built with another uuid, so finding "asset" in it afterwards proves that the state came from
    // the first controller.
    ImageController second(QStringLiteral("other"));
    second.onReplace(&view, &first);
    EXPECT_EQ(second.uuid, QStringLiteral("asset"));
    EXPECT_EQ(second.path, file);
    EXPECT_TRUE(second.initialized);
}

// A card may let go of its picture's controller while the file is looked up (the list dropped
// the card): the lookup that ends later writes nothing into the memory the controller held.
TEST_F(ImageCardTest, AControllerLetGoOfDuringTheLookupIsNotWrittenTo) {
    QTimer gate;
    gate.setSingleShot(true);
    bool looking = false;
    // The captures are used only before the suspension: by the time the coroutine resumes, the
    // controller and any closure it held are gone.
    ImageController::FileInfo slow = [&gate, &looking](QString) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
        looking = true;
        co_await qCoro(&gate, &QTimer::timeout);
        co_return imageCardRecord(QStringLiteral("/late/picture.png"), QStringLiteral("http://127.0.0.1:9/late.png"));
    };
    // Raw storage with placement new, so the bytes can still be inspected once the object's life
    // has ended.
    alignas(ImageController) unsigned char storage[sizeof(ImageController)];
    auto *gone = new (storage) ImageController(QStringLiteral("asset"), slow);
    QCoro::Task<> lookup = gone->refresh();
    // The lookup must already be suspended at the gate, or the test would not cover a destruction
    // in mid-flight.
    ASSERT_TRUE(looking);
    gone->~ImageController();
    // Filled after the destructor and before the gate opens, so a byte that differs at the end was
    // written by the resumed lookup.
    std::memset(storage, 0xA5, sizeof storage);
    gate.start(0);
    zorv::test::run(std::move(lookup));
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char b) { return b == 0xA5; }));
}

} // namespace

// Image loading: sources, loader order, the cache within its budget, the pause after a failure
// and the resolver that attaches pictures to image elements.
#include "canvas_fixtures.h"

#include "zorv_draw/canvas/canvas_image_resolver.h"
#include "zorv_draw/canvas/image_loader_registry.h"
#include "testsupport/test_support.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;
using zorv::test::run;
using zorv::test::waitUntil;

// Feeds small in-memory pictures and made-up urls through the loader registry, then through the
// resolver that puts the results on a canvas. Most url tests use a loader that counts its calls,
// so a cache hit or a pause shows as a count that stands still. Registry tests block on each load
// with run(); resolver tests need the event loop to turn, so they wait with waitUntil() or pump()
// before they look. Where pauses matter the registry reads a local variable as its clock, and time
// passes when the test adds to it. Registry and loader are declared before controller and
// resolver, so they outlive them.
QByteArray imagesPng(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers sources with a url; each load waits for the test to finish it (or fails at once).
class ImagesGateLoader : public ImageLoader {
public:
    // Base64 and file path sources are refused here, so they fall through to the later entries.
    // The check also guards load(), which reads the url without testing it again.
    bool supports(const ImageSource &source) const override { return source.url.has_value(); }
    // The source is taken by value because a coroutine parameter lives in the coroutine's frame: a
    // reference could dangle while a gated load is suspended. The call is counted before the
    // outcome is chosen, so failed loads count too.
    QCoro::Task<QImage> load(ImageSource source) override {
        ++calls;
        asked << *source.url;
        // Thrown inside a coroutine, the exception is kept in the task and comes out where the
        // task is awaited, not at the call itself.
        if (fail)
            throw std::runtime_error("unreachable");
        if (!gated) {
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(Qt::red);
            co_return image;
        }
        // A QPromise can't be copied, so the list and the suspended coroutine share one through a
        // pointer.
        auto promise = std::make_shared<QPromise<QImage>>();
        promise->start();
        promises.append(promise);
        QFuture<QImage> future = promise->future();
        co_return co_await future;
    }
    // Completes the load that has waited longest, so loads finish in the order they began. At
    // least one must be waiting, as takeFirst() needs a list that is not empty.
    void finishOne() {
        auto promise = promises.takeFirst();
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // The result goes in before finish(); a finished future accepts no more results.
        promise->addResult(image);
        promise->finish();
    }
    int calls = 0;
    bool fail = false;
    // Read when a load begins, and only if fail is off. Changing it later does not release loads
    // that already wait; finishOne() does that.
    bool gated = false;
    QStringList asked;
    QList<std::shared_ptr<QPromise<QImage>>> promises;
};

// Overwrites whatever rect the caller set, so tests fill in nothing but the source.
std::shared_ptr<const ImageElement> imagesElement(const QString &id, ImageElement::Fields f) {
    f.rect = {0, 0, 40, 30};
    return ImageElement::create(id, f);
}

TEST(CanvasImages, DataUrlsAreReadAfterTheirCommaAndBadDataFails) {
    const QByteArray png = imagesPng({3, 2}, Qt::green);
    // The encoded picture with no prefix. The data urls below are built from it, so what sets them
    // apart is the text in front.
    const QString bare = QString::fromLatin1(png.toBase64());
    const struct {
        QString text;
        bool decodes;
    } cases[] = {
        {bare, true},
        {QStringLiteral("data:image/png;base64,") + bare, true},
        {QStringLiteral("data:;x,y,") + bare, false}, // only the first comma counts
        {QStringLiteral("data:image/png;base64") + bare, false},
        {QString(), false},
        {QStringLiteral("@@not base64@@"), false},
        {QString::fromLatin1(QByteArray("not an image").toBase64()), false},
    };
    // After the first comma of "data:;x,y," the rest is "x,y," plus the picture, and commas are no
    // base64. The last case is the reverse: clean base64 whose bytes are not a picture, so it gets
    // past the first decoding and fails at the second.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text.left(40).toStdString());
        if (k.decodes) {
            const QImage image = ImageLoaderRegistry::decodeBase64(k.text);
            // A size with unequal sides would also show width and height swapped.
            EXPECT_EQ(image.size(), QSize(3, 2));
            EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green));
        } else {
            EXPECT_ANY_THROW(ImageLoaderRegistry::decodeBase64(k.text));
        }
    }
}

TEST(CanvasImages, ImageDataGoesBeforeUrlAndFilePath) {
    ImageElement::Fields f;
    f.url = QStringLiteral("https://example.invalid/a.png");
    f.filePath = QStringLiteral("/tmp/a.png");
    // The file path was set as well, yet the expected source holds the url alone: one field is
    // filled and the lower ranks are dropped.
    EXPECT_EQ(toImageSource(*imagesElement("a", f)), (ImageSource{std::nullopt, f.url, std::nullopt, std::nullopt}));
    // Assigning a null QString still gives the optional a value, and having a value is what
    // decides the rank, not the text in it.
    f.imageData = QString();
    EXPECT_EQ(toImageSource(*imagesElement("a", f)), (ImageSource{QString(), std::nullopt, std::nullopt, std::nullopt}))
        << "present but empty still counts";
    EXPECT_TRUE(toImageSource(*imagesElement("a", {})).isEmpty());
}

TEST(CanvasImages, LoadersAreAskedInOrderAndEqualSourcesComeFromTheCache) {
    ImageLoaderRegistry registry;
    auto early = std::make_shared<ImagesGateLoader>();
    registry.registerLoader(early, QStringLiteral("early"));
    registry.registerLoader(early, QStringLiteral("early again"));
    // The names checked next still lack the built-in loaders: they join at the first load that has
    // a source, behind whatever was registered by then.
    EXPECT_FALSE(run(registry.load(ImageSource{})));
    EXPECT_EQ(registry.debugNames(), QStringList({"early", "early again"})) << "an empty source asks nobody";
    EXPECT_TRUE(run(registry.load(ImageSource{std::nullopt, QStringLiteral("u0"), std::nullopt, std::nullopt})));
    EXPECT_EQ(registry.debugNames(), QStringList({"early", "early again", "base64", "bytes"}));
    auto late = std::make_shared<ImagesGateLoader>();
    // Registered after the built-in entries were added, so it lands behind them.
    registry.registerLoader(late, QStringLiteral("late"));
    EXPECT_EQ(registry.debugNames().last(), u"late");

    const ImageSource url{std::nullopt, QStringLiteral("u1"), std::nullopt, std::nullopt};
    const std::optional<QImage> first = run(registry.load(url));
    ASSERT_TRUE(first);
    const std::optional<QImage> second = run(registry.load(url));
    ASSERT_TRUE(second);
    // Copies of a QImage share one cache key until one of them is changed, so equal keys mean the
    // second load decoded nothing.
    EXPECT_EQ(first->cacheKey(), second->cacheKey()) << "the same image object";
    // One call for u0 and one for the first u1. Registering the same loader twice does not make it
    // answer twice.
    EXPECT_EQ(early->calls, 2);
    EXPECT_EQ(late->calls, 0) << "the first supporting entry answers";

    EXPECT_EQ(ImageLoaderRegistry::decodeBytes(imagesPng({5, 5}, Qt::black)).size(), QSize(5, 5));
    EXPECT_ANY_THROW(ImageLoaderRegistry::decodeBytes(QByteArray("GIF89a broken")));
    // The url loaders refuse a path and the built-in entries do not take it either, so the load
    // ends without a picture instead of throwing.
    const ImageSource path{std::nullopt, std::nullopt, QStringLiteral("/nowhere.png"), std::nullopt};
    EXPECT_FALSE(run(registry.load(path))) << "no loader for a file path here";
}

// Every decoded picture used to stay cached for the life of the process.
TEST(CanvasImages, TheCacheKeepsItsBudgetAndPicturesOnElementsLiveOn) {
    ImageLoaderRegistry registry;
    // Room for three 64 by 64 pictures at 4 bytes a pixel, 49152 bytes in all.
    registry.setCacheByteBudget(3 * 64 * 64 * 4);
    QList<ImageSource> sources;
    QList<QImage> held;
    for (int i = 0; i < 5; ++i) {
        // Each round uses another red value, so the encoded texts differ and each source gets its
        // own cache entry.
        sources << ImageSource{QString::fromLatin1(imagesPng({64, 64}, QColor(i * 40, 0, 0)).toBase64()), std::nullopt,
                               std::nullopt, std::nullopt};
        held << *run(registry.load(sources.last()));
        // After this the order from oldest to newest use is 1, 2, 0. Picture 3 then pushes out 1
        // and picture 4 pushes out 2, which leaves 0, 3 and 4.
        if (i == 2)
            run(registry.load(sources[0])); // used again: now the most recent
    }
    EXPECT_LE(registry.cacheBytes(), registry.cacheByteBudget());
    EXPECT_EQ(registry.cacheCount(), 3);
    EXPECT_TRUE(registry.isCached(sources[0])) << "recently used";
    EXPECT_FALSE(registry.isCached(sources[1])) << "least recently used goes first";
    EXPECT_TRUE(registry.isCached(sources[4]));
    EXPECT_EQ(held[1].pixelColor(0, 0), QColor(40, 0, 0)) << "a picture someone holds stays whole";
    // A lower budget trims at once, without waiting for the next load.
    registry.setCacheByteBudget(0);
    EXPECT_EQ(registry.cacheCount(), 1) << "the newest stays";
}

// A broken source used to be fetched again at every notification (every pointer move of a drag).
TEST(CanvasImages, AFailedSourceWaitsAGrowingPause) {
    ImageLoaderRegistry registry;
    qint64 now = 1000;
    registry.setClock([&] { return now; });
    auto loader = std::make_shared<ImagesGateLoader>();
    loader->fail = true;
    registry.registerLoader(loader);
    const ImageSource url{std::nullopt, QStringLiteral("broken"), std::nullopt, std::nullopt};
    qint64 expectedPause = ImageLoaderRegistry::kFirstRetryPauseMs;
    // With a first pause P, the failures are followed by pauses of P, 2P, 4P and 8P, each counted
    // from the moment of that failure.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_FALSE(run(registry.load(url)));
        EXPECT_EQ(loader->calls, attempt);
        EXPECT_EQ(registry.retryPauseEnds(url), now + expectedPause);
        // One millisecond before the end the loader is still not asked; the last millisecond is
        // added below, and at exactly the end the next round gets through. The refused load in
        // between neither counts as a failure nor lengthens the pause.
        now += expectedPause - 1;
        EXPECT_FALSE(run(registry.load(url)));
        EXPECT_EQ(loader->calls, attempt) << "not asked during the pause";
        now += 1;
        expectedPause *= 2;
    }
    // The clock stands at the end of the fourth pause, so this load reaches the loader.
    loader->fail = false;
    EXPECT_TRUE(run(registry.load(url)));
    // Zero means no pause is set: a success clears the record of earlier failures.
    EXPECT_EQ(registry.retryPauseEnds(url), 0);
    EXPECT_TRUE(registry.isCached(url));
}

TEST(CanvasImages, TheResolverAttachesPicturesAndRetriesOnlyAfterThePause) {
    ImageLoaderRegistry registry;
    qint64 now = 0;
    registry.setClock([&] { return now; });
    auto loader = std::make_shared<ImagesGateLoader>();
    registry.registerLoader(loader);
    CanvasController c;
    c.setImageLoaderRegistry(&registry);
    ImageElement::Fields good;
    good.url = QStringLiteral("good");
    ImageElement::Fields broken;
    broken.url = QStringLiteral("broken");
    ImageElement::Fields hidden = good;
    // Both elements name the same url and are in place before the resolver exists, so it has to
    // pick up content that is already there.
    c.replaceElements({imagesElement("a", good), imagesElement("b", good)});
    CanvasImageResolver resolver(&c);
    ASSERT_TRUE(waitUntil([&] { return resolver.loadsInFlight() == 0; }));
    EXPECT_FALSE(elementCast<ImageElement>(c.elementById(QStringLiteral("a")))->image().isNull());
    EXPECT_FALSE(elementCast<ImageElement>(c.elementById(QStringLiteral("b")))->image().isNull());
    EXPECT_FALSE(c.canUndo()) << "attaching is no step";
    EXPECT_EQ(loader->calls, 1) << "the second element found the cache";

    loader->fail = true;
    c.addElement(imagesElement("x", broken));
    ASSERT_TRUE(waitUntil([&] { return resolver.loadsInFlight() == 0; }));
    // Later checks compare with this count, so they do not depend on how many loads came before.
    const int afterFailure = loader->calls;
    c.select(QStringLiteral("x"));
    for (int i = 0; i < 20; ++i)
        c.moveSelected({1, 0}, false); // a drag: a notification per move
    // Lets a load that was started by mistake reach the loader before the count is read.
    zorv::test::pump();
    EXPECT_EQ(loader->calls, afterFailure) << "changes during the pause fetch nothing";
    now += ImageLoaderRegistry::kFirstRetryPauseMs;
    // Selecting another element gives the resolver a change to react to, now that the clock has
    // reached the end of the pause.
    c.select(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return loader->calls == afterFailure + 1; }));

    // An invisible element is left alone.
    hidden.url = QStringLiteral("hidden");
    c.replaceElements({ImageElement::create(QStringLiteral("h"), hidden, common("default", 0, false))});
    zorv::test::pump();
    // Looks for the url itself, so loads made for other elements cannot blur the answer.
    EXPECT_FALSE(loader->asked.contains(QStringLiteral("hidden")));
}

TEST(CanvasImages, SixtyFiveLoadsInFlightStartNoMore) {
    ImageLoaderRegistry registry;
    auto loader = std::make_shared<ImagesGateLoader>();
    // With the gate closed loads pile up, and the number in flight changes only when the test
    // finishes one.
    loader->gated = true;
    registry.registerLoader(loader);
    CanvasController c;
    c.setImageLoaderRegistry(&registry);
    QList<ElementPtr> images;
    for (int i = 0; i < 65; ++i) {
        ImageElement::Fields f;
        f.url = QStringLiteral("u%1").arg(i);
        images << imagesElement(QStringLiteral("i%1").arg(i), f);
    }
    c.replaceElements(images);
    CanvasImageResolver resolver(&c);
    // Read right after construction, with no event loop turn between: the resolver starts its
    // loads in its constructor.
    EXPECT_EQ(resolver.loadsInFlight(), 65) << "one step may start more than 64";
    ImageElement::Fields f;
    f.url = QStringLiteral("late");
    c.addElement(imagesElement("late", f));
    EXPECT_FALSE(resolver.isPending(QStringLiteral("late")));
    // Finishes u0, the oldest load, which belongs to i0.
    loader->finishOne();
    ASSERT_TRUE(waitUntil([&] { return !elementCast<ImageElement>(c.elementById(QStringLiteral("i0")))->image().isNull(); }));
    // With 64 left in flight the attach's notification started the late one.
    EXPECT_TRUE(resolver.isPending(QStringLiteral("late")));
    // 65 less the finished one is 64, and the late one brings it back to 65.
    EXPECT_EQ(resolver.loadsInFlight(), 65);
    // A picture that arrives after its element went is dropped.
    c.removeElement(QStringLiteral("i1"));
    // u1 is now the oldest load, and its element i1 has just been removed.
    loader->finishOne();
    ASSERT_TRUE(waitUntil([&] { return !resolver.isPending(QStringLiteral("i1")); }));
    EXPECT_FALSE(c.elementById(QStringLiteral("i1")));
    resolver.dispose();
    EXPECT_EQ(resolver.loadsInFlight(), 0);
    // 64 loads are still suspended here: u2 to u64 and the late one. Finishing them after
    // dispose() lets their coroutines run to the end while the resolver no longer wants the
    // results.
    while (!loader->promises.isEmpty())
        loader->finishOne();
    zorv::test::pump();
}

} // namespace
} // namespace zorv::draw

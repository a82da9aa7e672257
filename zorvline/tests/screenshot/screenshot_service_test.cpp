// The screenshot catalogue and the capture service: sizes, pixel ratio, files, batches and the queue.
#include "testsupport/test_support.h"
#include "debug/screenshot/screenshot_dialog.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
// One flat colour, so that a single pixel compared exactly tells whether the view was painted.
const QColor kSwatchColour(0x21, 0x96, 0xF3);

// Paints its whole area in one colour with a dark square in the top-left corner.
class SwatchView : public QWidget {
public:
    // A default QSize is invalid, so a view made without an argument sets no minimum at all.
    explicit SwatchView(QSize minimum = QSize()) {
        if (minimum.isValid())
            setMinimumSize(minimum);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), kSwatchColour);
        // Marks the origin: a capture that is shifted or cut at the top left loses this square.
        p.fillRect(QRect(0, 0, 20, 20), Qt::black);
    }
};

// The lambda holds the minimum by value, so it can be called long after this function has
// returned. It ignores the context and makes a new view for each call.
ScreenshotComponentBuilder swatch(const QString &description, double width, double height, QSize minimum = QSize()) {
    return {description, width, height, [minimum](QWidget *) -> QWidget * { return new SwatchView(minimum); }};
}

// No bytes and unreadable bytes both end as a null image, so a caller needs one isNull() or size
// check for either failure.
QImage decodePng(const std::optional<QByteArray> &bytes) {
    return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
}

// Finds the dialogs by object name at any depth under the window. Hidden ones are left out,
// because a closed dialog may stay a child until the event loop deletes it.
int visibleCaptureDialogs(QWidget *window) {
    int n = 0;
    for (QDialog *d : window->findChildren<QDialog *>(QStringLiteral("ScreenshotDialog")))
        n += d->isVisible() ? 1 : 0;
    return n;
}

// Gives each test an empty registry, a support folder of its own and a shown window for the
// dialogs. The registry, the environment variable and navigatorKey belong to the whole process, so
// TearDown has to undo what SetUp changed.
class ScreenshotServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenshotRegistry::resetForTests();
        // Read before the next line overwrites it, so that TearDown can put it back.
        _dataHomeBefore = qgetenv("XDG_DATA_HOME");
        // QStandardPaths takes the data location from this variable, so AppDataLocation moves into
        // the temporary folder and no capture lands among the user's files.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // This size is the limit for the requests in the tests: the expected pixels of oversized
        // captures are worked out from 1200 x 800, so a change here changes those tables.
        window.resize(1200, 800);
        window.show();
        ScreenshotService::navigatorKey = [this] { return &window; };
    }
    void TearDown() override {
        // The function holds a pointer to this fixture, so it must not outlive it.
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        // qgetenv gives an empty value for an unset variable, so an empty one is restored by
        // unsetting it.
        if (_dataHomeBefore.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", _dataHomeBefore);
        test::pump(10ms); // closed dialogs go
    }
    // Only meaningful after SetUp has redirected the data location. The path is cleaned so that it
    // can be compared as text with the resolved ones.
    static QString supportDir() {
        return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }
    QTemporaryDir data;
    QWidget window;

private:
    QByteArray _dataHomeBefore;
};
} // namespace

TEST(ScreenshotRegistry, KeepsInsertionOrderAndTheFirstPlaceOfARegisteredName) {
    ScreenshotRegistry::resetForTests();
    // An empty registry answers an empty array, not null.
    EXPECT_EQ(ScreenshotRegistry::componentInfo(), Json::array());
    EXPECT_TRUE(ScreenshotRegistry::availableComponents().isEmpty());
    ScreenshotRegistry::registerComponent(QStringLiteral("tasks"), swatch(QStringLiteral("任务"), 390, 844));
    ScreenshotRegistry::registerComponent(QStringLiteral("login"), swatch(QStringLiteral("登录"), 1200, 800));
    ScreenshotRegistry::registerComponent(QStringLiteral("ai_team"), swatch(QStringLiteral("AI 团队"), 390, 844));
    // The second registration of a name replaces its description and sizes but not its place:
    // login stays between tasks and ai_team, now with 800 x 600.
    ScreenshotRegistry::registerComponent(QStringLiteral("login"), swatch(QStringLiteral("登录 2"), 800, 600));
    EXPECT_EQ(ScreenshotRegistry::availableComponents(),
              QStringList({QStringLiteral("tasks"), QStringLiteral("login"), QStringLiteral("ai_team")}));
    EXPECT_EQ(ScreenshotRegistry::componentInfo(), Json::parse(R"([
        {"name": "tasks", "description": "任务"},
        {"name": "login", "description": "登录 2"},
        {"name": "ai_team", "description": "AI 团队"}])"));
    ASSERT_TRUE(ScreenshotRegistry::getBuilder(QStringLiteral("login")));
    EXPECT_EQ(ScreenshotRegistry::getBuilder(QStringLiteral("login"))->defaultWidth, 800);
    EXPECT_TRUE(ScreenshotRegistry::hasComponent(QStringLiteral("ai_team")));
    // Names are matched with their case.
    EXPECT_FALSE(ScreenshotRegistry::hasComponent(QStringLiteral("AI_TEAM")));
    EXPECT_FALSE(ScreenshotRegistry::getBuilder(QStringLiteral("missing")));
    ScreenshotRegistry::resetForTests();
}

TEST_F(ScreenshotServiceTest, SizeAndPixelRatio) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    // A view that asks for more room is still forced to the requested size.
    ScreenshotRegistry::registerComponent(QStringLiteral("greedy"),
                                          swatch(QStringLiteral("大"), 400, 500, QSize(900, 700)));
    // A width or height that is left out stands for the component's own default.
    struct Case {
        const char *component;
        std::optional<double> width, height;
        double ratio;
        QSize pixels;
    };
    // The limit is applied in logical pixels, before the ratio. In the first row 390 and the
    // default 500 at ratio 2 give 780 x 1000; in the last row 2000 is cut to the window's 800 and
    // then doubled, while the width of 100 stays and gives 200.
    const std::vector<Case> cases = {
        {"card", 390, std::nullopt, 2.0, QSize(780, 1000)},
        {"card", std::nullopt, std::nullopt, 1.0, QSize(400, 500)},
        {"greedy", 390, 300, 1.5, QSize(585, 450)},
        // Beyond the window: reduced to it in that dimension.
        {"card", 5000, 300, 1.0, QSize(1200, 300)},
        {"card", 100, 2000, 2.0, QSize(200, 1600)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.component);
        const auto png = test::run(ScreenshotService::captureComponent(QString::fromLatin1(c.component), c.width,
                                                                       c.height, c.ratio));
        const QImage image = decodePng(png);
        // The pixel checks below need a decoded image, so a failed capture stops the test here.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.pixels);
        // What the view painted, not blank and not the surface behind it.
        EXPECT_EQ(QColor(image.pixel(image.width() - 2, image.height() - 2)), kSwatchColour);
        // Black here and the swatch colour at the opposite corner together show that the view
        // fills the picture from its origin to its end.
        EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::black));
        EXPECT_EQ(visibleCaptureDialogs(&window), 0); // the dialog closed itself
    }
}

TEST_F(ScreenshotServiceTest, BadInputAnswersNothing) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    // Starts before the first call, since the comparison below expects the complete list of lines.
    test::LogCapture log;
    EXPECT_FALSE(test::run(ScreenshotService::captureComponent(QStringLiteral("missing"), {}, {}, 2.0)));
    EXPECT_FALSE(test::run(ScreenshotService::captureComponent(QStringLiteral("card"), 0, {}, 2.0)));
    EXPECT_FALSE(test::run(ScreenshotService::captureComponent(QStringLiteral("card"), {}, {}, -1)));
    // NaN needs a case of its own, because each ordered comparison with it is false and a plain
    // test for "zero or less" lets it through.
    EXPECT_FALSE(test::run(ScreenshotService::captureComponent(QStringLiteral("card"), std::nan(""), {}, 1)));
    // From here on there is no window to show a dialog in, so even a registered name with good
    // sizes gives no answer.
    ScreenshotService::navigatorKey = nullptr;
    EXPECT_FALSE(test::run(ScreenshotService::captureComponent(QStringLiteral("card"), {}, {}, 2.0)));
    // Just two of the five calls leave a line: the unknown name and the absent window. The zero,
    // negative and NaN values are turned down silently.
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("[ScreenshotService] 组件未注册: missing"),
                                        QStringLiteral("[ScreenshotService] 无法获取 navigatorKey.currentContext")}));
    EXPECT_EQ(visibleCaptureDialogs(&window), 0);
}

TEST_F(ScreenshotServiceTest, Base64IsStandardPaddedAndOnOneLine) {
    // Widths chosen so that the PNG lengths leave each remainder modulo 3 at least once.
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    // With + and / in the set, the URL-safe variant, which uses - and _ instead, does not match; a
    // line break inside the text does not match either.
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    QSet<int> remainders;
    for (double width : {101.0, 102.0, 103.0, 104.0, 105.0, 106.0}) {
        // The picture and its text come from two separate captures, so the comparison below also
        // relies on the same request giving the same PNG bytes each time.
        const auto png = test::run(ScreenshotService::captureComponent(QStringLiteral("card"), width, 50, 1.0));
        const auto text = test::run(ScreenshotService::captureToBase64(QStringLiteral("card"), width, 50, 1.0));
        ASSERT_TRUE(png && text);
        remainders.insert(int(png->size() % 3));
        EXPECT_EQ(text->size() % 4, 0);
        EXPECT_TRUE(alphabet.match(*text).hasMatch()) << text->left(80).toStdString();
        // The default decoding skips characters that do not belong; this option makes it fail on
        // them.
        const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, *png);
    }
    // The padding follows the remainder: 0 gives no sign, 1 gives two and 2 gives one. Seeing at
    // least two remainders means that more than one form of ending was checked.
    EXPECT_GE(remainders.size(), 2);
    EXPECT_FALSE(test::run(ScreenshotService::captureToBase64(QStringLiteral("missing"), {}, {}, 2.0)));
}

TEST_F(ScreenshotServiceTest, FilePathsStayUnderTheSupportFolderUnlessAbsolute) {
    const QString base = supportDir();
    // Proves that the redirection works before any path is judged against this folder.
    ASSERT_TRUE(base.startsWith(data.path()));
    struct Case {
        QString path;
        std::optional<QString> resolved; // none: refused
    };
    // The answer depends on where the path ends once its dots are worked out, not on whether it
    // contains "..". shots/../b.png comes back to b.png in the folder, while shots/../../a.png
    // ends one level above it and is refused. A path that names the folder itself is no file and
    // is refused too.
    const std::vector<Case> cases = {
        {QStringLiteral("shots/a.png"), base + QStringLiteral("/shots/a.png")},
        {QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/a.png")},
        // A colon makes nothing absolute here: this is a file name under the support folder.
        {QStringLiteral("C:\\a.png"), base + QStringLiteral("/C:\\a.png")},
        {QStringLiteral("shots/../b.png"), base + QStringLiteral("/b.png")},
        {QStringLiteral("../a.png"), std::nullopt},
        {QStringLiteral("shots/../../a.png"), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.resolved)
            EXPECT_EQ(ScreenshotService::_resolveFilePath(c.path), *c.resolved);
        else
            EXPECT_THROW(ScreenshotService::_resolveFilePath(c.path), std::runtime_error);
    }
}

// A capture may only land under the support folder on the disk, not just in the path's text:
// a link on the way, or one at the file itself (the write follows it), must not lead out.
TEST_F(ScreenshotServiceTest, LinksUnderTheSupportFolderDoNotLeadOut) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    const QString base = supportDir();
    // The links below point into this folder, and a capture through alias.png can only be written
    // if the folder of its target exists.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/inside")));
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), base + QStringLiteral("/shots")));
    // The target does not exist, so a plain exists() on the link answers false, yet a write
    // through the link would create the file outside.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("target.png")), base + QStringLiteral("/dangling.png")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/inside/real.png"), base + QStringLiteral("/alias.png")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/inside"), base + QStringLiteral("/here")));
    struct Case {
        QString path;
        bool allowed;
    };
    // In the second row the folder "deeper" does not exist either: the refusal has to come before
    // missing folders are made, or one would appear outside. The last row goes through a link and
    // back out with "..", and still ends inside.
    const std::vector<Case> cases = {
        {QStringLiteral("shots/escaped.png"), false},
        {QStringLiteral("shots/deeper/escaped.png"), false},
        {QStringLiteral("dangling.png"), false},
        {QStringLiteral("alias.png"), true},        // a link that stays inside
        {QStringLiteral("here/b.png"), true},
        {QStringLiteral("here/../inside/c.png"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (!c.allowed) {
            EXPECT_THROW(test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), c.path, 50, 50, 1.0)),
                         std::runtime_error);
            continue;
        }
        // Small sizes keep the captures quick; reading the file back through the returned path
        // shows that the picture arrived there.
        const auto saved = test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), c.path, 50, 50, 1.0));
        ASSERT_TRUE(saved);
        EXPECT_EQ(QImage(*saved).size(), QSize(50, 50));
    }
    // Nothing was written or made outside.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // This file was never named in a capture: it exists because saving to alias.png wrote through
    // the link to its target.
    EXPECT_EQ(QImage(base + QStringLiteral("/inside/real.png")).size(), QSize(50, 50));
}

// A FIFO, a device or a folder where the file would go is refused by its type, at once: reading a
// FIFO to look for the PNG signature once blocked the UI thread for ever.
TEST_F(ScreenshotServiceTest, SpecialFilesAreRefusedWithoutBeingOpened) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    const QString base = supportDir();
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/folder.png")));
    const QString fifo = base + QStringLiteral("/fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the capture block on the FIFO, a writer comes after a while so that the test ends
    // (with a failure) instead of hanging.
    std::atomic<bool> done{false};
    // From here to the join, no fatal assertion may leave the test: destroying a thread that is
    // still joinable ends the whole process. The checks in between are therefore of the kind that
    // carry on.
    std::thread rescuer([&] {
        // Fifty waits of 100 ms make about 5 s, longer than the 3 s allowed below, so a capture
        // freed by this thread still fails the time check. A good run is noticed within one wait.
        for (int i = 0; i < 50 && !done; ++i)
            std::this_thread::sleep_for(100ms);
        if (done)
            return;
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads, so this
        // thread cannot hang itself. If a reader is waiting, the open succeeds and the close gives
        // it the end of the file.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    for (const QString &path : {QStringLiteral("fifo.png"), QStringLiteral("/dev/null"), QStringLiteral("folder.png")}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer clock;
        clock.start();
        try {
            test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), path, 50, 50, 1.0));
            ADD_FAILURE() << "saved over a special file";
        } catch (const std::runtime_error &e) {
            // A path outside the support folder also throws a runtime_error, so the text is
            // checked to make sure that the file's type was the reason.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("不是普通文件"))) << e.what();
        }
        // The second sign of blocking, next to the exception: a refusal by type needs no waiting.
        EXPECT_LT(clock.elapsed(), 3000);
    }
    // Set before the join, which would otherwise last until the thread has used up its 5 s.
    done = true;
    rescuer.join();
    struct stat st {};
    // lstat looks at the entry without opening it, so the check cannot block on the FIFO. The
    // entry must still be a FIFO and not a PNG put in its place.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/folder.png")).isDir());
}

// Sizes are reduced to the window before they are rounded, so a huge one stays defined; an image
// beyond 16,384 pixels a side is refused with a message instead of taking gigabytes.
TEST_F(ScreenshotServiceTest, HugeSizesAreReducedAndHugeImagesRefused) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    struct Case {
        double width, height, ratio;
        std::optional<QSize> pixels; // none: refused
        const char *refusal = "截图尺寸过大";
    };
    // The window limit comes first and the ratio after it: 1e300 x 1e12 becomes 1200 x 800 and at
    // 0.5 gives 600 x 400. The ratio has a limit of its own: 8.0 passes, while 8.01 is refused
    // although the picture would be only about 80 pixels wide.
    const std::vector<Case> cases = {
        {1e12, 100, 1.0, QSize(1200, 100)},
        {1e300, 1e12, 0.5, QSize(600, 400)},
        {1e12, 100, 2.0, QSize(2400, 200)},
        {10, 10, 8.0, QSize(80, 80)},
        {1e12, 800, 20.0, std::nullopt, "截图像素比过大"}, // 24,000 x 16,000: 1.5 GB
        {1e12, 800, 13.0, std::nullopt, "截图像素比过大"}, // 15,600 x 10,400: 650 MB though within the sides
        {10, 10, 8.01, std::nullopt, "截图像素比过大"},
        {1e12, 10, 7.0, QSize(8400, 70)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " @" << c.ratio);
        if (!c.pixels) {
            // Counts the builds of this round only. The component is registered again in each
            // refused case because its builder refers to this local variable.
            int built = 0;
            ScreenshotRegistry::registerComponent(QStringLiteral("counted"),
                                                  {QStringLiteral("计数"), 400, 500, [&](QWidget *) -> QWidget * {
                                                       ++built;
                                                       return new SwatchView;
                                                   }});
            try {
                test::run(ScreenshotService::captureComponent(QStringLiteral("counted"), c.width, c.height, c.ratio));
                ADD_FAILURE() << "not refused";
            } catch (const std::invalid_argument &e) {
                // Too large a ratio throws invalid_argument, unlike a zero or negative one, which
                // just gives no answer. The text is compared by its beginning, so details may
                // follow it.
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.refusal))) << e.what();
            }
            EXPECT_EQ(built, 0); // refused before anything is shown
            QTemporaryDir out;
            // The same request in a batch must not throw: the refusal has to arrive as the item's
            // "error".
            const Json batch =
                test::run(ScreenshotService::captureBatch({QStringLiteral("card")}, out.path(), c.width, c.height, c.ratio));
            ASSERT_EQ(batch.size(), 1u);
            EXPECT_EQ(batch[0]["success"], false);
            // value() falls back to an empty string when the key is absent, so a result without
            // "error" fails the check instead of throwing.
            EXPECT_TRUE(batch[0].value("error", std::string()).starts_with(c.refusal)) << batch.dump();
            continue;
        }
        const QImage image = decodePng(test::run(ScreenshotService::captureComponent(QStringLiteral("card"), c.width,
                                                                                     c.height, c.ratio)));
        EXPECT_EQ(image.size(), *c.pixels);
    }
    EXPECT_EQ(visibleCaptureDialogs(&window), 0);
}

TEST_F(ScreenshotServiceTest, SavingWritesPngsAndNeverReplacesAnotherFile) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    const QString base = supportDir();
    test::LogCapture log;
    // The folder "shots" does not exist yet in the fresh support folder, so saving has to create
    // it.
    const auto path = test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), QStringLiteral("shots/a.png"),
                                                                  200, 100, 1.0));
    // An optional without a value is unequal to any path, so this also guards the dereferences
    // below.
    ASSERT_EQ(path, base + QStringLiteral("/shots/a.png"));
    EXPECT_EQ(QImage(*path).size(), QSize(200, 100));
    // The log names the full resolved path and not the relative one that was passed in.
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("[ScreenshotService] 截图已保存: ") + *path}));
    // An earlier capture is replaced.
    ASSERT_TRUE(test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), QStringLiteral("shots/a.png"), 300,
                                                            100, 1.0)));
    // The new width of 300 instead of 200 shows that the file really holds the second capture.
    EXPECT_EQ(QImage(*path).size(), QSize(300, 100));

    // Any other file stays as it was.
    QDir().mkpath(base);
    const QString notes = base + QStringLiteral("/notes.txt");
    {
        // The inner scope closes the file, so its text is on the disk before the capture meets it.
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    EXPECT_THROW(test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), QStringLiteral("notes.txt"), {}, {},
                                                             1.0)),
                 std::runtime_error);
    // Compares the contents and not just the file's existence, since emptying the file would also
    // destroy it.
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    // Nothing is written outside the support folder through "..".
    EXPECT_THROW(test::run(ScreenshotService::captureAndSave(QStringLiteral("card"), QStringLiteral("../out.png"), {},
                                                             {}, 1.0)),
                 std::runtime_error);
    // Looks in the parent of the support folder, which is where ../out.png leads.
    EXPECT_FALSE(QFile::exists(QFileInfo(base).dir().filePath(QStringLiteral("out.png"))));
    // An unregistered name touches no file.
    EXPECT_FALSE(test::run(ScreenshotService::captureAndSave(QStringLiteral("missing"), QStringLiteral("m/x.png"), {},
                                                             {}, 1.0)));
    // The name is checked before the target's folder is made, so a mistyped component leaves no
    // empty folder behind.
    EXPECT_FALSE(QDir(base + QStringLiteral("/m")).exists());
}

TEST_F(ScreenshotServiceTest, BatchAnswersOneMapPerNameInOrder) {
    ScreenshotRegistry::registerComponent(QStringLiteral("card"), swatch(QStringLiteral("卡片"), 400, 500));
    ScreenshotRegistry::registerComponent(QStringLiteral("list"), swatch(QStringLiteral("列表"), 390, 844));
    QTemporaryDir out;
    // Only the height is given, so each component keeps its own default width: card becomes 400 x
    // 300 and list 390 x 300.
    const Json results = test::run(ScreenshotService::captureBatch(
        {QStringLiteral("card"), QStringLiteral("missing"), QStringLiteral("list")}, out.path(), {}, 300, 1.0));
    const std::string dir = out.path().toStdString();
    // The whole result is compared, so an unregistered name must give a null path and no "error"
    // key; that key is kept for captures that throw.
    EXPECT_EQ(results, Json::array({
                           Json{{"component", "card"}, {"path", dir + "/card.png"}, {"success", true}},
                           Json{{"component", "missing"}, {"path", nullptr}, {"success", false}},
                           Json{{"component", "list"}, {"path", dir + "/list.png"}, {"success", true}},
                       }));
    EXPECT_EQ(QImage(out.filePath(QStringLiteral("card.png"))).size(), QSize(400, 300));
    EXPECT_EQ(QImage(out.filePath(QStringLiteral("list.png"))).size(), QSize(390, 300));

    // A file error becomes the item's "error"; the batch goes on.
    QFile blocker(out.filePath(QStringLiteral("card.png")));
    // Opening for writing empties the earlier capture. With the new text the file no longer starts
    // as a PNG, so it now counts as somebody else's file although its name is the same.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not an image");
    blocker.close();
    const Json again = test::run(ScreenshotService::captureBatch({QStringLiteral("card"), QStringLiteral("list")},
                                                                 out.path(), {}, 300, 1.0));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["component"], "card");
    EXPECT_TRUE(again[0]["path"].is_null());
    EXPECT_EQ(again[0]["success"], false);
    EXPECT_TRUE(again[0]["error"].get<QString>().contains(QStringLiteral("PNG")));
    // list.png is still the capture of the first batch, so it may be replaced, and the failure
    // before it does not stop it.
    EXPECT_EQ(again[1]["success"], true);
    EXPECT_FALSE(again[1].contains("error"));
}

// Two callers that capture at the same time get one dialog after the other, first come first served.
TEST_F(ScreenshotServiceTest, IndependentCapturesQueue) {
    // Filled by the builder with the number of dialogs visible at that moment. A 1 would mean that
    // a capture began while the dialog of another was still up.
    std::vector<int> dialogsAtBuild;
    ScreenshotRegistry::registerComponent(
        QStringLiteral("card"), {QStringLiteral("卡片"), 400, 500, [&](QWidget *) -> QWidget * {
                                     dialogsAtBuild.push_back(visibleCaptureDialogs(&window));
                                     return new SwatchView;
                                 }});
    std::vector<QSize> finished;
    // The coroutine reaches its captured variables through this lambda object, so the object must
    // live until all three captures are done. That is why it has a name and is not written in
    // place at the calls.
    auto capture = [&](double width) -> QCoro::Task<> {
        const auto png = co_await ScreenshotService::captureComponent(QStringLiteral("card"), width, 100, 1.0);
        finished.push_back(decodePng(png).size());
    };
    // The three calls follow one another with no wait in between, and the different widths tell
    // their results apart.
    auto first = capture(100);
    auto second = capture(200);
    auto third = capture(300);
    ASSERT_TRUE(test::waitUntil([&] { return finished.size() == 3; }, 10s));
    // The order of the sizes is the order in which the captures ended, and it must be the order of
    // the calls.
    EXPECT_EQ(finished, (std::vector<QSize>{QSize(100, 100), QSize(200, 100), QSize(300, 100)}));
    EXPECT_EQ(dialogsAtBuild, (std::vector<int>{0, 0, 0}));
}

TEST_F(ScreenshotServiceTest, DialogThatGoesBeforeTheCaptureAnswersNothing) {
    auto *view = new SwatchView;
    // Two levels: the outer optional tells whether the coroutine has ended, the inner one whether
    // it brought a picture. Without the outer one, "not finished yet" and "no answer" would look
    // the same.
    std::optional<std::optional<QByteArray>> result;
    auto task = [&]() -> QCoro::Task<> {
        // Goes straight to the dialog, without the registry or the service, so the test can close
        // it from outside while the capture is still pending.
        result = co_await ScreenshotDialog::showAndCapture(&window, view, 200, 100, 1.0);
    };
    auto running = task();
    // The dialog has to be seen before it is closed; closing too early would find nothing in the
    // loop below, and the capture would simply go through.
    ASSERT_TRUE(test::waitUntil([&] { return visibleCaptureDialogs(&window) == 1; }));
    for (QDialog *d : window.findChildren<QDialog *>(QStringLiteral("ScreenshotDialog")))
        d->close();
    // Waits for the end of the coroutine, so a dialog that goes without waking its caller fails
    // here by running out of time.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}

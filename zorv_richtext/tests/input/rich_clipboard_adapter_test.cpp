/*
 * Checks that a copy reaches the clipboard in several formats and that reading turns whatever is
 * there into a snapshot with the right preferences. The first tests put a QMimeData on the
 * application clipboard, or hand the adapter fakes, and drive its coroutine tasks to completion
 * with zorv::test::run. The last test starts this same executable twice as child processes that
 * report on standard output. The writer child has to be ready before the reader starts and must
 * stay alive until it finishes, because an X selection is served by the process that owns it.
 */
#include "zorv_richtext/input/rich_clipboard_adapter.h"

#include "input/image_fixtures.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QCoro/QCoroTimer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <poll.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// A version line, a newline, then JSON. The emoji lies outside the 16-bit range, so it is a
// surrogate pair in QString and four bytes in UTF-8, which the round trips have to preserve.
const QString kPayload = QStringLiteral("zorv-richtext-json:v1\n{\"type\":\"inline\",\"runs\":[{\"text\":\"\u4f60\u597d "
                                        "\U0001F600\"}],\"plain\":\"\u4f60\u597d \U0001F600\"}");

ClipboardCopyPayload samplePayload() {
    return {kPayload, QStringLiteral("<p>\u4f60\u597d \U0001F600</p>"), QStringLiteral("\u4f60\u597d \U0001F600")};
}

// The clipboard takes ownership of the data, so callers allocate it with new and must not delete
// it or reuse it afterwards.
void putOnClipboard(QMimeData *data) { QGuiApplication::clipboard()->setMimeData(data); }

// A rich clipboard that can be read but refuses every write.
class RefusingClipboard : public RichSystemClipboard {
public:
    const QMimeData *open() override { return QGuiApplication::clipboard()->mimeData(); }
    bool write(std::unique_ptr<QMimeData>) override {
        // Counts refused attempts too, so a test can tell how many were made before the fallback.
        ++writes;
        return false;
    }
    int writes = 0;
};

// No rich clipboard at all (a platform without one).
class MissingClipboard : public RichSystemClipboard {
public:
    const QMimeData *open() override { return nullptr; }
    bool write(std::unique_ptr<QMimeData>) override { return false; }
};

// Keeps the plain text in memory. While failing is set, a write is refused and the stored text
// stays as it was, still readable.
class RecordingBasicClipboard : public BasicPlainTextClipboard {
public:
    std::optional<QString> text() override { return stored; }
    bool setText(const QString &text) override {
        if (failing)
            return false;
        stored = text;
        return true;
    }
    std::optional<QString> stored;
    bool failing = false;
};

// Flattens a snapshot so the reader child can print it and the parent can compare it. The keys
// must match those looked up in the test of two processes. An absent text becomes JSON null, which
// keeps it distinct from an empty string; images are reduced to their number.
QJsonObject snapshotJson(const RichClipboardSnapshot &s) {
    auto text = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    QJsonObject o;
    o[QStringLiteral("zorvRichText")] = text(s.zorvRichText);
    o[QStringLiteral("html")] = text(s.html);
    o[QStringLiteral("markdown")] = text(s.markdown);
    o[QStringLiteral("plainText")] = text(s.plainText);
    o[QStringLiteral("legacy")] = text(s.legacyZorvRichText());
    o[QStringLiteral("forPaste")] = text(s.zorvRichTextForPaste());
    // Here absence is an empty string, not null, unlike the texts above.
    o[QStringLiteral("preferred")] = s.preferredText() ? s.preferredText()->preferredFormat : QString();
    o[QStringLiteral("images")] = int(s.images.size());
    return o;
}

} // namespace

TEST(RichClipboardAdapter, ACopyWritesThreeFormatsAndReadsBack) {
    RichClipboardAdapter adapter;
    ASSERT_TRUE(zorv::test::run(adapter.tryWriteCopyPayload(samplePayload())));
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(now);
    // The private format is compared as UTF-8 bytes, since that is how it travels.
    EXPECT_EQ(now->data(QStringLiteral("application/x-zorv-richtext")), kPayload.toUtf8());
    EXPECT_TRUE(now->hasHtml());
    EXPECT_EQ(now->text(), samplePayload().plainText);

    const RichClipboardSnapshot snapshot = zorv::test::run(adapter.read());
    EXPECT_EQ(snapshot.zorvRichText, kPayload);
    EXPECT_EQ(snapshot.html, samplePayload().html);
    EXPECT_EQ(snapshot.plainText, samplePayload().plainText);
    EXPECT_EQ(snapshot.zorvRichTextForPaste(), kPayload);
    EXPECT_EQ(snapshot.preferredText(),
              (RichClipboardTextData{QStringLiteral("application/x-zorv-richtext"), kPayload}));
    // The plain text of a normal copy carries no payload prefix, so it must not be mistaken for a
    // legacy payload.
    EXPECT_FALSE(snapshot.hasLegacyZorvPlainText());

    // Looks at the item itself, without the clipboard in between, because the order of formats
    // matters here: the private one has to be offered first.
    const std::unique_ptr<QMimeData> item = RichClipboardAdapter::createCopyPayloadItem(samplePayload());
    EXPECT_EQ(item->formats().mid(0, 1), QStringList{QStringLiteral("application/x-zorv-richtext")});
    EXPECT_TRUE(item->formats().contains(QStringLiteral("text/html")));
    EXPECT_TRUE(item->formats().contains(QStringLiteral("text/plain")));
}

TEST(RichClipboardAdapter, APrefixedPlainTextIsTheLegacyPayload) {
    auto data = new QMimeData;
    // Starts with a byte order mark and ends the version line with CR LF; the expected legacy text
    // below has neither, just a single LF.
    data->setText(QStringLiteral("\uFEFFzorv-richtext-json:v1\r\n{\"type\":\"blocks\"}"));
    putOnClipboard(data);
    RichClipboardAdapter adapter;
    const RichClipboardSnapshot snapshot = zorv::test::run(adapter.read());
    // A payload found in plain text is reported apart from the private format, which stays absent.
    // Pasting still gets it through zorvRichTextForPaste().
    EXPECT_EQ(snapshot.zorvRichText, std::nullopt);
    EXPECT_EQ(snapshot.legacyZorvRichText(), QStringLiteral("zorv-richtext-json:v1\n{\"type\":\"blocks\"}"));
    EXPECT_EQ(snapshot.zorvRichTextForPaste(), snapshot.legacyZorvRichText());
    EXPECT_EQ(snapshot.preferredText()->preferredFormat, QStringLiteral("text/plain"));
    EXPECT_TRUE(snapshot.hasText());

    // The private format beside it wins, normalised.
    auto both = new QMimeData;
    both->setText(QStringLiteral("zorv-richtext-json:v1\n{\"plain\":\"old\"}"));
    // A lone CR is the other line ending to be normalised: it must come out as LF.
    both->setData(QStringLiteral("application/x-zorv-richtext"), "zorv-richtext-json:v1\r{\"plain\":\"new\"}");
    putOnClipboard(both);
    const RichClipboardSnapshot preferred = zorv::test::run(adapter.read());
    EXPECT_EQ(preferred.zorvRichTextForPaste(), QStringLiteral("zorv-richtext-json:v1\n{\"plain\":\"new\"}"));
    EXPECT_EQ(preferred.preferredText()->preferredFormat, QStringLiteral("application/x-zorv-richtext"));
}

TEST(RichClipboardAdapter, BlankTextsAreAbsent) {
    auto data = new QMimeData;
    // Nothing but white space, so the HTML counts as absent and cannot be preferred; Markdown then
    // wins over the plain text.
    data->setHtml(QStringLiteral(" \n\t "));
    data->setData(QStringLiteral("text/markdown"), "**bold**");
    data->setText(QStringLiteral("plain"));
    putOnClipboard(data);
    RichClipboardAdapter adapter;
    const RichClipboardSnapshot snapshot = zorv::test::run(adapter.read(false));
    EXPECT_EQ(snapshot.html, std::nullopt);
    EXPECT_EQ(snapshot.markdown, QStringLiteral("**bold**"));
    EXPECT_EQ(snapshot.preferredText(), (RichClipboardTextData{QStringLiteral("text/markdown"), "**bold**"}));
    EXPECT_FALSE(snapshot.hasImages());
}

TEST(RichClipboardAdapter, PayloadBytesWithABadSequenceDecodeWithReplacement) {
    auto data = new QMimeData;
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue, so it becomes one U+FFFD and the
    // "(" survives; 0xFF is never valid and becomes a second. The literal is split before the b
    // because a hex escape would otherwise take that letter as another digit.
    QByteArray bytes = QByteArray("zorv-richtext-json:v1\n{\"plain\":\"a") + QByteArray("\xC3\x28\xFF", 3) + "b\"}";
    data->setData(QStringLiteral("application/x-zorv-richtext"), bytes);
    putOnClipboard(data);
    RichClipboardAdapter adapter;
    const RichClipboardSnapshot snapshot = zorv::test::run(adapter.read());
    ASSERT_TRUE(snapshot.zorvRichText);
    EXPECT_TRUE(snapshot.zorvRichText->endsWith(QStringLiteral("a\uFFFD(\uFFFDb\"}"))) << snapshot.zorvRichText->toStdString();
}

TEST(RichClipboardAdapter, ImagesComeFromTheImageReader) {
    auto data = new QMimeData;
    // A PNG header without pixel data is enough here, as the test counts images and does not look
    // at pixels.
    data->setData(QStringLiteral("image/png"), pngHeader(4, 4));
    putOnClipboard(data);
    RichClipboardAdapter adapter;
    const RichClipboardSnapshot withImages = zorv::test::run(adapter.read());
    ASSERT_EQ(withImages.images.size(), 1u);
    EXPECT_FALSE(withImages.hasText());
    // An image alone keeps the snapshot from being empty although it has no text. Reading the same
    // clipboard with false leaves images out, and then nothing remains.
    EXPECT_FALSE(withImages.isEmpty());
    EXPECT_TRUE(zorv::test::run(adapter.read(false)).isEmpty());
}

namespace {

// An image reader that yields to the event loop before answering, as a reader that
// asks the platform does.
class SuspendingImageReader : public ExternalImageClipboardReader {
public:
    QCoro::Task<ExternalImageClipboardData> read() override {
        // The timer lives in the coroutine frame, so it survives the suspension. With a timeout of
        // 0 it still fires only from the event loop, which guarantees that the caller gets control
        // back first.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        // Counted after the wait, so 0 means that the read is still suspended.
        ++resumed;
        ExternalImageClipboardData data;
        data.images.push_back(ExternalImageInput::memory(pngHeader(2, 3), std::nullopt, ExternalImageInputSource::clipboard));
        co_return data;
    }
    int resumed = 0;
};

} // namespace

TEST(RichClipboardAdapter, AReadOutlivesItsAdapter) {
    auto data = new QMimeData;
    data->setHtml(QStringLiteral("<p>only html</p>"));
    putOnClipboard(data);
    // Held here as well as by the adapter, so the counter can be checked after the adapter is
    // gone.
    auto reader = std::make_shared<SuspendingImageReader>();
    auto basic = std::make_shared<RecordingBasicClipboard>();
    basic->stored = QStringLiteral("from the basic clipboard");

    // The adapter is destroyed while the read waits for the image reader, and its memory
    // is overwritten as a reused allocation would be.
    alignas(RichClipboardAdapter) std::byte storage[sizeof(RichClipboardAdapter)];
    // Placement new lets the adapter be destroyed while its memory stays ours to overwrite. With
    // an ordinary delete, writing to that memory would itself be undefined.
    auto *adapter = new (storage) RichClipboardAdapter(reader, nullptr, basic);
    // The task starts running at once and stops at the timer. No event loop has run by the next
    // line, so resumed is still 0.
    QCoro::Task<RichClipboardSnapshot> reading = adapter->read();
    EXPECT_EQ(reader->resumed, 0);
    adapter->~RichClipboardAdapter();
    // A read that still used the adapter's members would now find zeros instead of old values that
    // happen to work.
    std::memset(storage, 0, sizeof storage);

    // Running the event loop lets the timer fire and the read finish, using what it kept for
    // itself before suspending.
    const RichClipboardSnapshot snapshot = zorv::test::run(std::move(reading));
    EXPECT_EQ(reader->resumed, 1);
    EXPECT_EQ(snapshot.html, QStringLiteral("<p>only html</p>"));
    // The clipboard item holds HTML alone, so this text can only have come from the basic
    // clipboard, which must therefore also outlive the adapter.
    EXPECT_EQ(snapshot.plainText, QStringLiteral("from the basic clipboard"));
    EXPECT_EQ(snapshot.images.size(), 1u);
}

TEST(RichClipboardAdapter, AFailingRichWriteFallsBackToPlainText) {
    auto rich = std::make_shared<RefusingClipboard>();
    auto basic = std::make_shared<RecordingBasicClipboard>();
    RichClipboardAdapter adapter(nullptr, rich, basic);
    // Success is reported although the rich clipboard refused, because the basic one took the
    // plain text.
    EXPECT_TRUE(zorv::test::run(adapter.tryWriteCopyPayload(samplePayload())));
    EXPECT_EQ(rich->writes, 2); // the item, then the plain text alone
    EXPECT_EQ(basic->stored, samplePayload().plainText);

    // Now both clipboards refuse, so there is nothing left to fall back to and the write must
    // report false.
    basic->failing = true;
    EXPECT_FALSE(zorv::test::run(adapter.tryWritePlainText(QStringLiteral("x"))));

    // Without a rich clipboard the plain text still comes from the basic one.
    basic->stored = QStringLiteral("from the basic clipboard");
    RichClipboardAdapter bare(nullptr, std::make_shared<MissingClipboard>(), basic);
    const RichClipboardSnapshot snapshot = zorv::test::run(bare.read());
    EXPECT_EQ(snapshot.plainText, QStringLiteral("from the basic clipboard"));
    EXPECT_TRUE(snapshot.images.empty());
}

TEST(RichClipboardAdapter, WritesToTheApplicationClipboardByDefault) {
    RichClipboardAdapter adapter;
    ASSERT_TRUE(zorv::test::run(adapter.tryWritePlainText(QStringLiteral("just text \u4e2d"))));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("just text \u4e2d"));
    // Replaces the plain text written above, so the private format found next belongs to this
    // copy.
    zorv::test::run(adapter.writeCopyPayload(samplePayload()));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-zorv-richtext")));
}

// ---- on the X display, between two processes ----

namespace {

// Each name both registers a child mode and selects it on the command line, so the two uses share
// one constant.
const char *const kWriterChild = "rich-clipboard-writer";
const char *const kReaderChild = "rich-clipboard-reader";

// Owns the X clipboard with a copy until its standard input closes.
const zorv::test::ChildMode writerChild(kWriterChild, [] {
    RichClipboardAdapter adapter;
    // Set by the parent through xcbEnvironment(). "legacy" puts a prefixed payload on the
    // clipboard as plain text; other values write a full copy.
    const QString what = qEnvironmentVariable("ZORV_CLIPBOARD_WRITE");
    bool written = false;
    if (what == QLatin1String("legacy"))
        written = zorv::test::run(adapter.tryWritePlainText(QStringLiteral("zorv-richtext-json:v1\n{\"plain\":\"x\"}")));
    else
        written = zorv::test::run(adapter.tryWriteCopyPayload(samplePayload()));
    // The parent waits for this line and looks for "written xcb", so the platform name is part of
    // the protocol: a child on another platform would not be using the X clipboard.
    std::printf("[ClipboardWriter] %s %s\n", written ? "written" : "failed",
                qPrintable(QGuiApplication::platformName()));
    // Output to a pipe is buffered and this process keeps running, so without the flush the parent
    // would not see the line in time.
    std::fflush(stdout);
    // Serve the clipboard (on the event loop) until the parent closes our input.
    const auto inputClosed = [] {
        // A zero timeout keeps the check from blocking the event loop that has to answer clipboard
        // requests.
        pollfd input{0, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0)
            return false;
        char byte = 0;
        // End of input reads as 0 and ends the wait; a byte that does arrive is dropped and the
        // wait goes on.
        return ::read(0, &byte, 1) <= 0;
    };
    // The limit ends the child even if its input is never closed.
    zorv::test::waitUntil(inputClosed, std::chrono::seconds(90));
    return written ? 0 : 1;
});

const zorv::test::ChildMode readerChild(kReaderChild, [] {
    RichClipboardAdapter adapter;
    const RichClipboardSnapshot snapshot = zorv::test::run(adapter.read());
    // Compact JSON stays on one line behind the marker, which is what the parent searches for.
    std::printf("[ClipboardReader] %s\n",
                QJsonDocument(snapshotJson(snapshot)).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
});

// Inherits the environment, DISPLAY included, and overrides the platform so the children use X
// whatever the parent runs on. The reader leaves write empty, as it does not use it.
QProcessEnvironment xcbEnvironment(const QString &write = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZORV_CLIPBOARD_WRITE"), write);
    return env;
}

// The snapshot another process reads while the writer child owns the clipboard.
QJsonObject readFromAnotherProcess(const QString &write) {
    QProcess writer;
    writer.setProcessEnvironment(xcbEnvironment(write));
    writer.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(kWriterChild)});
    if (!writer.waitForStarted(10000))
        return {{QStringLiteral("error"), QStringLiteral("writer did not start")}};
    QByteArray writerOutput;
    // Output may arrive in pieces, so it is collected until the marker shows up. A writer that
    // exits early also ends the wait, instead of using up the 30 seconds.
    zorv::test::waitUntil([&] {
        writerOutput += writer.readAllStandardOutput();
        return writerOutput.contains("[ClipboardWriter]") || writer.state() == QProcess::NotRunning;
    }, std::chrono::seconds(30));
    QJsonObject result;
    if (writerOutput.contains("[ClipboardWriter] written xcb")) {
        QProcess reader;
        reader.setProcessEnvironment(xcbEnvironment());
        reader.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(kReaderChild)});
        reader.waitForFinished(60000);
        const QByteArray output = reader.readAllStandardOutput();
        const qsizetype at = output.indexOf("[ClipboardReader] ");
        // Other output may come before the marker, so it is searched for; 18 is the length of
        // "[ClipboardReader] " with its trailing space.
        result = at < 0 ? QJsonObject{{QStringLiteral("error"), QString::fromUtf8(output + reader.readAllStandardError())}}
                        : QJsonDocument::fromJson(output.mid(at + 18).trimmed()).object();
    } else {
        result = {{QStringLiteral("error"), QString::fromUtf8(writerOutput + writer.readAllStandardError())}};
    }
    // Closing the pipe is the writer's signal to exit. Done before the reader finished, it could
    // take the clipboard contents away.
    writer.closeWriteChannel();
    if (!writer.waitForFinished(10000))
        writer.kill();
    return result;
}

} // namespace

TEST(RichClipboardAdapter, ACopyInOneProcessPastesInAnotherOnTheXDisplay) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test.sh runs the tests under xvfb-run)";
    const QJsonObject copied = readFromAnotherProcess(QStringLiteral("copy"));
    ASSERT_FALSE(copied.contains(QStringLiteral("error"))) << copied.value("error").toString().toStdString();
    EXPECT_EQ(copied.value("zorvRichText").toString(), kPayload);
    // HTML is checked by containment, so markup put around the fragment on its way does not
    // matter.
    EXPECT_TRUE(copied.value("html").toString().contains(QStringLiteral("\u4f60\u597d \U0001F600")));
    EXPECT_EQ(copied.value("plainText").toString(), samplePayload().plainText);
    EXPECT_EQ(copied.value("preferred").toString(), QStringLiteral("application/x-zorv-richtext"));
    EXPECT_EQ(copied.value("images").toInt(), 0);

    const QJsonObject legacy = readFromAnotherProcess(QStringLiteral("legacy"));
    ASSERT_FALSE(legacy.contains(QStringLiteral("error"))) << legacy.value("error").toString().toStdString();
    // isNull() is false for a missing key, so this also proves that the reader printed the entry.
    EXPECT_TRUE(legacy.value("zorvRichText").isNull());
    EXPECT_EQ(legacy.value("legacy").toString(), QStringLiteral("zorv-richtext-json:v1\n{\"plain\":\"x\"}"));
    EXPECT_EQ(legacy.value("preferred").toString(), QStringLiteral("text/plain"));
}

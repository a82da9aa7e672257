// The copy cache: the clipboard envelope, the cache file across a restart, copies
// that replace each other, pastes that share nothing, and the real X clipboard.
#include "copy_sample_fixtures.h"
#include "testsupport/test_support.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/html_paste.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/json.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <map>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::editor::fixtures;

namespace {

// Gives an empty array when the file cannot be opened. Callers parse the result as JSON straight
// away, so they get no separate sign that the file was missing.
QByteArray copyCacheFileBytes(const QString &folder) {
    QFile file(folder + QStringLiteral("/copyCache"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each name is used twice, once to register the mode and once to build the argument that starts
// this executable again, so both uses go through one constant.
const char *const kCopyWriterChild = "block-copy-writer";
const char *const kCopyReaderChild = "block-copy-reader";

// Copies the sample elements to the X clipboard and owns it until its input closes.
const test::ChildMode copyWriterChild(kCopyWriterChild, [] {
    // The folder is the test's temporary directory, passed in through xcbCopyEnvironment, so the
    // parent can read the cache file after this process has ended.
    CopyService service(qEnvironmentVariable("ZORV_COPY_FOLDER"));
    bool written = true;
    // An exception becomes a printed line and a "failed" status. The parent then gets output it
    // can stop waiting for and show, instead of running into its timeout.
    try {
        test::run(service.copyZovElements(copySampleElements()));
    } catch (const std::exception &e) {
        std::printf("[CopyWriter] error %s\n", e.what());
        written = false;
    }
    // The parent searches for "[CopyWriter] written xcb " and takes the rest of the line as the
    // copy id, so words, order and single spaces must stay as they are. Printing the platform name
    // makes that search fail when the child did not run on X.
    std::printf("[CopyWriter] %s %s %s\n", written ? "written" : "failed", qPrintable(QGuiApplication::platformName()),
                qPrintable(service.copyId().value_or(QString())));
    // Output to a pipe is buffered in blocks, and this process now stays alive. Without the flush
    // the parent would see nothing until the child exits.
    std::fflush(stdout);
    // When the parent closes its end, poll reports the pipe and read returns 0, which ends the
    // wait. A byte that really arrives is swallowed and the wait goes on.
    const auto inputClosed = [] {
        pollfd input{0, POLLIN, 0};
        // The zero timeout keeps this check from blocking, so waitUntil gets control back between
        // two checks.
        if (::poll(&input, 1, 0) <= 0)
            return false;
        char byte = 0;
        return ::read(0, &byte, 1) <= 0;
    };
    // The limit ends the child even if its input is never closed. It is longer than the 60 seconds
    // the parent gives the reader, so the clipboard keeps its owner while the reader runs.
    test::waitUntil(inputClosed, std::chrono::seconds(90));
    return written ? 0 : 1;
});

// Prints what the X clipboard holds as HTML and as text.
const test::ChildMode copyReaderChild(kCopyReaderChild, [] {
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    Json out = Json::object();
    // The clipboard may offer no data at all. Empty strings then keep the line well formed, and
    // the parent's comparisons fail with readable values.
    out["formats"] = mime ? mime->formats().join(u',') : QString();
    out["html"] = mime ? mime->html() : QString();
    out["text"] = mime ? mime->text() : QString();
    // JSON escapes line breaks inside strings, so the whole result fits on one line even though
    // the HTML has many. The parent relies on this when it cuts at the first line break.
    std::printf("[CopyReader] %s\n", out.dump().c_str());
    std::fflush(stdout);
    return 0;
});

// Starts from the system environment so that DISPLAY and the library paths survive, then forces
// the xcb platform, whichever one the test process itself uses. Both children get it and so meet
// on the same X server.
QProcessEnvironment xcbCopyEnvironment(const QString &folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZORV_COPY_FOLDER"), folder);
    return env;
}

} // namespace

// The two endings differ in more than the tail. "document" joins the fragments directly and closes
// body and html, while "lines" puts a line break after the opening part and after each fragment
// and closes only the body.
TEST(CopyCache, EnvelopeOfBothEndings) {
    const ElementList elements = copySampleElements();
    const QString id = QStringLiteral("0d2f6c4e-3b2d-11ef-9a4c-0242ac120002");
    QString fragments;
    QString lines;
    for (const auto &element : elements) {
        fragments += element->getHtml();
        lines += element->getHtml() + u'\n';
    }
    const QString start = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"></meta></head>"
                                         "<body copyid='0d2f6c4e-3b2d-11ef-9a4c-0242ac120002'>");
    EXPECT_EQ(CopyService::envelopeStart(id), start);
    EXPECT_EQ(CopyService::copyHtml(id, elements, CopyHtmlEnding::document), start + fragments + QStringLiteral("</body></html>"));
    EXPECT_EQ(CopyService::copyHtml(id, elements, CopyHtmlEnding::lines),
              start + u'\n' + lines + QStringLiteral("</body>\n"));
    // The expected strings above are built with getHtml itself, so they would follow any change in
    // it. This literal pins one fragment independently.
    EXPECT_TRUE(fragments.contains(QStringLiteral("<pre lang=\"rust\">")));
    // With no elements, the line break after the opening part is still written.
    EXPECT_EQ(CopyService::copyHtml(id, ElementList(), CopyHtmlEnding::lines), start + QStringLiteral("\n</body>\n"));
    QString text;
    for (const auto &element : elements)
        text += element->getText() + u'\n';
    EXPECT_EQ(CopyService::copyText(elements), text);
}

TEST(CopyCache, ACopyPastesAsExactCopiesAfterARestart) {
    QTemporaryDir dir;
    // Taken from a parse of the sample and not from the fixture string, so both sides of the later
    // comparisons went through the same writer.
    const std::string original = elementsToJson(copySampleElements());
    QString html;
    QString id;
    {
        // The inner scope destroys the first service, so the paste further down has to get its
        // elements from the file and not from this object's memory.
        CopyService first(dir.path());
        test::run(first.saveCopyCache(copySampleElements()));
        ASSERT_TRUE(first.copyId());
        id = *first.copyId();
        // In the 8-4-4-4-12 layout the third group starts at index 8 + 1 + 4 + 1 = 14, and its
        // first digit is the version.
        EXPECT_EQ(id.at(14), u'1'); // a time-based uuid
        html = CopyService::copyHtml(id, *first.copiedElements(), CopyHtmlEnding::document);
    }
    // The file: {"copyId", "copyContent"} with the elements' JSON as a text.
    const Json cache = Json::parse(copyCacheFileBytes(dir.path()).toStdString());
    ASSERT_TRUE(cache.is_object());
    ASSERT_EQ(cache.size(), 2u);
    // Sorted by name, "copyContent" would come first, so this checks that the keys keep the order
    // in which they were written.
    EXPECT_EQ(cache.begin().key(), "copyId");
    EXPECT_EQ(cache["copyId"], id.toStdString());
    EXPECT_EQ(cache["copyContent"], original);

    CopyService restarted(dir.path());
    // Constructing a service does not load the file. The id is there only after the paste below
    // has caused the read.
    EXPECT_FALSE(restarted.copyId());
    const std::optional<ElementList> pasted = test::run(parseCopyIdElement(restarted, html));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(elementsToJson(*pasted), original);
    EXPECT_EQ(restarted.copyId(), id);
}

TEST(CopyCache, ASecondCopyReplacesTheFirstInMemoryAndInTheFile) {
    QTemporaryDir dir;
    CopyService service(dir.path());
    ElementList firstElements;
    firstElements.push_back(std::make_unique<ZovTextElement>(QStringLiteral("first copy")));
    test::run(service.saveCopyCache(std::move(firstElements)));
    // The id and the HTML are taken now, because the next save replaces both the id and the
    // elements that the service holds.
    const QString firstId = *service.copyId();
    const QString firstHtml =
        CopyService::copyHtml(firstId, *service.copiedElements(), CopyHtmlEnding::document);
    test::run(service.saveCopyCache(copySampleElements()));
    EXPECT_NE(*service.copyId(), firstId);
    EXPECT_EQ(elementsToJson(*service.copiedElements()), elementsToJson(copySampleElements()));
    // Memory and file are checked separately: a stale file would go unnoticed until the next start
    // of the program.
    EXPECT_EQ(Json::parse(copyCacheFileBytes(dir.path()).toStdString())["copyId"], service.copyId()->toStdString());

    // The first copy's HTML no longer matches, here or after a restart.
    EXPECT_FALSE(test::run(parseCopyIdElement(service, firstHtml)));
    CopyService restarted(dir.path());
    EXPECT_FALSE(test::run(parseCopyIdElement(restarted, firstHtml)));
    // The refused paste still read the file, so the restarted service now knows the second copy's
    // id.
    EXPECT_EQ(restarted.copyId(), service.copyId());
}

TEST(CopyCache, CopiesStartedTogetherLeaveTheLastOneInTheFile) {
    QTemporaryDir dir;
    CopyService service(dir.path());
    // QCoro tasks begin to run when they are called, so all five saves have been started before
    // the first one is awaited.
    std::vector<QCoro::Task<>> saves;
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        ElementList elements;
        elements.push_back(std::make_unique<ZovTextElement>(QStringLiteral("copy %1").arg(i)));
        // The ids are made here and passed in, so the test knows which one has to win without
        // asking the service.
        ids << UuidUtils::v1();
        saves.push_back(service.saveCopyCache(std::move(elements), ids.back()));
    }
    // The file is examined only after every save has finished, since any of them could still be
    // writing until then.
    for (auto &save : saves)
        test::run(std::move(save));
    EXPECT_EQ(service.copyId(), ids.back());
    const Json cache = Json::parse(copyCacheFileBytes(dir.path()).toStdString());
    EXPECT_EQ(cache["copyId"], ids.back().toStdString());
    // Id and content are checked apart: the last id stored over an earlier copy's elements would
    // match the HTML and paste the wrong text. With i running from 0 to 4, the last text is "copy
    // 4".
    EXPECT_NE(cache["copyContent"].get<std::string>().find("copy 4"), std::string::npos);
}

TEST(CopyCache, TwoPastesShareNothing) {
    QTemporaryDir dir;
    CopyService service(dir.path());
    // Before the first copy there is no list at all, which is different from a copy of zero
    // elements.
    EXPECT_FALSE(service.cloneCopyElements());
    test::run(service.saveCopyCache(copySampleElements(), QStringLiteral("the-id")));
    std::optional<ElementList> first = service.cloneCopyElements();
    const std::optional<ElementList> second = service.cloneCopyElements();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), second->size());
    for (std::size_t i = 0; i < first->size(); ++i) {
        EXPECT_NE((*first)[i].get(), (*second)[i].get());
        // A paste must not hand out the cache's own elements either, or editing the pasted text
        // would change what the next paste gives.
        EXPECT_NE((*first)[i].get(), (*service.copiedElements())[i].get());
    }
    // Alters a nested child of the first paste and then destroys its table. If the clone copied
    // only the outer level, one of these would show in the second paste or in the cache. The cast
    // is unchecked, so entry 1 of the sample has to remain a text element with children.
    static_cast<ZovTextElement &>(*(*first)[1]).children.at(0).text = QStringLiteral("changed");
    (*first)[4].reset();
    EXPECT_EQ(elementsToJson(*second), elementsToJson(copySampleElements()));
    EXPECT_EQ(elementsToJson(*service.copiedElements()), elementsToJson(copySampleElements()));
}

TEST(CopyCache, BrokenCacheFilesFailAndMissingOnesChangeNothing) {
    QTemporaryDir dir;
    CopyService service(dir.path());
    // A missing file is the normal state before the first copy, so the read finishes without an
    // exception.
    test::run(service.readCopyCache(dir.path())); // no file yet
    EXPECT_FALSE(service.copyId());
    // Each text breaks another layer: the file's JSON, its outer type, the text inside
    // copyContent, an item of that list, a required field of an element, and finally the type of
    // each of the two values.
    const char *broken[] = {
        "not json",
        "[]",
        R"({"copyId":"x","copyContent":"{}"})",
        R"({"copyId":"x","copyContent":"[1]"})",
        R"({"copyId":"x","copyContent":"[{\"type\":\"text\"}]"})", // "level" is required
        R"({"copyId":7,"copyContent":"[]"})",
        R"({"copyId":"x","copyContent":[]})",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        QFile file(dir.path() + QStringLiteral("/copyCache"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // QFile buffers writes and the service opens the file by itself, so the text has to be on
        // disk before the read starts.
        file.close();
        EXPECT_ANY_THROW(test::run(service.readCopyCache(dir.path())));
        // Several of these files carry a usable id next to broken content. The id must stay unset
        // then, or the service would claim a copy whose elements it does not have.
        EXPECT_FALSE(service.copyId());
    }
    // Without a copy id nothing matches; the elements are still read.
    QFile file(dir.path() + QStringLiteral("/copyCache"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"copyContent":"[{\"type\":\"line\",\"level\":0}]"})");
    file.close();
    test::run(service.readCopyCache(dir.path()));
    EXPECT_FALSE(service.copyId());
    ASSERT_TRUE(service.copiedElements());
    EXPECT_EQ(service.copiedElements()->size(), 1u);
    // The service holds an element but no id at this point, so a match would paste content that
    // belongs to no known copy.
    EXPECT_FALSE(test::run(parseCopyIdElement(service, QStringLiteral("<body copyid=''>x</body>"))));

    // A cache that cannot be written fails the copy.
    const QString blocked = dir.path() + QStringLiteral("/a-file");
    // A regular file stands where the cache folder's parent would be, so no folder can be created
    // below it. Unlike removed write permission, this also stops a test run by root.
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CopyService unwritable(blocked + QStringLiteral("/inside"));
    EXPECT_ANY_THROW(test::run(unwritable.saveCopyCache(copySampleElements())));
}

// Writing and reading happen in two child processes, because a Qt program that owns the clipboard
// gets its own data back without going through the X server. X has the owner deliver the data on
// request, so the writer must live until the reader is done.
TEST(CopyCache, TheXClipboardCarriesTheHtmlAndTextOfACopy) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test.sh runs the tests under xvfb-run)";
    QTemporaryDir dir;
    QProcess writer;
    writer.setProcessEnvironment(xcbCopyEnvironment(dir.path()));
    writer.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kCopyWriterChild)});
    ASSERT_TRUE(writer.waitForStarted(10000));
    QByteArray writerOutput;
    // Output can arrive in pieces, so it is collected until the marker and a line break are both
    // there.
    test::waitUntil([&] {
        writerOutput += writer.readAllStandardOutput();
        return writerOutput.contains("[CopyWriter]") && writerOutput.contains('\n');
    }, std::chrono::seconds(30));
    // Stays -1 when the copy failed or ran on another platform. The reader is then skipped, but
    // the writer is still shut down before the assertion reports it.
    const qsizetype at = writerOutput.indexOf("[CopyWriter] written xcb ");
    QByteArray readerOutput;
    if (at >= 0) {
        QProcess reader;
        reader.setProcessEnvironment(xcbCopyEnvironment(dir.path()));
        reader.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kCopyReaderChild)});
        reader.waitForFinished(60000);
        readerOutput = reader.readAllStandardOutput() + reader.readAllStandardError();
    }
    // Closing the channel is the signal that the writer waits for. It comes before the assertions
    // on the output, since a failing one returns at once and would leave the child running.
    writer.closeWriteChannel();
    if (!writer.waitForFinished(10000))
        writer.kill();
    ASSERT_GE(at, 0) << writerOutput.toStdString() << writer.readAllStandardError().toStdString();
    // "[CopyWriter] written xcb " is 25 characters long, so the id starts there and ends at the
    // line break.
    const QString id = QString::fromUtf8(writerOutput.mid(at + 25).split('\n').first().trimmed());
    const qsizetype readAt = readerOutput.indexOf("[CopyReader] ");
    ASSERT_GE(readAt, 0) << readerOutput.toStdString();
    // "[CopyReader] " is 13 characters long. Standard output was placed ahead of the error output,
    // so messages from the latter cannot end up inside this line.
    const Json read = Json::parse(readerOutput.mid(readAt + 13).split('\n').first().toStdString());

    const ElementList sample = copySampleElements();
    const QString html = QString::fromStdString(read["html"].get<std::string>());
    // copyZovElements uses the "lines" ending, and the text must come back unchanged through X,
    // emoji and quotes included.
    EXPECT_EQ(html, CopyService::copyHtml(id, sample, CopyHtmlEnding::lines));
    EXPECT_EQ(QString::fromStdString(read["text"].get<std::string>()), CopyService::copyText(sample));
    const QString formats = QString::fromStdString(read["formats"].get<std::string>());
    EXPECT_TRUE(formats.contains(QStringLiteral("text/html"))) << formats.toStdString();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/plain"))) << formats.toStdString();

    // Another program instance pastes what it read: exact copies from the cache file.
    CopyService restarted(dir.path());
    const std::optional<ElementList> pasted = test::run(parseCopyIdElement(restarted, html));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(elementsToJson(*pasted), elementsToJson(sample));
}

// ---- in-process clipboard, and HTML read without a copy id ----

namespace {

// Builds new elements on each call, so a paste can be compared with a fresh list after the first
// one went to the service.
ElementList copyTestElements() {
    ElementList elements;
    auto todo = std::make_unique<ZovTextElement>(QStringLiteral("买牛奶 🥛"));
    todo->itemType = QStringLiteral("check");
    todo->checked = true;
    todo->childNote = QStringLiteral("n1,n2");
    elements.push_back(std::move(todo));
    elements.push_back(std::make_unique<ZovImageElement>(QStringLiteral("img-id"), QStringLiteral("/x/y.png"), 640, 480));
    return elements;
}

// A manager over a temporary root; files it is told about are its assets.
class CopyTestAssets : public ZorvAssetsFileManager {
public:
    explicit CopyTestAssets(QString root) : _root(std::move(root)) {}
    QCoro::Task<QString> getRootDir() override { co_return QString(_root); }
    QCoro::Task<std::optional<ZorvAssetsFile>> getFileInfo(QString uuid) override {
        const auto it = files.find(uuid);
        if (it == files.end())
            co_return std::nullopt;
        // Only the id and the path are filled in, so the width that the image test expects has to
        // come from the picture on disk.
        ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = it->second;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    // Records the path without copying the file. The number of entries in files therefore shows
    // whether parsing has uploaded anything.
    QCoro::Task<> uploadFile(QString uuid, QString path) override {
        files[uuid] = path;
        co_return;
    }
    QCoro::Task<std::optional<ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }
    std::map<QString, QString> files;

private:
    QString _root;
};

TEST(CopyService, CopyPutsHtmlAndTextAndAPasteFindsTheCacheAfterARestart) {
    QTemporaryDir folder;
    CopyService first(folder.path());
    test::run(first.copyZovElements(copyTestElements()));
    ASSERT_TRUE(first.copyId());
    EXPECT_TRUE(FileUtils::isUuidText(*first.copyId()));

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains(QStringLiteral("<body copyid='") + *first.copyId() + u'\''));
    EXPECT_EQ(data->text(), QStringLiteral("买牛奶 🥛\n\n"));
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("copyCache"))));

    // Another process: the cache comes from the file.
    CopyService restarted(folder.path());
    const auto pasted = test::run(parseCopyIdElement(restarted, data->html()));
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->size(), 2u);
    EXPECT_EQ((*pasted)[0]->toJson(), copyTestElements()[0]->toJson());
    EXPECT_EQ((*pasted)[1]->toJson(), copyTestElements()[1]->toJson());
    // Each paste gets its own copies.
    const auto again = test::run(parseCopyIdElement(restarted, data->html()));
    EXPECT_NE((*again)[0].get(), (*pasted)[0].get());

    // A second copy replaces the first: the first copy's HTML no longer matches.
    const QString firstHtml = data->html();
    // The clipboard owns the object behind data and this copy replaces its content, so the first
    // HTML had to be taken out beforehand.
    test::run(first.copyZovElements(copyTestElements()));
    CopyService later(folder.path());
    EXPECT_FALSE(test::run(parseCopyIdElement(later, firstHtml)));
    EXPECT_FALSE(test::run(parseCopyIdElement(later, QStringLiteral("<p>no copy id</p>"))));
}

// Marks an element whose newLine is set with ¶, so one string shows both text and paragraph end.
// "plain " followed by "bold¶" is one paragraph made of two runs.
std::vector<QString> htmlTexts(const ElementList &elements) {
    std::vector<QString> out;
    for (const auto &element : elements)
        out.push_back(element->getText() + (element->newLine ? QStringLiteral("¶") : QString()));
    return out;
}

TEST(HtmlBlockParser, TextRunsHeadingsCodeAndLinks) {
    // "second<br>line" becomes four elements: the first text, an empty one that ends the line,
    // another empty one, and the second text. The video, svg and blink tags leave nothing, so the
    // link comes last.
    const auto elements = test::run(parseHtmlToBlockElement(
        QStringLiteral("<p>plain <b>bold</b></p><p>second<br>line</p><h2>Head <i>it</i></h2>"
                       "<pre lang='cpp'>int x;</pre><pre>raw</pre><p><a href='https://a.example'>link</a></p>"
                       "<video src='v.mp4'></video><svg></svg><blink>gone</blink>"),
        nullptr));
    // A line break is an empty line of its own; a heading's runs are its children.
    EXPECT_EQ(htmlTexts(elements),
              (std::vector<QString>{QStringLiteral("plain "), QStringLiteral("bold¶"), QStringLiteral("second"),
                                    QStringLiteral("¶"), QString(), QStringLiteral("line¶"), QStringLiteral("Head it"),
                                    QStringLiteral("int x;"), QStringLiteral("raw"), QStringLiteral("link¶")}));
    // The indices below follow the list above and the casts are unchecked, so a change in how many
    // elements a tag gives has to be carried over to both.
    const auto &bold = static_cast<const ZovTextElement &>(*elements[1]);
    EXPECT_EQ(bold.bold, true);
    const auto &head = static_cast<const ZovTextElement &>(*elements[6]);
    EXPECT_EQ(head.type, QStringLiteral("title"));
    EXPECT_EQ(head.level, 2);
    // The heading is one element whose text joins its runs to "Head it". The second run keeps the
    // italics of its tag.
    ASSERT_EQ(head.children.size(), 2u);
    EXPECT_EQ(head.children[1].italic, true);
    ASSERT_EQ(elements[7]->kind(), ElementKind::code);
    EXPECT_EQ(static_cast<const ZovCodeElement &>(*elements[7]).language, QStringLiteral("cpp"));
    // A pre without a lang attribute falls back to "text".
    EXPECT_EQ(static_cast<const ZovCodeElement &>(*elements[8]).language, QStringLiteral("text"));
    EXPECT_EQ(elements[9]->url, QStringLiteral("https://a.example"));
}

TEST(HtmlBlockParser, EditorAttributesAndInlineStyles) {
    const auto elements = test::run(parseHtmlToBlockElement(
        QStringLiteral("<p itemtype='check' indent='2' color='4294901760'>todo</p>"
                       "<p indent='x'><span style='text-decoration: underline; color: #00ff00'>green</span></p>"),
        nullptr));
    ASSERT_EQ(elements.size(), 2u);
    const auto &todo = static_cast<const ZovTextElement &>(*elements[0]);
    EXPECT_EQ(todo.itemType, QStringLiteral("check"));
    EXPECT_EQ(todo.indent, 2);
    // The attribute is a decimal ARGB value: 4294901760 is 0xFFFF0000, too large for a signed
    // 32-bit number.
    EXPECT_EQ(todo.color, 4294901760LL);
    const auto &green = static_cast<const ZovTextElement &>(*elements[1]);
    EXPECT_EQ(green.underline, true);
    // The CSS colour has no alpha, so the parser sets it to FF: #00ff00 becomes 0xFF00FF00.
    EXPECT_EQ(green.color, 0xFF00FF00LL);
    // An indent that is not a number leaves the field unset and does not fail the parse.
    EXPECT_FALSE(green.indent);
}

TEST(HtmlBlockParser, ImagesByAssetIdButNoLocalFiles) {
    QTemporaryDir root;
    CopyTestAssets assets(root.path());
    const QString known = root.filePath(QStringLiteral("known.png"));
    // Only the size matters here, so the pixels are never filled in.
    QImage(12, 8, QImage::Format_ARGB32).save(known);
    const QString knownId = UuidUtils::v1();
    // Registered directly, so the map holds one entry before parsing and any upload would make it
    // larger.
    assets.files[knownId] = known;
    // The HTML names this readable picture and a text file by path. Neither is registered, so
    // leaving them out cannot depend on whether the file decodes as an image.
    const QString picture = root.filePath(QStringLiteral("picture.png"));
    QImage(5, 4, QImage::Format_ARGB32).save(picture);
    const QString secret = root.filePath(QStringLiteral("secret.txt"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    // Pasted HTML names no local file: only the known asset comes through.
    const auto elements = test::run(parseHtmlToBlockElement(
        QStringLiteral("<p><img id='%1' src='ignored.png'><img src='%2'><img src='%3'><img id='not-an-id'></p>")
            .arg(knownId, picture, secret),
        &assets));
    ASSERT_EQ(elements.size(), 1u);
    const auto &first = static_cast<const ZovImageElement &>(*elements[0]);
    EXPECT_EQ(first.id, knownId);
    // The path is the one registered for the id, and the src beside it is ignored.
    EXPECT_EQ(first.file, known);
    EXPECT_EQ(first.width, 12);
    EXPECT_EQ(assets.files.size(), 1u);
}

} // namespace

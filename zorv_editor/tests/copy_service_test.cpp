// The copy cache and the reading of pasted HTML into elements.
#include "testsupport/test_support.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace zorv::editor;

namespace {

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
        ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = it->second;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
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
    ASSERT_TRUE(first.copyId);
    EXPECT_TRUE(FileUtils::isUuidText(*first.copyId));

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains(QStringLiteral("<body copyid='") + *first.copyId + u'\''));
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
    test::run(first.copyZovElements(copyTestElements()));
    CopyService later(folder.path());
    EXPECT_FALSE(test::run(parseCopyIdElement(later, firstHtml)));
    EXPECT_FALSE(test::run(parseCopyIdElement(later, QStringLiteral("<p>no copy id</p>"))));
}

TEST(CopyService, BrokenCacheFilesFail) {
    QTemporaryDir folder;
    CopyService copies(folder.path());
    test::run(copies.readCopyCache(folder.path())); // no file: nothing changes
    EXPECT_FALSE(copies.copyId);
    QFile file(QDir(folder.path()).filePath(QStringLiteral("copyCache")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1,2]");
    file.close();
    EXPECT_ANY_THROW(test::run(copies.readCopyCache(folder.path())));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"copyId":"c","copyContent":"{}"})");
    file.close();
    EXPECT_ANY_THROW(test::run(copies.readCopyCache(folder.path())));
}

std::vector<QString> htmlTexts(const ElementList &elements) {
    std::vector<QString> out;
    for (const auto &element : elements)
        out.push_back(element->getText() + (element->newLine ? QStringLiteral("¶") : QString()));
    return out;
}

TEST(HtmlBlockParser, TextRunsHeadingsCodeAndLinks) {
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
    const auto &bold = static_cast<const ZovTextElement &>(*elements[1]);
    EXPECT_EQ(bold.bold, true);
    const auto &head = static_cast<const ZovTextElement &>(*elements[6]);
    EXPECT_EQ(head.type, QStringLiteral("title"));
    EXPECT_EQ(head.level, 2);
    ASSERT_EQ(head.children.size(), 2u);
    EXPECT_EQ(head.children[1].italic, true);
    ASSERT_EQ(elements[7]->kind(), ElementKind::code);
    EXPECT_EQ(static_cast<const ZovCodeElement &>(*elements[7]).language, QStringLiteral("cpp"));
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
    EXPECT_EQ(todo.color, 4294901760LL);
    const auto &green = static_cast<const ZovTextElement &>(*elements[1]);
    EXPECT_EQ(green.underline, true);
    EXPECT_EQ(green.color, 0xFF00FF00LL);
    EXPECT_FALSE(green.indent);
}

TEST(HtmlBlockParser, ImagesByAssetIdOrSourceButNoOtherLocalFiles) {
    QTemporaryDir root;
    CopyTestAssets assets(root.path());
    const QString known = root.filePath(QStringLiteral("known.png"));
    QImage(12, 8, QImage::Format_ARGB32).save(known);
    const QString knownId = UuidUtils::v1();
    assets.files[knownId] = known;
    const QString picture = root.filePath(QStringLiteral("picture.png"));
    QImage(5, 4, QImage::Format_ARGB32).save(picture);
    const QString secret = root.filePath(QStringLiteral("secret.txt"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    const auto elements = test::run(parseHtmlToBlockElement(
        QStringLiteral("<p><img id='%1' src='ignored.png'><img src='%2'><img src='%3'><img id='not-an-id'></p>")
            .arg(knownId, picture, secret),
        &assets));
    ASSERT_EQ(elements.size(), 2u);
    const auto &first = static_cast<const ZovImageElement &>(*elements[0]);
    EXPECT_EQ(first.id, knownId);
    EXPECT_EQ(first.file, known);
    EXPECT_EQ(first.width, 12);
    const auto &second = static_cast<const ZovImageElement &>(*elements[1]);
    EXPECT_NE(second.id, knownId);
    EXPECT_TRUE(FileUtils::isUuidText(second.id));
    EXPECT_EQ(second.width, 5);
    EXPECT_EQ(second.height, 4);
    EXPECT_EQ(assets.files.size(), 2u);
}

} // namespace

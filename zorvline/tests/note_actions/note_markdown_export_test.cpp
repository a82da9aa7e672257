// A note exported as Markdown opens with its pictures in other programs: its title is the
// first heading, each picture is written beside the file and linked by its path there, and
// importing the file again gives the pictures back.
#include "note_actions_fixture.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/inline_node.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "testsupport/cmark_gfm.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

using namespace zorv;
using namespace zorv::test::noteactions;
using zorv::test::run;
using zorv::test::noteeditor::documentJson;

namespace {

// Encodes a plain 6 by 4 picture in memory. Each colour gives different bytes, so a byte
// comparison later tells which picture landed in which file.
QByteArray markdownExportPng(QColor colour) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A file that cannot be opened reads as empty, so a picture that was not written fails the
// comparison with its bytes instead of stopping the test here.
QByteArray markdownExportRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text and preview stay unset, so the document JSON is the only content the export can read.
ZorvNote markdownExportNote(const QString &title, const QString &content) {
    ZorvNote n;
    n.title = title;
    n.noteType = QStringLiteral("richtext");
    n.noteContent = content;
    return n;
}

} // namespace

// Seven picture references go in and three files come out: the cat once for its two blocks, the
// icon, and the picture of the data URI. The web, missing and outside addresses must appear in the
// Markdown just as they were given.
TEST_F(NoteActionsTest, MarkdownExportWritesThePicturesBesideTheFileUnderTheTitle) {
    ZorvWebAssetsFileManager assets(spaceId);
    const QByteArray red = markdownExportPng(Qt::red), blue = markdownExportPng(Qt::blue),
                     green = markdownExportPng(Qt::green);
    const std::optional<editor::ZorvAssetsFile> cat = run(assets.createFile(QStringLiteral("猫.png"), red));
    const std::optional<editor::ZorvAssetsFile> icon = run(assets.createFile(QStringLiteral("icon.png"), blue));
    ASSERT_TRUE(cat && icon && cat->path && icon->path);
    // Pictures keep the names of their files in the space.
    const QString catName = QFileInfo(*cat->path).fileName(), iconName = QFileInfo(*icon->path).fileName();
    // The folder will already hold catName with other bytes, so the export has to move to the next
    // name: "x.png" becomes "x-2.png". completeBaseName() cuts only the last suffix, so "a.b.png"
    // would give "a.b-2.png".
    const QString catCopy = QFileInfo(catName).completeBaseName() + QStringLiteral("-2.png");
    // This picture exists only inside the document and brings no file name, which is why it is
    // expected as image.png below.
    const QString dataUri = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(green.toBase64());

    std::vector<richtext::BlockPtr> blocks;
    blocks.push_back(zorv::test::noteeditor::textBlock(QStringLiteral("p"), QStringLiteral("正文")));
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("i1"), {.assetId = cat->uuid, .altText = QStringLiteral("猫")}));
    richtext::TextAttributes badgeLink;
    badgeLink.url = QStringLiteral("https://ci.example.org/build");
    // A picture inside a line of text takes another path than a picture block: it is an embed
    // whose link is a text attribute. In Markdown the picture has to end up nested in the link, as
    // [![icon](...)](address).
    blocks.push_back(richtext::TextBlockNode::create(
        QStringLiteral("q"), richtext::BlockType::paragraph,
        richtext::InlineList{richtext::TextRun::create(QStringLiteral("图标 ")),
                             richtext::InlineEmbed::create(QStringLiteral("image"),
                                                           Json{{"assetId", icon->uuid.toStdString()}, {"altText", "icon"}},
                                                           badgeLink)}));
    // The same picture again is the same file.
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("i2"), {.assetId = cat->uuid, .altText = QStringLiteral("again")}));
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("d"), {.file = dataUri, .altText = QStringLiteral("data")}));
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("w"), {.file = QStringLiteral("https://example.com/w.png"), .altText = QStringLiteral("web")}));
    // Neither a picture that is not stored here nor a file outside the space is written.
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("m"), {.assetId = QStringLiteral("7f3c0d2e-missing"), .altText = QStringLiteral("missing")}));
    blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("o"), {.file = QStringLiteral("/etc/hostname"), .altText = QStringLiteral("outside")}));
    // The slash stays in the heading but becomes an underscore in the file and folder names. The
    // space stays in both, so the links below need angle brackets: a bare Markdown link address
    // ends at a space.
    StoredNoteActions note(markdownExportNote(QStringLiteral("第一 周/报"), documentJson(std::move(blocks))));

    // A file of the folder that holds other bytes stays as it is.
    const QString folder = out.filePath(QStringLiteral("第一 周_报.assets"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The inner scope closes the file, so its bytes are on disk before the export looks into
        // the folder.
        QFile other(folder + u'/' + catName);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("other bytes");
    }
    run(note.exportAsMarkdown(&context));
    ASSERT_EQ(savedNames, QStringList{QStringLiteral("第一 周_报.md|md")});
    const QString path = out.filePath(QStringLiteral("第一 周_报.md"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导出成功：") + path});
    EXPECT_EQ(NoteMixin::liveLoadedNoteCount(), 0);
    const QString written = QString::fromUtf8(markdownExportRead(path));
    // The whole text is compared, so order, blank lines and links are all fixed. The two-argument
    // arg() fills every %1 and %2 in one pass, so a percent sign in a file name is not taken for a
    // placeholder.
    EXPECT_EQ(written.toStdString(),
              QStringLiteral("# 第一 周/报\n\n正文\n\n"
                             "![猫](<第一 周_报.assets/%1>)\n\n"
                             "图标 [![icon](<第一 周_报.assets/%2>)](https://ci.example.org/build)\n\n"
                             "![again](<第一 周_报.assets/%1>)\n\n"
                             "![data](<第一 周_报.assets/image.png>)\n\n"
                             "![web](https://example.com/w.png)\n\n"
                             "![missing](7f3c0d2e-missing)\n\n"
                             "![outside](/etc/hostname)")
                  .arg(catCopy, iconName)
                  .toStdString());
    EXPECT_EQ(markdownExportRead(folder + u'/' + catName), QByteArray("other bytes"));
    EXPECT_EQ(markdownExportRead(folder + u'/' + catCopy), red);
    EXPECT_EQ(markdownExportRead(folder + u'/' + iconName), blue);
    EXPECT_EQ(markdownExportRead(folder + QStringLiteral("/image.png")), green);
    // The file that was there before, plus the three written pictures. Both lists are sorted, so
    // an extra or missing name fails.
    QStringList files{catName, catCopy, iconName, QStringLiteral("image.png")};
    files.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), files);

    // Exported again over itself: the same file, no copies.
    clearRecords();
    run(note.exportAsMarkdown(&context));
    EXPECT_EQ(QString::fromUtf8(markdownExportRead(path)), written);
    // Still four: the second run has to recognise the copies of the first. If it took them for
    // foreign files, as it does with "other bytes", it would go on to further numbered names.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);

    // Imported again, the file gives its pictures back as pictures of the space.
    const MarkdownImportContent imported = run(convertMarkdownImportFile(assets, path));
    const Json elements = parseOutsideJson(imported.json.toStdString());
    QList<QByteArray> pictures;
    // Goes depth first through every array and object member, because the icon sits inside a
    // paragraph while the others are blocks of their own. It is a std::function so that the lambda
    // can call itself by name.
    std::function<void(const Json &)> walk = [&](const Json &value) {
        if (value.is_array()) {
            for (const Json &item : value)
                walk(item);
            return;
        }
        if (!value.is_object())
            return;
        if (value.value("type", std::string()) == "image") {
            // The picture's place is looked up under "file" first and under "assetId" second; an
            // object with neither gives an empty id.
            const QString id = QString::fromStdString(value.value("file", value.value("assetId", std::string())));
            const std::optional<QByteArray> bytes = run(assets.readFile(id));
            // A picture that cannot be read adds a marker instead of being left out, so the count
            // below tells how many pictures were found and the loop after it whether their bytes
            // are right.
            pictures << bytes.value_or(QByteArray("(none: ") + id.toUtf8() + ")");
        }
        for (const auto &[key, item] : value.items())
            walk(item);
    };
    walk(elements);
    // Four of the seven references come back: the cat twice, the icon and the data picture. The
    // web, missing and outside links are not expected as image elements.
    EXPECT_EQ(pictures.size(), 4) << imported.json.toStdString();
    // contains() ignores the order, so the test does not depend on where the import puts each
    // picture.
    for (const QByteArray &expected : {red, blue, red, green})
        EXPECT_TRUE(pictures.contains(expected)) << imported.json.toStdString();
}

namespace {

// The first picture's address in the HTML a reader makes of the Markdown.
QString markdownExportImageSource(const QString &html) {
    // The capture runs up to the closing quote. Without a match captured(1) is empty, which the
    // caller asserts on.
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    return img.match(html).captured(1);
}

} // namespace

// A title with a mark that ends or escapes a link's path ("#", "?", "%") still links its
// pictures: a browser opening what cmark-gfm makes of the file, pandoc and our own import all
// find the picture beside the file.
TEST_F(NoteActionsTest, MarkdownExportLinksPicturesThatReadersFindWhateverTheTitle) {
    const QByteArray green = markdownExportPng(Qt::green);
    const QString dataUri = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(green.toBase64());
    // Both outside readers are optional. Where cmark-gfm or pandoc is not installed its part is
    // left out, and the check through our own import still runs for each title.
    const bool withCmark = !test::cmarkGfmExecutable().isEmpty();
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    ZorvWebAssetsFileManager assets(spaceId);
    // Written plainly into a link, "C# 入门.assets/image.png" would be read as the path "C" with the
    // rest as a fragment, "?" would start a query, and "a%20b" would be decoded to "a b", a folder
    // that is not there.
    for (const QString &title : {QStringLiteral("C# 入门"), QStringLiteral("What? 问答"), QStringLiteral("a%20b")}) {
        SCOPED_TRACE(title.toStdString());
        // The records add up over the titles, so without this the size check below would fail on
        // the second one.
        clearRecords();
        std::vector<richtext::BlockPtr> blocks;
        blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("d"), {.file = dataUri, .altText = QStringLiteral("图")}));
        StoredNoteActions note(markdownExportNote(title, documentJson(std::move(blocks))));
        run(note.exportAsMarkdown(&context));
        ASSERT_EQ(savedNames.size(), 1);
        // The name is taken from what the export asked for, the part before the bar, so this test
        // does not repeat the rules that turn a title into a file name.
        const QString path = out.filePath(savedNames.first().section(u'|', 0, 0));
        const QString markdown = QString::fromUtf8(markdownExportRead(path));
        // Only the start of the link is fixed here; whether the address works is left to the
        // readers below.
        ASSERT_TRUE(markdown.contains(QStringLiteral("![图]("))) << markdown.toStdString();

        if (withCmark) {
            const QString source = markdownExportImageSource(test::cmarkGfm(markdown, QStringLiteral("html")));
            ASSERT_FALSE(source.isEmpty()) << markdown.toStdString();
            // As a browser reads the address, relative to the file.
            const QUrl reached = QUrl::fromLocalFile(out.path() + u'/').resolved(QUrl(source));
            // A fragment or query would mean that part of the folder name was cut off the path.
            // toLocalFile() then decodes the percent escapes, which gives the name as it is on
            // disk.
            EXPECT_TRUE(reached.fragment().isEmpty() && reached.query().isEmpty()) << source.toStdString();
            EXPECT_EQ(markdownExportRead(reached.toLocalFile()), green) << source.toStdString();
        }
        if (!pandoc.isEmpty()) {
            QProcess process;
            // Pandoc gets only the bare file name and looks for the relative picture links from
            // this folder.
            process.setWorkingDirectory(out.path());
            // With --self-contained pandoc puts the pictures into the HTML as data, so finding the
            // picture's base64 in the output proves that it reached the file.
            process.start(pandoc, {QStringLiteral("--self-contained"), QStringLiteral("--metadata"), QStringLiteral("title=t"),
                                   QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"), QStringLiteral("html"),
                                   QFileInfo(path).fileName()});
            // False when pandoc did not start or is still running after two minutes.
            ASSERT_TRUE(process.waitForFinished(120000));
            const QString html = QString::fromUtf8(process.readAllStandardOutput());
            EXPECT_TRUE(html.contains(QString::fromLatin1(green.toBase64())))
                << QString::fromUtf8(process.readAllStandardError()).toStdString();
        }
        const MarkdownImportContent imported = run(convertMarkdownImportFile(assets, path));
        const Json elements = parseOutsideJson(imported.json.toStdString());
        // The document holds one picture block at the top level, so a flat loop is enough. The id
        // stays empty if no image element came back, and the assertion then stops before
        // readFile().
        QString id;
        ASSERT_TRUE(elements.is_array()) << imported.json.toStdString();
        for (const Json &element : elements)
            if (element.is_object() && element.value("type", std::string()) == "image")
                id = QString::fromStdString(element.value("file", element.value("assetId", std::string())));
        ASSERT_FALSE(id.isEmpty()) << imported.json.toStdString();
        EXPECT_EQ(run(assets.readFile(id)).value_or(QByteArray()), green) << imported.json.toStdString();
    }
}

/*
 * Checks how clipboard content becomes a list of image inputs plus the HTML, Markdown and plain
 * text found beside them. Most tests fill a QMimeData by hand and pass it to the static
 * readItem(), so they do not touch the real clipboard; the last one goes through QClipboard and
 * read(). describeClipboardImages() flattens the inputs to strings, so one comparison covers their
 * number, order, kind and rejection.
 */
#include "zorv_richtext/input/external_image_clipboard_reader.h"

#include "input/image_fixtures.h"
#include "testsupport/run_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// One line per input: kind, its location or URI or MIME type, and accepted or the reason.
QStringList describeClipboardImages(const std::vector<ExternalImageInput> &inputs) {
    // Lines keep the order of the inputs, so the expectations also fix the order in which sources
    // are reported. A missing field prints as "-" and does not stop the test.
    QStringList lines;
    for (const ExternalImageInput &input : inputs) {
        QString what;
        switch (input.kind) {
        case ExternalImageInputKind::filePath:
            what = QStringLiteral("path ") + input.location.value_or(QStringLiteral("-"));
            break;
        case ExternalImageInputKind::fileUri:
            what = QStringLiteral("uri ") + (input.uri ? input.uri->toString() : QStringLiteral("-"));
            break;
        case ExternalImageInputKind::memory:
            what = QStringLiteral("memory ") + input.mimeType.value_or(QStringLiteral("-")) + u' ' +
                   input.fileName.value_or(QStringLiteral("-"));
            break;
        }
        lines << what + QStringLiteral(" : ") +
                     (input.rejection ? name(input.rejection->reason) : QStringLiteral("accepted"));
    }
    return lines;
}

// The test keeps ownership, as readItem() takes the data by reference.
std::unique_ptr<QMimeData> item() { return std::make_unique<QMimeData>(); }

} // namespace

TEST(ExternalImageClipboardReader, ImageBytesOfTheFirstOfferedFormat) {
    auto data = item();
    data->setData(QStringLiteral("image/gif"), gifHeader(4, 4));
    data->setData(QStringLiteral("image/png"), pngHeader(8, 8));
    // GIF was stored first, yet PNG is what comes back, and alone: the order in which formats were
    // set does not decide, and one picture in two formats must not be pasted twice.
    const ExternalImageClipboardData read = DefaultExternalImageClipboardReader::readItem(*data);
    EXPECT_EQ(describeClipboardImages(read.images), QStringList{QStringLiteral("memory image/png - : accepted")});
    EXPECT_EQ(read.images.front().bytes, pngHeader(8, 8));
    EXPECT_EQ(read.images.front().source, ExternalImageInputSource::clipboard);

    auto empty = item();
    // A format that is present without bytes still gives an input, rejected as emptyData, so the
    // failure can be reported.
    empty->setData(QStringLiteral("image/bmp"), QByteArray());
    EXPECT_EQ(describeClipboardImages(DefaultExternalImageClipboardReader::readItem(*empty).images),
              QStringList{QStringLiteral("memory image/bmp - : emptyData")});
}

TEST(ExternalImageClipboardReader, FileUrisPlainTextPathsAndWebAddresses) {
    auto data = item();
    data->setUrls({QUrl("file:///home/u/a.png"), QUrl("file:///home/u/notes.txt")});
    data->setData(QStringLiteral("image/png"), pngHeader(8, 8));
    // The plain text repeats the first URI in the same written form; it is added once.
    data->setText(QStringLiteral("file:///home/u/a.png\r\n\"/home/u/My Pics/b.jpg\"\n'/srv/c.gif'\n"
                                 "https://example.com/d.png\nhttps://example.com/page\nplain words"));
    // Sources come out as URIs, then bytes, then plain text. Quotes around a path are removed,
    // which keeps the space in "My Pics". The web address ending in .png is listed as rejected,
    // while the page address and the plain words give no input.
    const ExternalImageClipboardData read = DefaultExternalImageClipboardReader::readItem(*data);
    EXPECT_EQ(describeClipboardImages(read.images),
              (QStringList{QStringLiteral("uri file:///home/u/a.png : accepted"),
                           QStringLiteral("uri file:///home/u/notes.txt : unsupportedImageType"),
                           // the bytes of the first file, named after it
                           QStringLiteral("memory image/png a.png : accepted"),
                           QStringLiteral("path /home/u/My Pics/b.jpg : accepted"),
                           QStringLiteral("path /srv/c.gif : accepted"),
                           QStringLiteral("uri https://example.com/d.png : unsupportedUriScheme")}));
    // The plain text is still returned, although several of its lines became images.
    EXPECT_TRUE(read.plainText->startsWith(QStringLiteral("file:///home/u/a.png")));
}

TEST(ExternalImageClipboardReader, UrisOfOtherSchemesAreRejected) {
    auto data = item();
    data->setUrls({QUrl("https://example.com/x.png"), QUrl("ftp://host/y")});
    EXPECT_EQ(describeClipboardImages(DefaultExternalImageClipboardReader::readItem(*data).images),
              (QStringList{QStringLiteral("uri https://example.com/x.png : unsupportedUriScheme"),
                           QStringLiteral("uri ftp://host/y : unsupportedUriScheme")}));

    // A rejected file URI with image bytes beside it: the bytes are what is offered.
    auto withBytes = item();
    withBytes->setUrls({QUrl("file:///tmp/readme.txt")});
    withBytes->setData(QStringLiteral("image/jpeg"), jpeg(2, 2));
    // The rejected URI is missing from the result, and the bytes do not take their name from it,
    // hence the "-".
    EXPECT_EQ(describeClipboardImages(DefaultExternalImageClipboardReader::readItem(*withBytes).images),
              QStringList{QStringLiteral("memory image/jpeg - : accepted")});

    // A plain text that is one web address counts as a URI offered with a title.
    auto address = item();
    address->setText(QStringLiteral(" https://example.com/a.webp "));
    EXPECT_EQ(describeClipboardImages(DefaultExternalImageClipboardReader::readItem(*address).images),
              QStringList{QStringLiteral("uri https://example.com/a.webp : unsupportedUriScheme")});
}

TEST(ExternalImageClipboardReader, TextsAndLocations) {
    auto data = item();
    data->setHtml(QStringLiteral("  \n "));
    // The bytes FF and FE are not valid UTF-8. Each turns into one U+FFFD and the rest of the text
    // survives. The blank HTML above counts as absent.
    data->setData(QStringLiteral("text/x-markdown"), QByteArray("# T\xFF\xFEitle"));
    const ExternalImageClipboardData read = DefaultExternalImageClipboardReader::readItem(*data);
    EXPECT_EQ(read.html, std::nullopt);
    EXPECT_EQ(read.markdown, QStringLiteral("# T\uFFFD\uFFFDitle"));
    EXPECT_EQ(read.plainText, std::nullopt);
    EXPECT_TRUE(read.images.empty());

    // Lines are picked by their form, not by image type: b.txt passes here. Spaces, carriage
    // returns and quotes are stripped, while the bare word and the empty quotes are dropped.
    EXPECT_EQ(detail::imageLocationsFromPlainText(
                  QStringLiteral("\n C:\\a\\b.txt \r\n\\\\server\\share\\x\nrelative/c.png\nword\n''\n\"/q\"")),
              (QStringList{QStringLiteral("C:\\a\\b.txt"), QStringLiteral("\\\\server\\share\\x"),
                           QStringLiteral("relative/c.png"), QStringLiteral("/q")}));
    EXPECT_TRUE(detail::imageLocationsFromPlainText(QStringLiteral("   ")).isEmpty());
}

TEST(ExternalImageClipboardReader, ReadsTheApplicationClipboard) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngHeader(3, 5));
    data->setText(QStringLiteral("/tmp/pasted.png"));
    // The clipboard takes ownership of the data, so the test must not delete it.
    clipboard->setMimeData(data);
    DefaultExternalImageClipboardReader reader;
    const ExternalImageClipboardData read = zorv::test::run(reader.read());
    // A path in the plain text does not name the bytes; in the earlier test the name came from an
    // accepted file URI.
    EXPECT_EQ(describeClipboardImages(read.images), (QStringList{QStringLiteral("memory image/png - : accepted"),
                                                  QStringLiteral("path /tmp/pasted.png : accepted")}));

    // An image the application itself put there is offered as PNG bytes.
    QImage image(7, 9, QImage::Format_ARGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    const ExternalImageClipboardData own = zorv::test::run(reader.read());
    // Stops the test here if the list is empty, since front() below would then be undefined.
    ASSERT_EQ(own.images.size(), 1u);
    EXPECT_EQ(externalImageExtensionFromBytes(*own.images.front().bytes), QStringLiteral("png"));
    // The clipboard is shared by the whole process, so the image would otherwise still be there
    // for a later test.
    clipboard->clear();
}

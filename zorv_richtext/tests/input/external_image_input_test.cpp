/*
 * Covers how an image input is built and judged before it is used. The factories trim and
 * normalize their arguments and record a failed check as a rejection inside the returned value, so
 * a bad input can still be passed around and described. The extension helpers work from a MIME
 * type, a file name or leading bytes, and the usability and display name functions build on the
 * finished input. Most checks are tables whose rows print their name on failure.
 */
#include "zorv_richtext/input/external_image_input.h"

#include "input/image_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Reason = ExternalImageInputRejectionReason;
constexpr auto kClipboard = ExternalImageInputSource::clipboard;

// Joins reason and detail, so a row fails when either one differs.
std::string describeImageInput(const ExternalImageInput &input) {
    if (!input.rejection)
        return "accepted";
    return (name(input.rejection->reason) + ": " + input.rejection->detail).toStdString();
}

// Must produce the same form as describeImageInput(), because the two strings are compared
// directly.
std::string rejected(Reason reason, const char *detail) { return (name(reason) + ": " + detail).toStdString(); }

} // namespace

TEST(ExternalImageInput, ValidationAndRejectionDetails) {
    // The rows also fix which check wins. Empty bytes are rejected despite the name a.png, and a
    // trailing slash or backslash means a directory even after .png. A given name outranks the
    // path, so /tmp/blob passes as a.webp. The scheme is compared without regard to case.
    const struct {
        const char *name;
        ExternalImageInput input;
        std::string expected;
    } cases[] = {
        {"gif bytes without name or type", ExternalImageInput::memory(gifHeader(1, 1), std::nullopt, kClipboard),
         "accepted"},
        {"empty bytes", ExternalImageInput::memory(QByteArray(), QStringLiteral("a.png"), kClipboard),
         rejected(Reason::emptyData, "Image bytes are empty.")},
        {"unknown bytes, no type", ExternalImageInput::memory("plain", std::nullopt, kClipboard),
         rejected(Reason::unsupportedImageType, "Image type is not supported.")},
        {"unknown bytes, png type", ExternalImageInput::memory("plain", std::nullopt, kClipboard, "image/png"),
         "accepted"},
        {"size 0", ExternalImageInput::filePath(QStringLiteral("/tmp/a.png"), kClipboard, std::nullopt, 0),
         rejected(Reason::emptyData, "Image size is empty.")},
        {"blank path", ExternalImageInput::filePath(QStringLiteral("  "), kClipboard),
         rejected(Reason::missingFileLocation, "Image file location is empty.")},
        {"path ending in / with .png", ExternalImageInput::filePath(QStringLiteral("/tmp/x.png/"), kClipboard),
         rejected(Reason::directory, "Image file location points to a directory.")},
        {"path ending in \\", ExternalImageInput::filePath(QStringLiteral("C:\\pics.png\\"), kClipboard),
         rejected(Reason::directory, "Image file location points to a directory.")},
        {"text file", ExternalImageInput::filePath(QStringLiteral("/tmp/notes.txt"), kClipboard),
         rejected(Reason::unsupportedImageType, "Image type is not supported.")},
        {"path judged by the given name", ExternalImageInput::filePath("/tmp/blob", kClipboard, QStringLiteral("a.webp")),
         "accepted"},
        {"https URI", ExternalImageInput::fileUri(QUrl("https://example.com/a.png"), kClipboard),
         rejected(Reason::unsupportedUriScheme, "Only file:// image URIs are supported.")},
        {"file URI", ExternalImageInput::fileUri(QUrl("file:///home/u/a.JPG"), kClipboard), "accepted"},
        {"FILE URI in capitals", ExternalImageInput::fileUri(QUrl("FILE:///home/u/a.bmp"), kClipboard), "accepted"},
        {"file URI without path", ExternalImageInput::fileUri(QUrl("file://"), kClipboard),
         rejected(Reason::missingFileLocation, "Image file location is empty.")},
        {"clipboard read failure",
         ExternalImageInput::rejected(ExternalImageInputKind::memory, "Failed to read clipboard image bytes.", "image/png"),
         rejected(Reason::fileAccessFailed, "Failed to read clipboard image bytes.")},
    };
    // EXPECT lets the remaining rows run after a failure.
    for (const auto &c : cases)
        EXPECT_EQ(describeImageInput(c.input), c.expected) << c.name;
}

TEST(ExternalImageInput, FieldsOfEachKind) {
    // The surrounding blanks go, but the inner space and the capitals stay in location and name.
    // Just the derived extension is lower-cased, and no MIME type is guessed from it.
    const ExternalImageInput path = ExternalImageInput::filePath(QStringLiteral("  /home/u/Cat Pic.PNG \n"), kClipboard);
    EXPECT_EQ(path.kind, ExternalImageInputKind::filePath);
    EXPECT_EQ(path.location, QStringLiteral("/home/u/Cat Pic.PNG"));
    EXPECT_EQ(path.fileName, QStringLiteral("Cat Pic.PNG"));
    EXPECT_EQ(path.mimeType, std::nullopt);
    EXPECT_EQ(path.imageExtension(), QStringLiteral("png"));

    // The blank name becomes absent instead of empty. The MIME type is trimmed, lower-cased and
    // cut at the semicolon, which leaves image/jpeg although the bytes are PNG.
    const ExternalImageInput memory =
        ExternalImageInput::memory(pngHeader(2, 2), QStringLiteral("  "), ExternalImageInputSource::drop,
                                   QStringLiteral(" Image/JPEG; charset=binary"));
    EXPECT_EQ(memory.kind, ExternalImageInputKind::memory);
    EXPECT_EQ(memory.source, ExternalImageInputSource::drop);
    EXPECT_EQ(memory.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(memory.fileName, std::nullopt);
    EXPECT_EQ(memory.sizeBytes, pngHeader(2, 2).size());
    EXPECT_EQ(memory.imageExtension(), QStringLiteral("jpg")); // the MIME type comes first

    // fileLocation() picks the kind from the form of the string. The file name keeps its %20, and
    // decoding waits until a display name is asked for.
    const ExternalImageInput uri = ExternalImageInput::fileLocation(QStringLiteral("file:///tmp/a%20b.gif"), kClipboard);
    EXPECT_EQ(uri.kind, ExternalImageInputKind::fileUri);
    EXPECT_EQ(uri.fileName, QStringLiteral("a%20b.gif"));
    EXPECT_EQ(externalImageDisplayName(uri), QStringLiteral("a b"));

    // "C:" looks like a URI scheme but must be taken as a drive, or Windows paths would be
    // rejected for their scheme. The backslash also separates the file name.
    const ExternalImageInput drive = ExternalImageInput::fileLocation(QStringLiteral("C:\\pics\\x.png"), kClipboard);
    EXPECT_EQ(drive.kind, ExternalImageInputKind::filePath);
    EXPECT_EQ(drive.fileName, QStringLiteral("x.png"));
    EXPECT_EQ(ExternalImageInput::fileLocation(QStringLiteral("/srv/a.png"), kClipboard).kind,
              ExternalImageInputKind::filePath);
}

TEST(ExternalImageInput, ExtensionsAndMimeTypes) {
    EXPECT_EQ(normalizeExternalImageMimeType(QStringLiteral(" IMAGE/PNG ; q=1")), QStringLiteral("image/png"));
    // Nothing is left before the semicolon, so the result is absent and not an empty string.
    EXPECT_EQ(normalizeExternalImageMimeType(QStringLiteral(" ; x")), std::nullopt);
    EXPECT_EQ(normalizeExternalImageMimeType(std::nullopt), std::nullopt);
    // Spellings of one format fold together: image/jpg and image/jpeg both give jpg, and the three
    // BMP types give bmp. TIFF is an image type too, but not a supported one.
    const struct {
        const char *mime;
        std::optional<QString> extension;
    } mimes[] = {{"image/png", "png"},       {"image/jpg", "jpg"},  {"image/jpeg", "jpg"}, {"image/gif", "gif"},
                 {"image/webp", "webp"},     {"image/bmp", "bmp"},  {"image/x-bmp", "bmp"},
                 {"image/x-ms-bmp", "bmp"},  {"image/tiff", std::nullopt}, {"text/plain", std::nullopt}};
    for (const auto &m : mimes)
        EXPECT_EQ(externalImageExtensionFromMimeType(QString::fromLatin1(m.mime)), m.extension) << m.mime;

    // The extension is taken from the last path segment after the query and fragment are cut. It
    // is lower-cased but not folded, so JPEG gives jpeg here where the MIME type gives jpg. A
    // leading dot starts a name, not an extension, and in archive.png.zip the last part alone
    // counts.
    const struct {
        const char *name;
        std::optional<QString> extension;
    } names[] = {{"photo.PNG", "png"},
                 {"dir/photo.JPEG?size=2#frag", "jpeg"},
                 {"C:\\x\\y.webp", "webp"},
                 {".png", std::nullopt},
                 {"photo.", std::nullopt},
                 {"photo.png/", std::nullopt},
                 {"archive.png.zip", std::nullopt},
                 {"noextension", std::nullopt},
                 {"   ", std::nullopt}};
    for (const auto &n : names)
        EXPECT_EQ(externalImageExtensionFromFileName(QString::fromLatin1(n.name)), n.extension) << n.name;

    EXPECT_EQ(externalImageExtensionFromBytes(pngHeader(1, 1)), QStringLiteral("png"));
    EXPECT_EQ(externalImageExtensionFromBytes(jpeg(1, 1)), QStringLiteral("jpg"));
    EXPECT_EQ(externalImageExtensionFromBytes(gifHeader(1, 1)), QStringLiteral("gif"));
    EXPECT_EQ(externalImageExtensionFromBytes(riff(webpChunk("VP8 ", vp8Data(1, 1)))), QStringLiteral("webp"));
    // The WebP signature needs "RIFF", four size bytes and "WEBP", 12 bytes together. This input
    // is one byte short, so the length has to be checked before the last letter is compared.
    EXPECT_EQ(externalImageExtensionFromBytes(QByteArray("RIFF1234WEB")), std::nullopt); // 11 bytes
    EXPECT_EQ(externalImageExtensionFromBytes(bmp(40, 1, 1)), QStringLiteral("bmp"));
    EXPECT_EQ(externalImageExtensionFromBytes(QByteArray()), std::nullopt);
}

TEST(ExternalImageInput, UsableInputs) {
    // Needs neither name nor MIME type, because the GIF signature identifies the bytes.
    EXPECT_TRUE(isUsableExternalImageInput(ExternalImageInput::memory(gifHeader(1, 1), std::nullopt, kClipboard)));
    // Accepted for its MIME type, but the bytes carry no known signature.
    const ExternalImageInput typed = ExternalImageInput::memory("garbage", std::nullopt, kClipboard, "image/png");
    EXPECT_FALSE(typed.isRejected());
    // Usable is stricter than not rejected. A caller that tests isRejected() alone would let these
    // bytes through.
    EXPECT_FALSE(isUsableExternalImageInput(typed));
    // Paths and URIs are judged by their location; the test creates no such files, so true does
    // not mean that the file exists.
    EXPECT_TRUE(isUsableExternalImageInput(ExternalImageInput::filePath(QStringLiteral("/a/b.png"), kClipboard)));
    EXPECT_FALSE(isUsableExternalImageInput(ExternalImageInput::filePath(QStringLiteral("/a/b.txt"), kClipboard)));
    EXPECT_TRUE(isUsableExternalImageInput(ExternalImageInput::fileUri(QUrl("file:///a/b.gif"), kClipboard)));
    // Rejected for its scheme, even though the name ends in .gif.
    EXPECT_FALSE(isUsableExternalImageInput(ExternalImageInput::fileUri(QUrl("http://h/b.gif"), kClipboard)));
}

// The name shown is the stem, without the extension, query or fragment. Percent escapes are
// decoded if the result is valid UTF-8: the six escapes in the second row form two three-byte
// characters, while %FF cannot start one and stays as written. A memory input without a name falls
// back to "Pasted image".
TEST(ExternalImageInput, DisplayNames) {
    const struct {
        const char *name;
        ExternalImageInput input;
        const char *expected;
    } cases[] = {
        {"file name stem", ExternalImageInput::filePath(QStringLiteral("/x/Holiday Photo.jpeg"), kClipboard),
         "Holiday Photo"},
        {"percent-encoded", ExternalImageInput::fileUri(QUrl("file:///x/%E5%9B%BE%E7%89%87.png"), kClipboard), "图片"},
        {"percent sign that starts no escape", ExternalImageInput::filePath(QStringLiteral("/x/100%.png"), kClipboard),
         "100%"},
        {"bad UTF-8 escape stays undecoded", ExternalImageInput::filePath(QStringLiteral("/x/a%FF.png"), kClipboard),
         "a%FF"},
        {"leading dot is kept", ExternalImageInput::filePath(QStringLiteral("/x/.hidden"), kClipboard), ".hidden"},
        {"memory without name", ExternalImageInput::memory(pngHeader(1, 1), std::nullopt, kClipboard), "Pasted image"},
        {"query and fragment cut", ExternalImageInput::memory(pngHeader(1, 1), "shot.png?x=1#y", kClipboard), "shot"},
    };
    // The expected names include non-Latin characters, so they are read as UTF-8; fromLatin1(),
    // used in the tables above, would garble them.
    for (const auto &c : cases)
        EXPECT_EQ(externalImageDisplayName(c.input), QString::fromUtf8(c.expected)) << c.name;
}

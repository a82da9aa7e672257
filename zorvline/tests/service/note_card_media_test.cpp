/*
 * Checks how pictures and videos are gathered from a note's JSON content, and that unreadable
 * content gives an empty result instead of an error. A table of contents is run through
 * fromNoteContent, and each result is flattened into one line of text for comparison. Further
 * tests cover very deep nesting and the rules by which a video gets its identity and counts as
 * having something to preview.
 */
#include "features/note/service/note_card_media_resources.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {
// Pictures come first and videos after them, whatever their order in the content. Within each
// group the order found is kept, so the comparison also checks the order of discovery.
QString mediaSummary(const NoteCardMediaResources &r) {
    QStringList parts;
    for (const QString &s : r.imageSources())
        parts << QStringLiteral("img:") + s;
    for (const NoteCardVideoResource &v : r.videos()) {
        QString line = QStringLiteral("video:") + v.blockId + u'|' + v.assetId + u'|' + v.localPath + u'|' + v.url +
                       u'|' + v.title;
        // An absent ratio adds no bar at all, which keeps it distinct from an empty title.
        if (v.aspectRatio)
            line += u'|' + QString::number(*v.aspectRatio);
        parts << line;
    }
    // With nothing found the join gives an empty string, which compares equal to the QString() of
    // the cases that expect nothing.
    return parts.join(u' ');
}
// An id of this form counts as an asset id even beside an address, while "b7" beside an address is
// just a block id.
constexpr const char *kMediaVideoUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
} // namespace

// For pictures an asset id beats an address even when the address stands first. Between url and
// src, the one that comes first in the object wins. Blank, null and object values are passed over,
// so assetId "  ", url null, src {} and path "P" give P.
TEST(NoteCardMediaTest, PicturesAndVideosFoundInContent) {
    // Key names match regardless of case, hyphens, underscores and spaces, the ideographic one
    // included, so "Asset-ID" and "asset id" both work. A full-width letter is a different letter
    // and does not match.
    struct Case {
        const char *name;
        QString content;
        QString expected;
    };
    // A ratio that is zero, negative or not a number is skipped and the next spelling is tried:
    // ratio "x" with aspectRatio 0.5 gives 0.5. Of two videos with the same path the first stays,
    // with its name. A video with a title alone is left out.
    const Case cases[] = {
        {"blank", QStringLiteral("  \n "), QString()},
        {"no JSON", QStringLiteral("[{\"type\":\"image\""), QString()},
        {"a scalar", QStringLiteral("42"), QString()},
        {"asset id over address", QStringLiteral(R"([{"type":"image","url":"http://x/a.png","assetId":"A1"}])"),
         QStringLiteral("img:A1")},
        {"only src", QStringLiteral(R"([{"type":"image","src":" http://x/b.png "}])"), QStringLiteral("img:http://x/b.png")},
        {"only id", QStringLiteral(R"([{"type":"image","id":"I9"}])"), QStringLiteral("img:I9")},
        {"an image key", QStringLiteral(R"([{"type":"image","file":"/f.png","image":"IMG"}])"), QStringLiteral("img:IMG")},
        {"a number id", QStringLiteral(R"([{"type":"image","id":123}])"), QStringLiteral("img:123")},
        {"one entry per asset", QStringLiteral(R"([{"type":"image","assetId":"A"},{"type":"image","asset_id":"A"}])"),
         QStringLiteral("img:A")},
        {"Image in capitals", QStringLiteral(R"([{"type":" Image ","Asset-ID":"A"}])"), QStringLiteral("img:A")},
        {"key spellings", QStringLiteral(R"([{"TYPE":"image","asset id":"A"}])"), QStringLiteral("img:A")},
        {"a key with an ideographic space", QStringLiteral("[{\"type\":\"image\",\"Asset\u3000Id\":\"W\"}]"), QStringLiteral("img:W")},
        {"a key in other letters does not match", QStringLiteral(R"([{"type":"image","ａssetId":"X","src":"S"}])"), QStringLiteral("img:S")},
        {"a real id", QStringLiteral(R"([{"type":"image","id":1.5}])"), QStringLiteral("img:1.5")},
        {"url before src", QStringLiteral(R"([{"type":"image","url":"U","src":"S"}])"), QStringLiteral("img:U")},
        {"src before url", QStringLiteral(R"([{"type":"image","src":"S","url":"U"}])"), QStringLiteral("img:S")},
        {"empty and blank values skipped", QStringLiteral(R"([{"type":"image","assetId":"  ","url":null,"src":{},"path":"P"}])"),
         QStringLiteral("img:P")},
        {"nested in tables and children",
         QStringLiteral(R"({"blocks":[{"type":"table","rows":[[{"type":"image","id":"C"}]]},)"
                        R"({"type":"image","assetId":"Outer","children":[{"type":"image","assetId":"Inner"}]}]})"),
         QStringLiteral("img:C img:Outer img:Inner")},
        {"video with a uuid id and an address", QStringLiteral(R"([{"type":"video","id":"%1","url":"http://v"}])").arg(QLatin1String(kMediaVideoUuid)),
         QStringLiteral("video:%1|%1||http://v|").arg(QLatin1String(kMediaVideoUuid))},
        {"video with another id and an address", QStringLiteral(R"([{"type":"video","id":"b7","url":"http://v"}])"),
         QStringLiteral("video:b7|||http://v|")},
        {"video with only an id", QStringLiteral(R"([{"type":"video","id":"b7"}])"), QStringLiteral("video:b7|b7|||")},
        {"video with only a title", QStringLiteral(R"([{"type":"video","title":"clip"}])"), QString()},
        {"aspect_ratio as text", QStringLiteral(R"([{"type":"video","videoId":"V","aspect_ratio":"1.78"}])"),
         QStringLiteral("video:|V||||1.78")},
        {"bad ratios", QStringLiteral(R"([{"type":"video","asset":"V","ratio":0,"aspectRatio":-2,"Ratio":"wide"}])"),
         QStringLiteral("video:|V|||")},
        {"ratio after a bad one", QStringLiteral(R"([{"type":"video","asset":"V","ratio":"x","aspectRatio":0.5}])"),
         QStringLiteral("video:|V||||0.5")},
        {"videos once per identity",
         QStringLiteral(R"([{"type":"video","path":"/v.mp4","name":"a"},{"type":"video","file":"/v.mp4"}])"),
         QStringLiteral("video:||/v.mp4||a")},
        {"pictures and videos, CJK and emoji",
         QStringLiteral(R"([{"type":"video","playbackUrl":"http://视频/🙂","fileName":"片段"},{"type":"image","path":"/图/🙂.png"}])"),
         QStringLiteral("img:/图/🙂.png video:|||http://视频/🙂|片段")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mediaSummary(NoteCardMediaResources::fromNoteContent(c.content)), c.expected);
    }
    // The empty value is one shared object, so asking twice gives the same address.
    EXPECT_EQ(&NoteCardMediaResources::empty(), &NoteCardMediaResources::empty());
    EXPECT_TRUE(NoteCardMediaResources::fromNoteContent(QStringLiteral("{")).isEmpty());
}

TEST(NoteCardMediaTest, HostileContentGivesTheEmptyValue) {
    // Nested past the decoder's limit, and not UTF-8 once decoded from an escape.
    EXPECT_TRUE(NoteCardMediaResources::fromNoteContent(QString(200000, u'[')).isEmpty());
    // Here the brackets balance, so it is the depth that is refused and not a missing end.
    EXPECT_TRUE(NoteCardMediaResources::fromNoteContent(QString(200000, u'[') + QString(200000, u']')).isEmpty());
    // 900 arrays around the object are still accepted, and the search has to go down through them
    // all to reach the picture.
    QString deepButAllowed = QString(900, u'[') + QStringLiteral(R"({"type":"image","id":"deep"})") + QString(900, u']');
    EXPECT_EQ(NoteCardMediaResources::fromNoteContent(deepButAllowed).imageSources(), QStringList{"deep"});
}

TEST(NoteCardMediaTest, VideoIdentityAndPreviewSource) {
    // With the other parts blank, the trimmed title serves as identity: " t " becomes "t". A title
    // gives nothing to play, so there is no preview source.
    const NoteCardVideoResource blank(QStringLiteral(" "), QString(), QString(), QString(), QStringLiteral(" t "), std::nullopt);
    EXPECT_EQ(blank.identityKey(), QStringLiteral("t"));
    EXPECT_FALSE(blank.hasPreviewSource());
    // With several parts filled, the asset id goes before the block id, path and address, and it
    // is trimmed as well.
    const NoteCardVideoResource full(QStringLiteral("b"), QStringLiteral(" a "), QStringLiteral("p"), QStringLiteral("u"),
                                     QString(), 2.0);
    EXPECT_EQ(full.identityKey(), QStringLiteral("a"));
    EXPECT_TRUE(full.hasPreviewSource());
}

#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

const AttributeMap kBold{{QStringLiteral("bold"), true}};
const AttributeMap kNoBold{{QStringLiteral("bold"), YValue()}};

struct TextDoc {
    YDoc doc;
    std::shared_ptr<YText> text;
    explicit TextDoc(const QString &initial = QString()) {
        text = doc.get<YText>(QStringLiteral("t"));
        if (!initial.isEmpty())
            text->insert(0, initial);
    }
    zorv::Json delta() { return deltaToJson(text->toDelta()); }
    // Live format markers in sequence order, as "key=value".
    std::vector<std::string> markers() const {
        std::vector<std::string> out;
        for (Item *n = text->start; n; n = n->right)
            if (!n->deleted() && n->content->kind == ContentKind::Format) {
                auto *f = static_cast<ContentFormat *>(n->content.get());
                out.push_back(f->key.toStdString() + "=" + f->value.toJson().dump());
            }
        return out;
    }
};

} // namespace

TEST(YText, InitialStringIsQueuedUntilIntegration) {
    auto text = std::make_shared<YText>(QStringLiteral("hello"));
    EXPECT_TRUE(text->toDelta().empty());
    EXPECT_EQ(text->toString(), QString());
    text->insert(5, QStringLiteral("!"));
    YDoc doc;
    auto map = doc.get<YMap>(QStringLiteral("m"));
    map->set(QStringLiteral("text"), YValue(text));
    EXPECT_EQ(text->toString(), QStringLiteral("hello!"));
    EXPECT_TRUE(text->pending.empty());
}

TEST(YText, InsertContinuesFormattingBeforeTheInsertionPoint) {
    TextDoc t(QStringLiteral("ab"));
    t.text->format(0, 1, kBold);
    t.text->insert(1, QStringLiteral("x"));
    EXPECT_EQ(t.delta(), zorv::Json::parse(R"([{"insert":"ax","attributes":{"bold":true}},{"insert":"b"}])"));
}

TEST(YText, InsertWithAttributesBracketsTheNewText) {
    TextDoc t(QStringLiteral("ab"));
    t.text->insert(1, QStringLiteral("x"), kBold);
    EXPECT_EQ(t.markers(), (std::vector<std::string>{"bold=true", "bold=null"}));
    EXPECT_EQ(t.delta(), zorv::Json::parse(R"([{"insert":"a"},{"insert":"x","attributes":{"bold":true}},{"insert":"b"}])"));
    EXPECT_EQ(t.text->toString(), QStringLiteral("axb"));
}

TEST(YText, FormatClearsAndDoesNotRepeatMarkers) {
    TextDoc t(QStringLiteral("abc"));
    t.text->format(0, 3, kBold);
    t.text->format(0, 2, kNoBold);
    EXPECT_EQ(t.delta(), zorv::Json::parse(R"([{"insert":"ab"},{"insert":"c","attributes":{"bold":true}}])"));

    TextDoc twice(QStringLiteral("abcd"));
    twice.text->format(1, 2, kBold);
    auto before = twice.markers();
    auto structsBefore = twice.doc.store.structCount();
    twice.text->format(1, 2, kBold);
    EXPECT_EQ(twice.markers(), before);
    EXPECT_EQ(twice.doc.store.structCount(), structsBefore);
}

TEST(YText, DeletingTheOnlyFormattedCharacterRemovesItsMarkers) {
    TextDoc t(QStringLiteral("abc"));
    t.text->format(1, 1, kBold);
    ASSERT_EQ(t.markers().size(), 2u);
    t.text->deleteRange(1, 1);
    EXPECT_TRUE(t.markers().empty());
    EXPECT_EQ(t.delta(), zorv::Json::parse(R"([{"insert":"ac"}])"));
}

TEST(YText, EmbedsTakeNoFormattingAndAreNotText) {
    TextDoc t(QStringLiteral("ab"));
    t.text->format(0, 2, kBold);
    zorv::Json formula = {{"itemType", "formula"}, {"text", "x^2"}};
    t.text->insertEmbed(1, YValue(formula));
    EXPECT_EQ(t.delta(), zorv::Json::parse(R"([{"insert":"a","attributes":{"bold":true}},
        {"insert":{"itemType":"formula","text":"x^2"}},{"insert":"b","attributes":{"bold":true}}])"));
    EXPECT_EQ(t.text->toString(), QStringLiteral("ab"));
    EXPECT_EQ(t.text->length, 3);
}

TEST(YText, FormatAtAndPastTheEnd) {
    TextDoc end(QStringLiteral("abc"));
    end.text->format(3, 2, kBold);
    EXPECT_TRUE(end.markers().empty());

    TextDoc past(QStringLiteral("abc"));
    past.text->format(1, 4, kBold);
    EXPECT_EQ(past.text->toString(), QStringLiteral("abc\n"));
    EXPECT_EQ(past.delta(), zorv::Json::parse(R"([{"insert":"a"},{"insert":"bc\n","attributes":{"bold":true}}])"));
}

TEST(YText, ApplyDelta) {
    TextDoc t(QStringLiteral("abcd"));
    std::vector<Delta> delta = {Delta::makeRetain(2),
                                Delta::makeInsert(QStringLiteral("X"), AttributeMap{{QStringLiteral("italic"), true}}),
                                Delta::makeDelete(1)};
    t.text->applyDelta(delta);
    EXPECT_EQ(t.delta(), zorv::Json::parse(R"([{"insert":"ab"},{"insert":"X","attributes":{"italic":true}},{"insert":"d"}])"));

    TextDoc empty;
    empty.text->applyDelta({Delta::makeInsert(QStringLiteral("a"), kBold), Delta::makeInsert(QStringLiteral("b"))});
    EXPECT_EQ(empty.delta(), zorv::Json::parse(R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])"));
}

TEST(YText, IndexBeyondLengthAppendsAndDeletesWhatExists) {
    TextDoc t(QStringLiteral("abc"));
    t.text->insert(10, QStringLiteral("d"));
    EXPECT_EQ(t.text->toString(), QStringLiteral("abcd"));
    t.text->deleteRange(2, 10);
    EXPECT_EQ(t.text->toString(), QStringLiteral("ab"));
    EXPECT_EQ(t.text->length, 2);
}

TEST(YText, SurrogatePairsCountAsTwoUnits) {
    TextDoc t(QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b"));
    EXPECT_EQ(t.text->length, 4);
    t.text->deleteRange(1, 2);
    EXPECT_EQ(t.text->toString(), QStringLiteral("ab"));
}

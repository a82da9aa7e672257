/*
 * Checks how a stored map becomes a MindDocument, then a tree, and then JSON again. The JSON tests
 * cover key order, number kinds, generated uuids and the errors for wrong kinds, with the
 * parsed-JSON reader and the text reader held to the same results. The tree tests call loadRoots,
 * directly or after building records through docOf, and compare shapes. Several of them then pass
 * the document to a MindMapController and inspect what getContent writes. A recurring rule is that
 * no record is lost: those not reachable from a root are set aside and saved again.
 */
#include "mindmap_fixtures.h"

#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <random>

namespace zorv::mindmap::test {
namespace {

// The order matters here: the written keys are compared with this list position by position. A key
// added to the node format has to be added at the same place, and the counts 32 and 31 used in the
// tests below change with it.
const char *const kAllKeys[] = {
    "uuid",      "parentId",   "nodeType",    "content",        "fontColor",       "backgroundColor", "borderColor",
    "fontSize",  "borderWidth", "borderRadius", "width",        "height",          "padding",         "margin",
    "link",      "zorvLink",   "expand",      "rootX",          "rootY",           "index",           "isTodo",
    "isChecked", "note",       "linkTitle",   "image",          "imageWidth",      "imageHeight",     "imageShowWidth",
    "imageShowHeight", "formula", "formulaWidth", "formulaHeight"};

// Accepts lower-case text only. The third group must start with 1, the version, and the fourth
// with 8, 9, a or b, the variant.
bool isVersionOneUuid(const QString &text) {
    // Static, so the pattern is built on the first call and reused by later ones.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    if (!form.match(text).hasMatch())
        return false;
    // The random node id carries the multicast bit.
    return (text.mid(24, 2).toInt(nullptr, 16) & 1) == 1;
}

// Returns the keys in the order the object iterates them, so comparing the result with a vector
// checks order as well as presence.
std::vector<std::string> docKeys(const Json &object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(MindDocumentJson, WritesExactlyTwoMembersAndEveryNodeKeyInOrder) {
    // The input mixes the cases on purpose: whole numbers for real members, a member the format
    // does not know, and a child with most members left out.
    const Json stored = Json::parse(R"({
        "docId": "d1", "noteId": "n1", "xScrollOffset": 12.5, "yScrollOffset": -3.0,
        "primaryRootId": "r",
        "nodes": [
          {"uuid": "r", "content": "根节点 🌳", "fontColor": 4294901760, "width": 120, "height": 48.5,
           "expand": false, "index": 0, "isTodo": true, "unknown": [1, 2]},
          {"uuid": "c", "parentId": "r", "imageWidth": 640, "imageShowWidth": 320, "rootX": 7}
        ]})");
    const auto document = MindDocument::fromJson(stored);
    EXPECT_EQ(document->docId, QStringLiteral("d1"));
    EXPECT_EQ(document->noteId, QStringLiteral("n1"));
    EXPECT_EQ(document->xScrollOffset, 12.5);
    EXPECT_EQ(document->yScrollOffset, -3.0);

    const Json written = document->toJson();
    // The ids and offsets were read into the document above but are not part of what it writes.
    EXPECT_EQ(docKeys(written), (std::vector<std::string>{"primaryRootId", "nodes"}));
    ASSERT_EQ(written["nodes"].size(), 2u);
    for (const Json &node : written["nodes"]) {
        const std::vector<std::string> keys = docKeys(node);
        // Has to stop the test on a mismatch, because the loop below uses the same index into
        // kAllKeys and a longer list would read past its end.
        ASSERT_EQ(keys.size(), 32u);
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i], kAllKeys[i]);
    }
    const Json &root = written["nodes"][0];
    EXPECT_EQ(root["content"], "根节点 🌳");
    EXPECT_TRUE(root["fontColor"].is_number_integer());
    // 4294901760 is larger than a signed 32-bit integer can hold (2147483647), so the colour has
    // to be read as 64 bits.
    EXPECT_EQ(root["fontColor"].get<qint64>(), 4294901760LL);
    // "width": 120 comes back as a real; integers stay integers.
    EXPECT_TRUE(root["width"].is_number_float());
    EXPECT_EQ(root["width"].get<double>(), 120.0);
    EXPECT_TRUE(root["index"].is_number_integer());
    EXPECT_TRUE(root["parentId"].is_null());
    EXPECT_TRUE(root["formula"].is_null());
    EXPECT_FALSE(root.contains("unknown"));
    const Json &child = written["nodes"][1];
    // Both were stored as whole numbers. imageWidth is an integer member and stays 640, while
    // imageShowWidth is a real one and is written as 320.0.
    EXPECT_TRUE(child["imageWidth"].is_number_integer());
    EXPECT_TRUE(child["imageShowWidth"].is_number_float());
    EXPECT_TRUE(child["rootX"].is_number_float());

    // The text writer gives the library's bytes, and the offsets never appear.
    const std::string text = document->toJsonText();
    // The direct text writer must match dumping the JSON object byte for byte, so either path can
    // be used for saving.
    EXPECT_EQ(text, written.dump());
    EXPECT_NE(text.find("\"width\":120.0"), std::string::npos);
    EXPECT_EQ(text.find("ScrollOffset"), std::string::npos);
    EXPECT_EQ(text.find("docId"), std::string::npos);
}

TEST(MindDocumentJson, NodeWithOnlyUuidWritesThirtyOneNulls) {
    MindNodeInfo info(QStringLiteral("only"));
    const Json out = info.toJson();
    int nulls = 0;
    for (const auto &value : out)
        nulls += value.is_null() ? 1 : 0;
    // Of the 32 keys only uuid has a value. Unset members are written as null and not left out.
    EXPECT_EQ(nulls, 31);
    EXPECT_EQ(out["uuid"], "only");
}

TEST(MindDocumentJson, MissingUuidGetsANewVersionOneUuid) {
    // One record lacks the uuid key and the other holds null; both must be treated as having no
    // uuid.
    const Json stored = Json::parse(R"({"primaryRootId": null, "nodes": [{"content": "a"}, {"uuid": null}]})");
    const auto first = MindDocument::fromJson(stored);
    const auto second = MindDocument::fromJsonText(stored.dump());
    ASSERT_EQ(first->nodes.size(), 2u);
    EXPECT_TRUE(isVersionOneUuid(first->nodes[0]->uuid)) << first->nodes[0]->uuid.toStdString();
    EXPECT_TRUE(isVersionOneUuid(first->nodes[1]->uuid));
    // The same text read twice gives different ids, since the id is made while reading. It becomes
    // stable only once the document has been saved.
    EXPECT_NE(first->nodes[0]->uuid, second->nodes[0]->uuid);
    EXPECT_TRUE(isVersionOneUuid(MindNodeInfo().uuid));
    EXPECT_TRUE(isVersionOneUuid(MindDocument::createNew(QStringLiteral("T"))->nodes[0]->uuid));
}

TEST(MindDocumentJson, BothReadersAgreeOnEveryValue) {
    // This is a raw string, so the backslash sequences reach the JSON parser as escapes and are
    // decoded there. The expected content further down is an ordinary literal with the same
    // characters after decoding.
    const std::string text = R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"a\"b\\c\n\t\u0001 é 字 😀",
        "fontSize":14,"borderWidth":1.5,"expand":true,"isChecked":false,"note":"x,y","index":3,
        "formulaHeight":1e-3,"backgroundColor":-16777216}]})";
    const auto fromText = MindDocument::fromJsonText(text);
    const auto fromMap = MindDocument::fromJson(Json::parse(text));
    // Together with the next check this compares three outputs: text reader with text writer, JSON
    // reader with text writer, and JSON reader with the library's dump.
    EXPECT_EQ(fromText->toJsonText(), fromMap->toJsonText());
    EXPECT_EQ(fromText->toJsonText(), fromMap->toJson().dump());
    EXPECT_EQ(fromText->nodes[0]->content, QStringLiteral("a\"b\\c\n\t\u0001 é 字 😀"));
    EXPECT_EQ(fromText->nodes[0]->fontSize, 14.0);
    // A negative colour is kept as it is and not turned into its unsigned form.
    EXPECT_EQ(fromText->nodes[0]->backgroundColor, -16777216);
}

TEST(MindDocumentJson, WrongKindsAreTypeErrors) {
    // Each text is valid JSON with one member of the wrong kind, a missing node list or a wrong
    // outer value. Integer members refuse even 1.0, and 18446744073709551615 fails because it is
    // above the signed 64-bit maximum. The offsets accept only reals, so a plain 10 is refused.
    const char *const cases[] = {
        R"({"nodes": [{"index": 1.0}]})",
        R"({"nodes": [{"fontColor": "red"}]})",
        R"({"nodes": [{"imageWidth": 18446744073709551615}]})",
        R"({"nodes": [{"content": 5}]})",
        R"({"nodes": [{"expand": "yes"}]})",
        R"({"nodes": [{"width": "120"}]})",
        R"({"nodes": [], "xScrollOffset": 10})",
        R"({"nodes": [], "yScrollOffset": "1"})",
        R"({"nodes": [], "primaryRootId": 3})",
        R"({"primaryRootId": "r"})",
        R"({"nodes": {}})",
        R"({"nodes": [1]})",
        R"([])",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        // Json::parse must succeed here, so that the exception comes from the document reader and
        // not from the parser.
        EXPECT_THROW(MindDocument::fromJson(Json::parse(text)), MindJsonTypeError);
        EXPECT_THROW(MindDocument::fromJsonText(text), MindJsonTypeError);
    }
    // Broken JSON is tried with the text reader only. It reports the cut-off text with the same
    // exception type as a wrong kind, so callers have one type to catch.
    EXPECT_THROW(MindDocument::fromJsonText("{\"nodes\": ["), MindJsonTypeError);
    // An integer offset is wrong, a real one fine; node reals take integers.
    EXPECT_NO_THROW(MindDocument::fromJsonText(R"({"nodes": [{"width": 1}], "xScrollOffset": 10.0})"));
}

// ---- building the tree ----

std::shared_ptr<MindDocument> docOf(const Json &nodes) {
    // Wraps a bare node array in the smallest map the reader takes. The primary root is an
    // explicit null, so the tests that use this leave the choice of root to the loading code.
    Json map = Json::object();
    map["primaryRootId"] = nullptr;
    map["nodes"] = nodes;
    return MindDocument::fromJson(map);
}

// Reads the roots, so loadRoots has to run first; on a document that was only parsed the result is
// an empty string.
QString docShape(const MindDocument &document) {
    QStringList parts;
    for (const MindNodePtr &root : document.roots)
        parts << mmShape(root);
    return parts.join(u' ');
}

TEST(MindDocumentTree, ChildrenFollowListOrderAndDepths) {
    // The stored indexes contradict the list order on purpose: A has 5 and B has 0, yet A must
    // come first.
    auto document = docOf(Json::parse(R"([
        {"uuid":"r","content":"R"},{"uuid":"a","parentId":"r","content":"A","index":5},
        {"uuid":"b","parentId":"r","content":"B","index":0},{"uuid":"a1","parentId":"a","content":"A1"}])"));
    document->loadRoots();
    EXPECT_EQ(docShape(*document), QStringLiteral("R(A(A1),B)"));
    EXPECT_EQ(document->roots[0]->children[0]->children[0]->depth, 2);
    EXPECT_EQ(document->roots[0]->children[0]->parent(), document->roots[0]);
    EXPECT_TRUE(document->detachedInfos.empty());
    // The records are shared with the nodes.
    EXPECT_EQ(document->roots[0]->info.get(), document->nodes[0].get());
}

TEST(MindDocumentTree, ChildBeforeItsParentIsLinkedNotDropped) {
    // C1 stands before its parent P, and P even after C1's own child GC. Linking therefore cannot
    // rely on a parent having been seen already.
    auto document = docOf(Json::parse(R"([
        {"uuid":"c1","parentId":"p","content":"C1"},{"uuid":"r","content":"R"},
        {"uuid":"gc","parentId":"c1","content":"GC"},{"uuid":"p","parentId":"r","content":"P"},
        {"uuid":"c2","parentId":"p","content":"C2"}])"));
    document->loadRoots();
    EXPECT_EQ(docShape(*document), QStringLiteral("R(P(C1(GC),C2))"));
    // R is at depth 0, P at 1, C1 at 2 and GC at 3, so depths are right even though the records
    // came in a different order.
    EXPECT_EQ(document->roots[0]->getNodeByUuid(QStringLiteral("gc"))->depth, 3);

    MindMapController controller;
    controller.setContent(document, nullptr, true);
    const auto written = controller.getContent();
    QStringList order;
    for (const auto &info : written->nodes)
        order << info->uuid;
    // Saving lists a parent before its children and finishes a branch before its next sibling,
    // whatever the order of the loaded list was.
    EXPECT_EQ(order.join(u','), QStringLiteral("r,p,c1,gc,c2"));
    // Indexes are the places among siblings: c1 at position 2 is P's first child, and c2 at
    // position 4 is its second.
    EXPECT_EQ(written->nodes[2]->index, 0);
    EXPECT_EQ(written->nodes[4]->index, 1);
}

TEST(MindDocumentTree, UnreachableRecordsAreKeptAsideAndWrittenBackUnchanged) {
    // Four ways to be unreachable: a parent that does not exist, a child of such an orphan, two
    // records that are each other's parent, and a record that is its own parent. A walk up the
    // parents without a guard would never end on the last two.
    auto document = docOf(Json::parse(R"([
        {"uuid":"r","content":"R"},
        {"uuid":"o","parentId":"missing","content":"Orphan","index":4,"width":80},
        {"uuid":"o1","parentId":"o","content":"Orphan child"},
        {"uuid":"x","parentId":"y","content":"X"},{"uuid":"y","parentId":"x","content":"Y"},
        {"uuid":"s","parentId":"s","content":"Self"},
        {"uuid":"a","parentId":"r","content":"A"}])"));
    document->loadRoots();
    EXPECT_EQ(docShape(*document), QStringLiteral("R(A)"));
    QStringList aside;
    for (const auto &info : document->detachedInfos)
        aside << info->uuid;
    // The records set aside keep their order from the list.
    EXPECT_EQ(aside.join(u','), QStringLiteral("o,o1,x,y,s"));

    MindMapController controller;
    controller.setContent(document, nullptr, true);
    controller.selectState().setSelectNode(controller.root()->children[0]);
    // Edits a node of the tree, to show that saving picks up the change while the records set
    // aside stay as loaded.
    controller.updateNodeLabel(controller.root()->children[0], QStringLiteral("A2"));
    const Json written = controller.getContent()->toJson();
    ASSERT_EQ(written["nodes"].size(), 7u);
    // The tree comes first, here r and a, followed by the five records set aside. So "o" is at 2
    // and "s" at 6.
    EXPECT_EQ(written["nodes"][1]["content"], "A2");
    EXPECT_EQ(written["nodes"][2]["uuid"], "o");
    EXPECT_EQ(written["nodes"][2]["parentId"], "missing");
    EXPECT_EQ(written["nodes"][2]["index"], 4);
    EXPECT_EQ(written["nodes"][2]["width"], 80.0);
    EXPECT_EQ(written["nodes"][6]["uuid"], "s");

    // Read again, the same records stay aside.
    auto again = MindDocument::fromJson(written);
    again->loadRoots();
    EXPECT_EQ(again->detachedInfos.size(), 5u);
}

TEST(MindDocumentTree, DuplicateUuidsAndSeveralRoots) {
    // The uuid "d" occurs twice, each time followed by one child. A child goes to the latest
    // record of that uuid before it, so K1 lands under D1 and K2 under D2.
    auto document = docOf(Json::parse(R"([
        {"uuid":"r","content":"R"},{"uuid":"d","parentId":"r","content":"D1"},
        {"uuid":"k1","parentId":"d","content":"K1"},{"uuid":"d","parentId":"r","content":"D2"},
        {"uuid":"k2","parentId":"d","content":"K2"},{"uuid":"r2","content":"Second"},
        {"uuid":"s1","parentId":"r2","content":"S1"}])"));
    document->loadRoots();
    EXPECT_EQ(docShape(*document), QStringLiteral("R(D1(K1),D2(K2)) Second(S1)"));

    MindMapController controller;
    controller.setContent(document, nullptr, true);
    EXPECT_EQ(controller.root()->info->content, QStringLiteral("R"));
    const auto written = controller.getContent();
    // The map named no primary root, so the first root found is written as the primary one.
    EXPECT_EQ(written->primaryRootId, QStringLiteral("r"));
    ASSERT_EQ(written->nodes.size(), 7u);
    // The first root's branch has five records, at 0 to 4, so the second root starts at 5.
    EXPECT_EQ(written->nodes[5]->content, QStringLiteral("Second"));
    // getContent fills the record list only. A caller that wants the tree has to run loadRoots on
    // the result.
    EXPECT_TRUE(written->roots.empty());
}

// Loads the records in a controller; the shape of its tree and the text it saves.
std::pair<QString, std::string> loadAndSave(std::shared_ptr<MindDocument> document) {
    // A new controller for each call, so nothing but the saved text carries over from one load to
    // the next.
    MindMapController controller;
    controller.setContent(std::move(document), nullptr, true);
    QStringList shapes;
    for (const MindNodePtr &root : controller.roots())
        shapes << mmShape(root);
    return {shapes.join(u' '), controller.getContent()->toJsonText()};
}

TEST(MindDocumentTree, RecordsSharingAUuidAreStableFromTheFirstSave) {
    // The first load keeps the shape the records give; each later record of a uuid gets a
    // new one, with what hangs below it, so a second load and save change nothing.
    struct Case {
        const char *name;
        const char *nodes;
        const char *shape;
    };
    // The cases differ in where the repeated uuid stands relative to its children. A child after
    // the first record but before the second belongs to the first, as C does in the opening case.
    // A child listed before both goes to the last one, as C goes to X2.
    const Case cases[] = {
        {"the later record inside the earlier one's subtree",
         R"([{"uuid":"r","content":"R"},{"uuid":"x","parentId":"r","content":"X1"},{"uuid":"a","parentId":"x","content":"A"},)"
         R"({"uuid":"c","parentId":"x","content":"C"},{"uuid":"x","parentId":"a","content":"X2"}])",
         "R(X1(A(X2),C))"},
        {"siblings",
         R"([{"uuid":"r","content":"R"},{"uuid":"d","parentId":"r","content":"D1"},{"uuid":"k1","parentId":"d","content":"K1"},)"
         R"({"uuid":"d","parentId":"r","content":"D2"},{"uuid":"k2","parentId":"d","content":"K2"}])",
         "R(D1(K1),D2(K2))"},
        {"a child listed before both",
         R"([{"uuid":"c","parentId":"x","content":"C"},{"uuid":"r","content":"R"},{"uuid":"x","parentId":"r","content":"X1"},)"
         R"({"uuid":"x","parentId":"r","content":"X2"}])",
         "R(X1,X2(C))"},
        {"two roots", R"([{"uuid":"r","content":"R1"},{"uuid":"r","content":"R2"},{"uuid":"k","parentId":"r","content":"K"}])",
         "R1 R2(K)"},
        {"a record of its own uuid below the first",
         R"([{"uuid":"r","content":"R"},{"uuid":"r","parentId":"r","content":"R2"},{"uuid":"k","parentId":"r","content":"K"}])",
         "R(R2(K))"},
        {"duplicates set aside",
         R"([{"uuid":"r","content":"R"},{"uuid":"o","parentId":"gone","content":"O1"},{"uuid":"o","parentId":"o","content":"O2"},)"
         R"({"uuid":"k","parentId":"o","content":"K"}])",
         "R"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [shape, saved] = loadAndSave(docOf(Json::parse(c.nodes)));
        EXPECT_EQ(shape, QString::fromUtf8(c.shape));
        QSet<QString> uuids;
        const auto read = MindDocument::fromJsonText(saved);
        for (const auto &info : read->nodes)
            uuids.insert(info->uuid);
        // As many distinct uuids as there were records shows two things at once: none was dropped
        // on saving, and no two still share an id.
        EXPECT_EQ(uuids.size(), qsizetype(Json::parse(c.nodes).size()));
        const auto [shapeAgain, savedAgain] = loadAndSave(MindDocument::fromJsonText(saved));
        EXPECT_EQ(shapeAgain, shape);
        // The second save must equal the first as text, so new uuids are handed out on the first
        // load only.
        EXPECT_EQ(savedAgain, saved);
    }

    // Random small maps over four uuids, with missing parents, cycles and several roots.
    std::mt19937 random(56);
    // The generator has a fixed seed, so a failing round occurs again at the same number on the
    // next run.
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        Json nodes = Json::array();
        // Between 2 and 11 records. With only four uuids to draw from, five records or more are
        // certain to contain a duplicate.
        const int count = 2 + int(random() % 10);
        for (int i = 0; i < count; ++i) {
            static const char *const ids[] = {"a", "b", "c", "d"};
            Json record = {{"uuid", ids[random() % 4]}, {"content", "N" + std::to_string(i)}};
            // Values 0 to 3 name one of the four uuids, 4 gives a parent that does not exist, and
            // 5 leaves the parent out, which makes the record a root.
            const unsigned parent = random() % 6;
            if (parent < 4)
                record["parentId"] = ids[parent];
            else if (parent == 4)
                record["parentId"] = "gone";
            nodes.push_back(record);
        }
        const auto [shape, saved] = loadAndSave(docOf(nodes));
        const auto [shapeAgain, savedAgain] = loadAndSave(MindDocument::fromJsonText(saved));
        EXPECT_EQ(shapeAgain, shape) << nodes.dump();
        // Stops at the first map that is not stable, and prints its nodes so that it can be turned
        // into a named case above.
        ASSERT_EQ(savedAgain, saved) << nodes.dump();
    }
}

TEST(MindDocumentTree, LoadingAgainMakesAFreshTreeAndCopyWithKeepsTheUuid) {
    auto document = docOf(Json::parse(R"([{"uuid":"r"},{"uuid":"a","parentId":"r"}])"));
    document->loadRoots();
    // Holding the old root keeps it alive during the second load, so the new root cannot reuse its
    // address and the pointer comparison below means something.
    const MindNodePtr first = document->roots[0];
    document->loadRoots();
    EXPECT_NE(first.get(), document->roots[0].get());
    // Only the nodes are new. Both trees point to the same records, so a change made through one
    // is seen in the other.
    EXPECT_EQ(document->roots[0]->info.get(), first->info.get());

    const auto copy = document->nodes[1]->copyWith(3);
    EXPECT_EQ(copy->uuid, QStringLiteral("a"));
    EXPECT_EQ(copy->parentId, QStringLiteral("r"));
    EXPECT_EQ(copy->index, 3);
    // The parent id is an optional second argument: left out, the copy keeps "r"; given, it
    // replaces it.
    EXPECT_EQ(document->nodes[1]->copyWith(0, QStringLiteral("z"))->parentId, QStringLiteral("z"));
}

TEST(MindDocumentTree, DocumentWithoutRootGetsAnEmptyOne) {
    MindMapController controller;
    // This document has neither records nor roots. The controller must still end up with one node,
    // which is also saved.
    controller.setContent(std::make_shared<MindDocument>(), nullptr, true);
    ASSERT_TRUE(controller.root());
    EXPECT_EQ(controller.getContent()->nodes.size(), 1u);
}

} // namespace
} // namespace zorv::mindmap::test

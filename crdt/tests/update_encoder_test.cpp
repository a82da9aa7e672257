/*
 * Pins the exact bytes the encoder writes, from single integers through run-length columns to
 * whole updates produced by document transactions. The lower-level tests write to a stream or
 * column encoder directly; the document tests attach an UpdateLog, edit shared types and compare
 * each logged update with bytes worked out by hand. Client ids are set explicitly because they are
 * part of the output. A log sees only transactions that run after it is attached, so its place
 * among the edits decides which updates a test gets.
 */
#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

std::vector<int> bytesOf(const std::vector<std::uint8_t> &bytes) { return {bytes.begin(), bytes.end()}; }
// Plain char may be signed, in which case 0x84 would widen to -124; the cast keeps it at 132.
std::vector<int> bytesOf(const QByteArray &bytes) {
    std::vector<int> out;
    for (char c : bytes)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Splits on spaces and ignores empty parts, so a literal may end in a space and be continued by
// the next one. A part that is not hexadecimal becomes 0, as toInt reports failure only through
// the pointer left null here.
std::vector<int> hexBytes(const char *hex) {
    std::vector<int> out;
    for (const auto &part : QString::fromLatin1(hex).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(part.toInt(nullptr, 16));
    return out;
}

// Records every update the document writes.
struct UpdateLog {
    std::vector<QByteArray> updates;
    explicit UpdateLog(YDoc &doc) {
        // The handler captures this object's address, so the log must stay in place for as long as
        // the document runs transactions.
        doc.onUpdateV2(this, [this](const QByteArray &update, const Origin &, Transaction &) { updates.push_back(update); });
    }
};

} // namespace

TEST(ByteArrayOutputStream, VariableLengthIntegers) {
    struct Case {
        std::function<void(ByteArrayOutputStream &)> write;
        std::vector<int> expected;
    };
    // Signed numbers keep six bits in the first byte, so 63 fits in 3F while 64 needs 80 01;
    // unsigned ones keep seven, so 127 still fits. String lengths count percent-encoded bytes,
    // which makes "a b" five long. The largest unsigned value fills 6 + 8 * 7 + 2 = 64 bits, hence
    // ten bytes after the tag.
    std::vector<Case> cases = {
        {[](auto &s) { s.writeVarInt(0, true); }, {0x40}},
        {[](auto &s) { s.writeVarInt(0); }, {0x00}},
        {[](auto &s) { s.writeVarInt(-1); }, {0x41}},
        {[](auto &s) { s.writeVarInt(64); }, {0x80, 0x01}},
        {[](auto &s) { s.writeVarInt(63); }, {0x3F}},
        {[](auto &s) { s.writeVarUint(300); }, {0xAC, 0x02}},
        {[](auto &s) { s.writeVarUint(127); }, {0x7F}},
        {[](auto &s) { s.writeVarString(QStringLiteral("é")); }, {6, '%', 'C', '3', '%', 'A', '9'}},
        {[](auto &s) { s.writeVarString(QStringLiteral("word")); }, {4, 'w', 'o', 'r', 'd'}},
        {[](auto &s) { s.writeVarString(QStringLiteral("a b")); }, {5, 'a', '%', '2', '0', 'b'}},
        {[](auto &s) { s.writeVarString(QStringLiteral("(x)!~*'._-")); }, {10, '(', 'x', ')', '!', '~', '*', '\'', '.', '_', '-'}},
        {[](auto &s) { s.writeAny(YValue(zorv::Json{{"k", true}, {"n", nullptr}})); },
         {118, 2, 1, 'k', 120, 1, 'n', 126}},
        {[](auto &s) { s.writeAny(YValue(1.5)); }, {123, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {[](auto &s) { s.writeAny(YValue(-3)); }, {125, 0x43}},
        // The whole unsigned range: sign clear, magnitude whole.
        {[](auto &s) { s.writeAny(YValue(zorv::Json(std::numeric_limits<std::uint64_t>::max()))); },
         {125, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {[](auto &s) { s.writeAny(YValue(zorv::Json::array({std::uint64_t(1) << 63}))); },
         {117, 1, 125, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}},
        {[](auto &s) { s.writeAny(YValue::list({QStringLiteral("a"), false})); }, {117, 2, 119, 1, 'a', 121}},
    };
    // Each case gets a fresh stream, so its expected bytes start at offset zero.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ByteArrayOutputStream stream;
        cases[i].write(stream);
        EXPECT_EQ(bytesOf(stream.bytes()), cases[i].expected) << "case " << i;
    }
}

TEST(ByteArrayOutputStream, RejectsBadLengthsAndUnsupportedValues) {
    ByteArrayOutputStream stream;
    // Caught by hand because the message is checked as well as the type. The length 3 exceeds the
    // two-byte buffer.
    try {
        stream.writeBuffer(QByteArray("ab"), 3);
        FAIL();
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "Invalid offset or length");
    }
    EXPECT_THROW(stream.writeBuffer(QByteArray("ab"), -1), std::out_of_range);
    // A shared type has no form as a plain value, so it is refused and not written as an empty
    // object.
    EXPECT_THROW(stream.writeAny(YValue(std::make_shared<YMap>())), UnimplementedError);
    DSEncoderV2 ds;
    // Deletion lengths are stored minus one, so zero has no encoding.
    EXPECT_THROW(ds.writeDsLen(0), std::invalid_argument);
}

TEST(ColumnEncoders, RunLengthForms) {
    // A run is the value with the sign bit set, then the count minus two: 0x40 | 5 = 0x45 and 3 -
    // 2 = 1.
    UintOptRleEncoder fives;
    for (int v : {5, 5, 5})
        fives.write(v);
    EXPECT_EQ(bytesOf(fives.toArray()), (std::vector<int>{0x45, 0x01}));

    // Zero has no sign of its own, so a run of zeros depends on negative zero, 0x40. A plain 0x00
    // would mean a single zero.
    UintOptRleEncoder zeros;
    zeros.write(0);
    zeros.write(0);
    EXPECT_EQ(bytesOf(zeros.toArray()), (std::vector<int>{0x40, 0x00}));

    // A value that occurs once has no sign bit and no count, so 1 takes one byte and the pair of
    // 2s takes two.
    UintOptRleEncoder mixed;
    for (int v : {1, 2, 2})
        mixed.write(v);
    EXPECT_EQ(bytesOf(mixed.toArray()), (std::vector<int>{0x01, 0x42, 0x00}));

    // The differences are 3, 1, 1. The single 3 becomes 2 * 3 = 6; the repeated 1 becomes 2 * 1 +
    // 1 = 3 with count 2 - 2 = 0.
    IntDiffOptRleEncoder diffs;
    for (int v : {3, 4, 5})
        diffs.write(v);
    EXPECT_EQ(bytesOf(diffs.toArray()), (std::vector<int>{6, 3, 0}));

    // A repeated negative difference: -(2 * 3 + 1) = -7.
    IntDiffOptRleEncoder down;
    // The first difference, 10, is written as 20. In 0x47 the sign bit 0x40 is joined to the
    // magnitude 7.
    for (int v : {10, 7, 4})
        down.write(v);
    EXPECT_EQ(bytesOf(down.toArray()), (std::vector<int>{20, 0x47, 0}));

    // Two 1s are written as the value and 2 - 1 = 1. The final run, 2, has no count.
    RleEncoder rle;
    for (int v : {1, 1, 2})
        rle.write(std::uint8_t(v));
    EXPECT_EQ(bytesOf(rle.toArray()), (std::vector<int>{1, 1, 2}));

    // Both strings are joined before encoding, so one prefix of 8 covers "ab" and the six bytes of
    // "é". The lengths 2 and 1 count the original characters.
    StringEncoder strings;
    strings.write(QStringLiteral("ab"));
    strings.write(QStringLiteral("é"));
    EXPECT_EQ(bytesOf(strings.toArray()), (std::vector<int>{8, 'a', 'b', '%', 'C', '3', '%', 'A', '9', 0x02, 0x01}));
}

TEST(UpdateEncoderV2, EmptyEncoder) {
    UpdateEncoderV2 encoder;
    // The leading zero is the flag and the others are empty columns. The 1 belongs to the strings
    // column, which is never quite empty: it holds the zero length of its joined text.
    EXPECT_EQ(bytesOf(encoder.toArray()), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(UpdateEncoderV2, HandDerivedUpdatesOfRealTransactions) {
    YDoc doc;
    doc.clientId = 1;
    auto text = doc.get<YText>(QStringLiteral("t"));
    // Attached before the insertions, each of which runs as its own transaction and so gives one
    // update.
    UpdateLog log(doc);
    text->insert(0, QStringLiteral("ab"));
    // The new unit gets clock 2 and follows "b", so its origin is (1, 1). Having an origin, it
    // names no parent, and the root name "t" is missing from the strings.
    text->insert(2, QStringLiteral("c"));
    // Fatal on failure, since the lines below index into the list.
    ASSERT_EQ(log.updates.size(), 2u);
    EXPECT_EQ(bytesOf(log.updates[0]), (std::vector<int>{
                                           0x00,                               // flag
                                           0x00,                               // key clocks
                                           0x01, 0x01,                         // clients: 1
                                           0x00, 0x00,                         // left and right clocks
                                           0x01, 0x04,                         // info: string content
                                           0x06, 0x03, 't', 'a', 'b', 0x01, 0x02, // strings "t", "ab"
                                           0x01, 0x01,                         // parent info: root name
                                           0x00, 0x00,                         // type refs, lengths
                                           0x01, 0x01, 0x00,                   // one client, one struct from clock 0
                                           0x00,                               // empty delete set
                                       }));
    // The second update starts inside the merged item: its origin is the unit before.
    EXPECT_EQ(bytesOf(log.updates[1]), (std::vector<int>{
                                           0x00, 0x00,
                                           0x02, 0x41, 0x00, // clients: 1 twice
                                           0x01, 0x02,       // left clock 1
                                           0x00,
                                           0x01, 0x84,             // info: origin set, string
                                           0x03, 0x01, 'c', 0x01,  // strings "c"
                                           0x00, 0x00, 0x00,
                                           0x01, 0x01, 0x02, // one client, one struct from clock 2
                                           0x00,
                                       }));
}

TEST(UpdateEncoderV2, DeleteOnlyAndEmptyTransactions) {
    YDoc doc;
    doc.clientId = 1;
    auto text = doc.get<YText>(QStringLiteral("t"));
    text->insert(0, QStringLiteral("abc"));
    // Attached after the insertion, so the log starts empty and the count of 1 below covers the
    // deletion alone.
    UpdateLog log(doc);
    // A transaction that changes nothing must not produce an update.
    doc.transact([](Transaction &) {});
    EXPECT_TRUE(log.updates.empty());
    // Removes "b", the unit at clock 1. All columns stay empty, because deletions go to the end of
    // the update: gap 1, then length 1 - 1 = 0.
    text->deleteRange(1, 1);
    ASSERT_EQ(log.updates.size(), 1u);
    EXPECT_EQ(bytesOf(log.updates[0]), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                                         0x00,                      // no client structs
                                                         0x01, 0x01, 0x01, 0x01, 0x00})); // client 1: (1, 1)
}

TEST(UpdateEncoderV2, ClientOrders) {
    YDoc doc;
    auto a = doc.get<YArray>(QStringLiteral("a"));
    auto b = doc.get<YArray>(QStringLiteral("b"));
    // Changing the id lets one document hold units of two clients. Each root array starts with one
    // unit, so the insertions below have an origin at clock 0.
    doc.clientId = 9;
    b->insert(0, {1});
    doc.clientId = 5;
    a->insert(0, {1});
    UpdateLog log(doc);
    // Client 5 inserts first, so finding 9 in front of the clients column shows that structs are
    // sorted by client and not by time of editing.
    doc.transact([&](Transaction &) {
        doc.clientId = 5;
        a->insert(1, {2});
        doc.clientId = 9;
        b->insert(1, {2});
        b->deleteRange(0, 1); // client 9 deletes first
        a->deleteRange(0, 1);
    });
    ASSERT_EQ(log.updates.size(), 1u);
    auto bytes = bytesOf(log.updates[0]);
    // Clients column, highest client first: writeClient 9 and left id (9,0), then the same for 5.
    std::vector<int> clients(bytes.begin() + 2, bytes.begin() + 7);
    // The slice skips the flag and the empty key clock column. 0x49 0x00 is 9 twice: once for the
    // writer and once for the origin's client.
    EXPECT_EQ(clients, (std::vector<int>{4, 0x49, 0x00, 0x45, 0x00}));
    // The delete set ends the update: clients in the order they first deleted.
    std::vector<int> tail(bytes.end() - 9, bytes.end());
    EXPECT_EQ(tail, (std::vector<int>{0x02, 9, 1, 0, 0, 5, 1, 0, 0}));
}

// Byte strings derived by hand from the encoder's rules, one per transaction.
TEST(UpdateEncoderV2, HandDerivedMapEntryFormatAndNestedTypeUpdates) {
    // Each expected string is one update in hexadecimal, in the order of the transactions that the
    // edit runs.
    struct Case {
        const char *name;
        std::int64_t client;
        std::function<void(YDoc &)> edit;
        std::vector<const char *> expected;
    };
    const std::vector<Case> cases = {
        {"root map entry set, then overwritten", 1,
         [](YDoc &doc) {
             // In the first update both strings have length 1, so their lengths shrink to the run
             // 41 00. Overwriting the key adds a unit at clock 1 and deletes the one at clock 0.
             auto map = doc.get<YMap>(QStringLiteral("m"));
             map->set(QStringLiteral("k"), 1);
             map->set(QStringLiteral("k"), 2);
         },
         {
             // info 28: any content with a key; strings "m" (root) and "k" (key); rest: int 1
             "00 00 01 01 00 00 01 28 05 02 6d 6b 41 00 01 01 00 01 01 01 01 00 7d 01 00",
             // info a8: origin (1,0), so neither root nor key is written; deletes (1,0)
             "00 00 02 41 00 01 00 00 01 a8 01 00 00 00 01 01 01 01 01 7d 02 01 01 01 00 00",
         }},
        {"text in the root array, then a formatted character", 3,
         [](YDoc &doc) {
             // The text joins the document before it is edited, hence two updates. In the second,
             // 43 02 is client 3 four times: the writer, the parent's id and two origins. The
             // three structs take clocks 1 to 3, as the text item itself has clock 0.
             auto text = std::make_shared<YText>();
             doc.getArray()->insert(0, {YValue(text)});
             text->insert(0, QStringLiteral("a"), AttributeMap{{QStringLiteral("b"), true}});
         },
         {
             // info 07: type content, type reference 2 (text), parent "blocks"
             "00 00 01 03 00 00 01 07 08 06 62 6c 6f 63 6b 73 06 01 01 01 02 00 01 01 00 00",
             // format "b"=true (parent named by the text's item id), "a", format "b"=null;
             // key clocks 0 and 1; rest: true, null
             "00 02 00 02 02 43 02 03 00 03 00 00 05 06 00 84 00 86 06 03 62 61 62 41 01 01 00 00 00 01 03 01 78 7e 00",
         }},
        {"block map with a preliminary entry", 1,
         [](YDoc &doc) {
             // The entry is set before the map belongs to a document, so both are written by the
             // inserting transaction: one update with two structs, the map at clock 0 and its
             // entry at clock 1.
             auto block = std::make_shared<YMap>();
             block->set(QStringLiteral("type"), QStringLiteral("text"));
             doc.getArray()->insert(0, {YValue(block)});
         },
         {
             // type reference 1 (map); the entry names its parent by the map's item id (1,0)
             "00 00 02 41 00 01 00 00 03 07 00 28 0d 0a 62 6c 6f 63 6b 73 74 79 70 65 06 04 03 01 00 00 01 01 01 01 "
             "01 02 00 77 04 74 65 78 74 00",
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        YDoc doc;
        doc.clientId = c.client;
        // Attached before the edit, so that even the transaction creating the first item is
        // logged.
        UpdateLog log(doc);
        c.edit(doc);
        // Stops the test before the loop can index past the logged updates.
        ASSERT_EQ(log.updates.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(bytesOf(log.updates[i]), hexBytes(c.expected[i])) << "update " << i;
    }
}

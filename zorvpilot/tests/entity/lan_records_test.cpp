/*
 * Pins down the LAN records in their two outside forms, JSON text and binary chunk frames. The
 * record tests build a value, write it, read it back and compare the JSON again, so a key that is
 * lost, added or renamed shows up as a difference. Bad input is sorted by error type:
 * LanRecordTypeError for a value of the wrong kind, OutsideJsonError for text the parser refuses,
 * MomentFormatError for an unreadable time. The frame tests write the expected bytes by hand and
 * check both readers against them, decodeBinaryChunkFrame for the whole frame and
 * binaryChunkFrameTarget for its head. The tests share no state and can run in any order.
 */
#include "test_printers.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/entity/file_meta_message.h"
#include "zorvpilot/entity/lan_client.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/entity/lan_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;

TEST(LanMessageRecord, TypeNamesKeepTheirPositionsAndUnknownNamesReadAsText) {
    EXPECT_EQ(lanMessageTypeName(LanMessageType::text), QStringLiteral("text"));
    // These positions are fixed points in the enum: a type inserted ahead of zorvkeepSync or
    // deviceOnline shifts them and fails here, as does a type added after binaryChunk without a
    // change to the count.
    EXPECT_EQ(int(LanMessageType::zorvkeepSync), 4);
    EXPECT_EQ(int(LanMessageType::deviceOnline), 41);
    EXPECT_EQ(int(LanMessageType::binaryChunk), kLanMessageTypeCount - 1);
    // Going from position to name and back catches two types that share a name, and a type with no
    // name of its own: either would read back at another position.
    for (int i = 0; i < kLanMessageTypeCount; ++i)
        EXPECT_EQ(int(lanMessageTypeFromName(lanMessageTypeName(LanMessageType(i)))), i);
    EXPECT_EQ(lanMessageTypeText(LanMessageType::rpcRequest), QStringLiteral("LanMessageType.rpcRequest"));
    // Names match exactly. Wrong case, a trailing blank, a non-ASCII look-alike and the empty
    // string each fall back to text instead of raising an error, so a peer with an unknown type is
    // still readable.
    for (const char *name : {"nonsense", "RPCREQUEST", "", "ping ", "pïng"})
        EXPECT_EQ(lanMessageTypeFromName(QString::fromUtf8(name)), LanMessageType::text) << name;
    int addressed = 0;
    // Counting over the whole enum makes a newly addressed type change the total, even when nobody
    // thought of adding a line for it here.
    for (int i = 0; i < kLanMessageTypeCount; ++i)
        addressed += isAddressedLanMessageType(LanMessageType(i)) ? 1 : 0;
    EXPECT_EQ(addressed, 16);
    EXPECT_TRUE(isAddressedLanMessageType(LanMessageType::deviceInfoResponse));
    EXPECT_FALSE(isAddressedLanMessageType(LanMessageType::toolCallStart));
}

TEST(LanMessageRecord, MessageWithOnlyATypeWritesTwelveKeysInOrder) {
    // The clock is read on both sides of the construction, and toJson runs only after the second
    // reading. The stamp therefore has to come from creating the message; one taken while writing
    // could fall past `after`.
    const std::int64_t before = Moment::now().millisecondsSinceEpoch();
    const LanMessage m{.type = LanMessageType::ping};
    const std::int64_t after = Moment::now().millisecondsSinceEpoch();
    const Json j = m.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The vectors are compared element by element, so the order of the keys counts as well as
    // their names. Fields that were not set must still appear.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "fromId", "fromName", "content", "fileName", "fileSize",
                                              "fileId", "fileHash", "topic", "toDeviceId", "timestamp"}));
    EXPECT_EQ(j["type"], "ping");
    ASSERT_TRUE(j["timestamp"].is_number_integer());
    EXPECT_GE(j["timestamp"].get<std::int64_t>(), before);
    EXPECT_LE(j["timestamp"].get<std::int64_t>(), after);
    int nulls = 0;
    for (const auto &v : j)
        nulls += v.is_null() ? 1 : 0;
    // Twelve keys less type and timestamp, the two that have a value here, leave ten nulls.
    EXPECT_EQ(nulls, 10);
}

TEST(LanMessageRecord, RoundTripKeepsEveryFieldAndEmojiText) {
    // Each field gets a value of its own, so two swapped fields would show. The file size of
    // 5,000,000,000 is above 4,294,967,295 and would be cut by a 32-bit integer, and the 123 at
    // the end of the timestamp is lost if milliseconds are dropped.
    const LanMessage m{.id = QStringLiteral("id-1"),
                       .type = LanMessageType::file,
                       .fromId = QStringLiteral("dev-a"),
                       .fromName = QStringLiteral("书房电脑"),
                       .content = QStringLiteral("{\"x\":\"😀\"}"),
                       .fileName = QStringLiteral("报告.pdf"),
                       .fileSize = 5'000'000'000LL,
                       .fileId = QStringLiteral("f1"),
                       .fileHash = QStringLiteral("ab"),
                       .topic = QStringLiteral("t"),
                       .toDeviceId = QStringLiteral("dev-b"),
                       .timestamp = Moment::fromMillisecondsSinceEpoch(1'700'000'000'123LL)};
    const LanMessage back = LanMessage::fromText(m.toText());
    EXPECT_EQ(back.toJson(), m.toJson());
    EXPECT_EQ(back.content, m.content);
    // The JSON holds only a count of milliseconds, without a zone; the reader turns it into a
    // local time.
    EXPECT_FALSE(back.timestamp.isUtc());
    EXPECT_EQ(m.toString(),
              QStringLiteral("LanMessage(id: id-1, type: LanMessageType.file, fromId: dev-a, toDeviceId: dev-b)"));
}

TEST(LanMessageRecord, ReadingChecksTypes) {
    // Each case: a map, and whether reading it must raise a type error.
    struct Case {
        const char *json;
        bool fails;
    };
    // Null counts the same as an absent key. Numbers must be JSON integers that fit: 1.0 is
    // refused although it is whole, 9223372036854775808 is one more than a signed 64-bit integer
    // holds, and 18446744073709551615 is the unsigned 64-bit maximum. For times the range is
    // narrower: -8640000000000000 still reads, 8640000000000001 does not. A negative file size
    // passes, because reading checks the type and not the meaning.
    const Case cases[] = {
        {R"({})", false},
        {R"({"type": null, "timestamp": null})", false},
        {R"({"timestamp": 0})", false},
        {R"({"timestamp": -8640000000000000})", false},
        {R"({"timestamp": 1.5})", true},
        {R"({"timestamp": "1700000000000"})", true},
        {R"({"timestamp": 8640000000000001})", true},
        {R"({"timestamp": 18446744073709551615})", true},
        {R"({"fileSize": 1.0})", true},
        {R"({"fileSize": 9223372036854775808})", true},
        {R"({"fileSize": -1})", false},
        {R"({"type": 3})", true},
        {R"({"fromId": 42})", true},
        {R"({"content": {"a": 1}})", true},
        {R"({"toDeviceId": true})", true},
        {R"([])", true},
        {R"("ping")", true},
    };
    for (const auto &c : cases) {
        // Parsing stays outside the EXPECT macros: each case is well-formed JSON, so the error
        // looked for can only come from fromJson.
        const Json j = parseOutsideJson(std::string_view(c.json));
        if (c.fails)
            EXPECT_THROW(LanMessage::fromJson(j), LanRecordTypeError) << c.json;
        else
            EXPECT_NO_THROW(LanMessage::fromJson(j)) << c.json;
    }
    // Zero is a real time, the epoch, and must not be taken for a timestamp that is absent.
    const LanMessage epoch = LanMessage::fromJson(Json{{"timestamp", 0}});
    EXPECT_EQ(epoch.timestamp.microsecondsSinceEpoch(), 0);
    EXPECT_FALSE(epoch.timestamp.isUtc());
    // A missing type stays empty, while an unknown name becomes text; callers can tell the two
    // apart.
    EXPECT_FALSE(LanMessage::fromJson(Json::object()).type.has_value());
    EXPECT_EQ(LanMessage::fromJson(Json{{"type", "noSuchType"}}).type, LanMessageType::text);
    // Keys outside the twelve are not kept.
    const Json extra = LanMessage::fromJson(Json{{"type", "text"}, {"secret", "x"}}).toJson();
    EXPECT_FALSE(extra.contains("secret"));
    EXPECT_THROW(LanMessage::fromText("{not json"), OutsideJsonError);
    // The 2000 brackets balance, so the nesting depth is what gets refused. The error type tells
    // where: an array that did get through the parser would raise LanRecordTypeError, as `[]` does
    // above.
    EXPECT_THROW(LanMessage::fromText(QByteArray(2000, '[') + QByteArray(2000, ']')), OutsideJsonError);
}

TEST(LanClientRecord, WritesSixKeysAndCopiesKeepIdAndConnectionTime) {
    const Moment at = Moment::utc(2026, 3, 4, 5, 6, 7, 8);
    const LanClient c{.id = QStringLiteral("conn"), .connectedAt = at};
    const Json j = c.toJson();
    // The dump is compared as one string, which fixes the key order, the nulls for unset fields
    // and the time format with three digits of milliseconds and a "Z".
    EXPECT_EQ(j.dump(), R"({"id":"conn","ip":null,"deviceId":null,"name":null,"topic":null,"connectedAt":"2026-03-04T05:06:07.008Z"})");
    // copyWith takes a set of changes; a field left out of it keeps the value of the source.
    const LanClient d = c.copyWith({.deviceId = QStringLiteral("dev"), .lastPingTime = at.addSeconds(3)});
    EXPECT_EQ(d.id, QStringLiteral("conn"));
    EXPECT_EQ(d.connectedAt, at);
    EXPECT_EQ(d.deviceId, QStringLiteral("dev"));
    EXPECT_EQ(d.lastPingTime, at.addSeconds(3));
    // The time of the last ping lives only in memory and is not part of the written form.
    EXPECT_FALSE(d.toJson().contains("lastPingTime"));
    // Copying the copy shows that a change made earlier survives a later one that does not mention
    // it.
    const LanClient e = d.copyWith({.name = QStringLiteral("书房")});
    EXPECT_EQ(e.deviceId, QStringLiteral("dev"));
    EXPECT_EQ(e.toString(), QStringLiteral("LanClient(id: conn, deviceId: dev, name: 书房, ip: null)"));
}

TEST(LanDeviceInfoRecord, ReadsIdFromDeviceIdFirstAndChecksTypes) {
    // With both keys present deviceId wins. A null deviceId counts as absent, so the next line
    // falls back to id.
    EXPECT_EQ(LanDeviceInfo::fromMap(Json{{"id", "a"}, {"deviceId", "b"}}).id, QStringLiteral("b"));
    EXPECT_EQ(LanDeviceInfo::fromMap(Json{{"id", "a"}, {"deviceId", nullptr}}).id, QStringLiteral("a"));
    const LanDeviceInfo empty = LanDeviceInfo::fromMap(Json::object());
    // A map with no id at all is accepted and gives an empty id, so a caller that needs one has to
    // check for it.
    EXPECT_EQ(empty.id, QString());
    EXPECT_FALSE(empty.isHost);
    // Any ISO-8601 text reads; written back in UTC with "Z".
    const LanDeviceInfo zoned = LanDeviceInfo::fromMap(Json{{"id", "x"}, {"connectedAt", "2026-01-02T10:00:00+08:00"}});
    // Ten o'clock at +08:00 is two o'clock in UTC; the offset is applied and not just dropped.
    EXPECT_EQ(zoned.toMap()["connectedAt"], "2026-01-02T02:00:00.000Z");
    EXPECT_THROW(LanDeviceInfo::fromMap(Json{{"connectedAt", "yesterday"}}), MomentFormatError);
    // Nothing is converted on the way in: the text "true" is no bool, 2.5 is no count and the
    // number 7 is no id.
    for (const char *bad : {R"({"isHost": "true"})", R"({"employeeCount": 2.5})", R"({"name": 1})",
                            R"({"status": []})", R"({"deviceId": 7})", R"([1])"})
        EXPECT_THROW(LanDeviceInfo::fromMap(parseOutsideJson(std::string_view(bad))), LanRecordTypeError) << bad;
}

TEST(LanDeviceInfoRecord, FromLanClientAndMapRoundTrip) {
    const LanClient anonymous{.id = QStringLiteral("conn-1"), .ip = QStringLiteral("192.168.1.5")};
    const Json map = LanDeviceInfo::fromLanClient(anonymous).toMap();
    // Without a deviceId the connection's id stands in, and the status is set to "online". Only
    // six keys are written: name and connectedAt appear as null, while unset fields such as os or
    // employeeCount are left out, unlike in LanMessage, which writes its unset fields as null.
    EXPECT_EQ(map.dump(), R"({"id":"conn-1","name":null,"ip":"192.168.1.5","connectedAt":null,"isHost":false,"status":"online"})");
    const LanClient named = anonymous.copyWith({.deviceId = QStringLiteral("space-123456789")});
    const LanDeviceInfo info = LanDeviceInfo::fromLanClient(named);
    EXPECT_EQ(info.id, QStringLiteral("space-123456789"));
    // The text form shortens the id to its first eight characters, "space-123456789" to
    // "space-12". The next check gives it a two-character id, which must come out whole.
    EXPECT_EQ(info.toString(), QStringLiteral("LanDeviceInfo(id: space-12, name: null, ip: 192.168.1.5)"));
    EXPECT_EQ(LanDeviceInfo{.id = QStringLiteral("ab")}.toString(), QStringLiteral("LanDeviceInfo(id: ab, name: null, ip: null)"));

    LanDeviceInfo full{.id = QStringLiteral("d"), .isHost = true, .type = QStringLiteral("desktop"),
                       .os = QStringLiteral("macos"), .osVersion = QStringLiteral("14"),
                       .appVersion = QStringLiteral("1.2"), .platform = QStringLiteral("desktop"),
                       .deviceId = QStringLiteral("d"), .employeeCount = 3, .status = QStringLiteral("online")};
    const LanDeviceInfo back = LanDeviceInfo::fromMap(full.toMap());
    EXPECT_EQ(back.toMap(), full.toMap());
    // The status is an argument of its own, ahead of the set of changes; what neither of them
    // names is carried over, as the last two checks show.
    const LanDeviceInfo off = full.copyWith(QStringLiteral("offline"), {.name = QStringLiteral("新名字")});
    EXPECT_EQ(off.status, QStringLiteral("offline"));
    EXPECT_EQ(off.name, QStringLiteral("新名字"));
    EXPECT_EQ(off.employeeCount, 3);
    EXPECT_EQ(off.osVersion, QStringLiteral("14"));
}

TEST(FileMetaMessageRecord, RequiredKeysAndOptionalOnes) {
    const Json full = parseOutsideJson(std::string_view(
        R"({"fileId":"f","fileName":"图.png","fileSize":3,"sha256":"","filePath":"/a/图.png","fromDeviceId":"d"})"));
    const FileMetaMessage m = FileMetaMessage::fromJson(full);
    // An empty sha256 is accepted because the key is there with a string. Required means present
    // and of the right type, not filled.
    EXPECT_EQ(m.sha256, QString());
    // The input has no role or employeeId, and the output equals it, so unset optional fields are
    // left out of the JSON although toString prints them as null.
    EXPECT_EQ(m.toJson(), full);
    EXPECT_EQ(m.toString(), QStringLiteral("FileMetaMessage(fileId: f, fileName: 图.png, fileSize: 3, fromDeviceId: d, "
                                           "role: null, employeeId: null)"));
    // Each round starts from fresh copies of the full map, so exactly one key is at fault. A
    // required key set to null must fail just like a missing one.
    for (const char *key : {"fileId", "fileName", "fileSize", "sha256", "filePath", "fromDeviceId"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(FileMetaMessage::fromJson(missing), LanRecordTypeError) << key;
        Json nulled = full;
        nulled[key] = nullptr;
        EXPECT_THROW(FileMetaMessage::fromJson(nulled), LanRecordTypeError) << key;
    }
    Json wrong = full;
    wrong["fileSize"] = "3";
    EXPECT_THROW(FileMetaMessage::fromJson(wrong), LanRecordTypeError);
    Json withRole = full;
    withRole["role"] = "assistant";
    withRole["employeeId"] = "e1";
    EXPECT_EQ(FileMetaMessage::fromJson(withRole).toJson(), withRole);
    // Optional only means that the key may be absent: once it is there, its type is checked too.
    withRole["mimeType"] = 5;
    EXPECT_THROW(FileMetaMessage::fromJson(withRole), LanRecordTypeError);
}

namespace {
// Takes ints so that values such as 0xFF and character literals can stand in one list. Bytes are
// appended one at a time, which keeps the zeros that would end a C string.
QByteArray lanRecordsBytes(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}
} // namespace

TEST(BinaryChunkFrame, TwentyOneByteFrameLayoutAndRead) {
    const QByteArray frame = encodeBinaryChunkFrame(QStringLiteral("dev01"), QStringLiteral("r7"), "xyz", true);
    // The layout is a two-byte marker, the target's length in four bytes with the highest first,
    // the target, the request id's length and text in the same way, one flag byte, then the
    // payload up to the end. Here that is 2 + 4 + 5 + 4 + 2 + 1 + 3 = 21 bytes. The payload has no
    // length field, so its size follows from the frame's.
    const QByteArray expected = lanRecordsBytes({0x01, 0x02, 0, 0, 0, 5, 'd', 'e', 'v', '0', '1', 0, 0, 0, 2, 'r', '7',
                                                 0x01, 'x', 'y', 'z'});
    EXPECT_EQ(frame.size(), 21);
    EXPECT_EQ(frame, expected);
    const auto event = decodeBinaryChunkFrame(frame);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->requestId(), QStringLiteral("r7"));
    EXPECT_EQ(event->payload(), QByteArrayView("xyz"));
    EXPECT_TRUE(event->isLast());
    EXPECT_EQ(event->toString(), QStringLiteral("BinaryChunkEvent(requestId: r7, dataLen: 3, isLast: true)"));
    EXPECT_EQ(binaryChunkFrameTarget(frame), QStringLiteral("dev01"));
    // The payload is a view on the received frame, not a copy.
    EXPECT_EQ(event->payload().data(), frame.constData() + 18);
}

TEST(BinaryChunkFrame, ClientReadOfEdgeFrames) {
    // An 11-byte frame: empty ids, no payload, last.
    const auto minimal = decodeBinaryChunkFrame(lanRecordsBytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Two marker bytes, two lengths of four bytes and the flag make 11, the shortest frame that
    // can be decoded.
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->requestId(), QString());
    EXPECT_TRUE(minimal->payload().isEmpty());
    EXPECT_TRUE(minimal->isLast());
    // Only bit 0 of the flag counts.
    EXPECT_TRUE(decodeBinaryChunkFrame(lanRecordsBytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3}))->isLast());
    // 3 is binary 11 and has bit 0 set; 2 is binary 10 and does not, so a plain test for non-zero
    // would get this one wrong.
    EXPECT_FALSE(decodeBinaryChunkFrame(lanRecordsBytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2}))->isLast());
    // Ignored: 10 bytes or fewer, or no marker.
    EXPECT_FALSE(decodeBinaryChunkFrame(lanRecordsBytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 0})).has_value());
    EXPECT_FALSE(decodeBinaryChunkFrame(QByteArray()).has_value());
    // The marker bytes count in their order: 2, 1 is another kind of message and gives no event,
    // not an error.
    EXPECT_FALSE(decodeBinaryChunkFrame(lanRecordsBytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1})).has_value());
    // Chinese and emoji ids survive.
    const QByteArray cjk = encodeBinaryChunkFrame(QStringLiteral("设备😀"), QStringLiteral("请求"), {}, false);
    EXPECT_EQ(binaryChunkFrameTarget(cjk), QStringLiteral("设备😀"));
    EXPECT_EQ(decodeBinaryChunkFrame(cjk)->requestId(), QStringLiteral("请求"));
    EXPECT_FALSE(decodeBinaryChunkFrame(cjk)->isLast());
}

TEST(BinaryChunkFrame, HostileLengthsAreRefusedWithoutReadingPastTheEnd) {
    // Each frame is longer than 10 bytes and carries the marker, but a length lies.
    const QByteArray cases[] = {
        // T = 0xFFFFFFFF: 6 + T overflows 32 bits.
        lanRecordsBytes({1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1}),
        // T = 0xFFFFFFFA: 6 + T wraps to 0 in 32 bits.
        lanRecordsBytes({1, 2, 0xFF, 0xFF, 0xFF, 0xFA, 0, 0, 0, 0, 1}),
        // T fits, R = 0xFFFFFFFF.
        lanRecordsBytes({1, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}),
        // T fits, R = 0xFFFFFFF6: 10 + T + R wraps to 0.
        lanRecordsBytes({1, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF6, 1}),
        // T one past the end of the frame.
        lanRecordsBytes({1, 2, 0, 0, 0, 2, 'a', 'b', 0, 0, 0}),
        // R leaves no room for the flag.
        lanRecordsBytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 1, 'r'}),
    };
    // These must throw, where a frame without the marker just gives no event. In the fifth case
    // the target ends at byte 8 and leaves three bytes for a length that needs four; in the last,
    // the request id takes the final byte and nothing is left for the flag.
    for (const QByteArray &frame : cases)
        EXPECT_THROW(decodeBinaryChunkFrame(frame), BinaryChunkFrameError) << frame.toHex().toStdString();

    // The hub's head check: more than 5 bytes, the marker and the whole target id.
    EXPECT_FALSE(binaryChunkFrameTarget(lanRecordsBytes({1, 2, 0, 0, 0})).has_value());
    // The head check meets the same overflowing lengths as the full read, but answers with no
    // target instead of an exception.
    EXPECT_FALSE(binaryChunkFrameTarget(lanRecordsBytes({1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})).has_value());
    EXPECT_FALSE(binaryChunkFrameTarget(lanRecordsBytes({1, 2, 0xFF, 0xFF, 0xFF, 0xFA, 'a'})).has_value());
    EXPECT_FALSE(binaryChunkFrameTarget(lanRecordsBytes({1, 2, 0, 0, 0, 3, 'a', 'b'})).has_value());
    EXPECT_FALSE(binaryChunkFrameTarget(lanRecordsBytes({0, 2, 0, 0, 0, 1, 'a'})).has_value());
    // Seven bytes suffice here, though decodeBinaryChunkFrame ignores a frame this short: the head
    // check looks no further than the target id.
    EXPECT_EQ(binaryChunkFrameTarget(lanRecordsBytes({1, 2, 0, 0, 0, 1, 'a'})), QStringLiteral("a"));
    // An empty target is seen as empty; the hub then forwards nothing.
    EXPECT_EQ(binaryChunkFrameTarget(lanRecordsBytes({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1})), QString());
}

TEST(BinaryChunkFrame, LargePayloadRoundTripsByteForByte) {
    // The array starts with undefined content; the loop below has to fill it before it is used.
    QByteArray payload(kLanDefaultChunkBytes, Qt::Uninitialized);
    // 131 is odd, so each run of 256 bytes holds every byte value once, zero and 0xFF included.
    // The first ones are 7, 138 and 13.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 131 + 7) & 0xFF);
    const QByteArray frame = encodeBinaryChunkFrame(QStringLiteral("t"), QStringLiteral("req"), payload, false);
    const auto event = decodeBinaryChunkFrame(frame);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->payload(), QByteArrayView(payload));
    EXPECT_FALSE(event->isLast());
}

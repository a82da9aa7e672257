/*
 * Checks how sync messages and backup rows are read from JSON and written back. Most tests parse a
 * text, build a ZorvkeepSyncMessage with fromJson() and compare its fields or its dumped toJson()
 * with what went in. The two readers treat bad input differently: fromJson() throws on a field of
 * the wrong type, except for the message type, while BackupDataRow::getList() logs content it
 * cannot parse and returns an empty list. LogCapture tells such a refusal from content that is
 * merely empty.
 */
#include "zorvkeep/zorvkeep_sync_message.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/outside_json.h"
#include "zorvkeep/zorvkeep_message.h"

#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::Json;

TEST(SyncMessageTest, DataKinds) {
    EXPECT_EQ(wireName(ZorvkeepDataType::note), "note");
    // Pins the number and not just the name: a change in the numbering of the kinds fails here.
    EXPECT_EQ(int(ZorvkeepDataType::tag), 20);
    EXPECT_EQ(wireName(ZorvkeepDataType::taskNodeRecord), "taskNodeRecord");
    EXPECT_EQ(toString(ZorvkeepDataType::linkSet), "ZorvkeepDataType.linkSet");
    EXPECT_EQ(dataTypeFromWireName("docNodeContent"), ZorvkeepDataType::docNodeContent);
    // Wire names are matched with their letter case, and an unknown one gives no value instead of
    // a fallback kind.
    EXPECT_FALSE(dataTypeFromWireName("Note").has_value());
    EXPECT_EQ(localTableName(ZorvkeepDataType::file), "zorv_file_info");
    // A kind can be without a local table; its table name is then empty.
    EXPECT_TRUE(localTableName(ZorvkeepDataType::project).isEmpty());
    EXPECT_EQ(toString(ZorvkeepMessageType::fullSyncResponse), "ZorvkeepMessageType.fullSyncResponse");
}

TEST(SyncMessageTest, UnknownTypesReadAsCustom) {
    // An unknown name, a number, a missing key and a null all read as custom, so a message of a
    // type this side does not know is still readable.
    for (const char *text : {R"({"type":"ping"})", R"({"type":3})", R"({})", R"({"type":null})"})
        EXPECT_EQ(ZorvkeepSyncMessage::fromJson(Json::parse(text)).type, ZorvkeepMessageType::custom) << text;
    EXPECT_EQ(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"type":"heartbeat"})")).type, ZorvkeepMessageType::heartbeat);
}

TEST(SyncMessageTest, TimestampRoundTrip) {
    const auto before = zorv::Moment::now();
    // A message without a timestamp gets the time of reading; the check allows it to lie up to one
    // second before the noted start.
    EXPECT_GE(ZorvkeepSyncMessage::fromJson(Json::object()).timestamp, before.addSeconds(-1));

    ZorvkeepSyncMessage m;
    m.timestamp = zorv::Moment::local(2025, 3, 7, 10, 20, 30, 123);
    const Json j = m.toJson();
    // Local time is written without a zone suffix.
    EXPECT_EQ(j["timestamp"], "2025-03-07T10:20:30.123");
    const auto back = ZorvkeepSyncMessage::fromJson(j);
    EXPECT_EQ(back.timestamp, m.timestamp);
    EXPECT_EQ(back.toJson().dump(), j.dump());
    // The fraction grows with the precision: 123 ms is written as ".123", 123 ms and 456 µs as
    // ".123456".
    m.timestamp = zorv::Moment::local(2025, 3, 7, 10, 20, 30, 123, 456);
    EXPECT_EQ(m.toJson()["timestamp"], "2025-03-07T10:20:30.123456");
    // A missing timestamp is filled in, but one that is present and unreadable throws.
    EXPECT_THROW(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"timestamp":"yesterday"})")), std::exception);
    EXPECT_THROW(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"timestamp":5})")), std::exception);
}

// Read from a message of its own, the rows are taken out instead of copied; the message read,
// and the error of one that cannot be read, are those of reading a copy.
TEST(SyncMessageTest, AMessageTakenReadsAsOneCopied) {
    // Besides a full message the texts cover an empty list, a null, an object in place of the
    // list, rows that are not objects, a bad field beside a good list, and an array around the
    // message. The failing ones matter because rows may already have been taken when the error
    // arises.
    for (const char *text : {
             R"({"type":"dataUpdate","dataType":"note","dataList":[{"uuid":"a","title":"笔记 🙂"},{"uuid":"b"}],"dataUuids":["a","b"],"timestamp":"2025-03-07T10:20:30.123"})",
             R"({"type":"dataUpdate","dataList":[]})", R"({"dataList":null})", R"({"dataList":{"uuid":"a"}})",
             R"({"dataList":[1,"x",null]})", R"({"dataUuids":["a",1],"dataList":[{"uuid":"a"}]})",
             R"({"dataList":[{"uuid":"a"}],"timestamp":"yesterday"})", R"([{"dataList":[{"uuid":"a"}]}])"}) {
        const Json parsed = Json::parse(text);
        // Without a timestamp a message is stamped when it is read.
        const auto shown = [](const ZorvkeepSyncMessage &m) {
            Json j = m.toJson();
            j.erase("timestamp");
            return j.dump();
        };
        // Errors are kept as text next to results, so an input that throws on one path must throw
        // with the same words on the other.
        std::string copied, taken;
        try {
            copied = shown(ZorvkeepSyncMessage::fromJson(parsed));
        } catch (const std::exception &e) {
            copied = std::string("error: ") + e.what();
        }
        try {
            // The move may empty its source, so it works on a copy and leaves the parsed value as
            // it was.
            Json own = parsed;
            taken = shown(ZorvkeepSyncMessage::fromJson(std::move(own)));
        } catch (const std::exception &e) {
            taken = std::string("error: ") + e.what();
        }
        EXPECT_EQ(taken, copied) << text;
    }
}

TEST(SyncMessageTest, ListsAndTypes) {
    // A null list counts as absent, while the empty dataList further down stays a present list of
    // no rows. Code that tests has_value() relies on the difference.
    EXPECT_FALSE(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"dataUuids":null})")).dataUuids.has_value());
    // One element that is not a string refuses the whole message; it is not skipped.
    EXPECT_THROW(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"dataUuids":["a",1]})")), std::exception);
    EXPECT_THROW(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"content":1})")), std::exception);
    EXPECT_THROW(ZorvkeepSyncMessage::fromJson(Json::parse(R"({"extra":[]})")), std::exception);
    const auto empty = ZorvkeepSyncMessage::fromJson(Json::parse(R"({"dataList":[]})"));
    ASSERT_TRUE(empty.dataList.has_value());
    EXPECT_TRUE(empty.dataList->empty());
}

TEST(SyncMessageTest, JsonFormHasAllNineKeys) {
    ZorvkeepSyncMessage custom;
    custom.type = ZorvkeepMessageType::custom;
    custom.content = "hello";
    custom.timestamp = zorv::Moment::local(2025, 1, 2, 3, 4, 5);
    // Fields that are not set are still written, as null. The comparison is on the dumped text, so
    // the order of the keys is fixed too.
    EXPECT_EQ(custom.toJson().dump(),
              R"({"type":"custom","content":"hello","dataType":null,"dataUuids":null,"dataList":null,"fromSpaceId":null,"toSpaceId":null,"timestamp":"2025-01-02T03:04:05.000","extra":null})");

    auto update = ZorvkeepSyncMessage::dataUpdate({Json::parse(R"({"uuid":"n1","title":"t","n":1.5})")}, "note", {"n1"}, "s1");
    const Json j = update.toJson();
    EXPECT_EQ(j["type"], "dataUpdate");
    EXPECT_EQ(j["dataList"][0]["n"], 1.5);
    // Goes through text once more, as a message does between devices, so number forms such as 1.5
    // are covered as well.
    const auto back = ZorvkeepSyncMessage::fromJson(Json::parse(j.dump()));
    EXPECT_EQ(back.dataType, "note");
    EXPECT_EQ(back.fromSpaceId, "s1");
    EXPECT_EQ(back.dataUuids, QStringList{"n1"});
    EXPECT_EQ(back.toJson().dump(), j.dump());
}

TEST(SyncMessageTest, BackupRowContent) {
    zorv::test::LogCapture log;
    auto rows = [](const char *content) { return BackupDataRow{"note", QString::fromUtf8(content)}.getList(); };
    EXPECT_TRUE((BackupDataRow{"note", std::nullopt}.getList().empty()));
    EXPECT_TRUE(rows("").empty());
    // A single object counts as a list of one row; a number or a string, though valid JSON, gives
    // no rows.
    EXPECT_EQ(rows("{}").size(), 1u);
    EXPECT_EQ(rows(R"([{"a":1},{"b":2}])").size(), 2u);
    EXPECT_TRUE(rows("[]").empty());
    EXPECT_TRUE(rows("5").empty());
    EXPECT_TRUE(rows("\"text\"").empty());
    // Must stand before the unparsable content below, since the capture keeps all lines. It shows
    // that valid JSON of the wrong shape is passed over without a log line.
    EXPECT_FALSE(log.contains("Error parsing content field: "));
    EXPECT_TRUE(rows("not json").empty());
    EXPECT_TRUE(log.contains("Error parsing content field: "));
    // One element that is not an object empties the whole list; the good row before it is not
    // returned.
    EXPECT_TRUE(rows(R"([{"a":1},2])").empty());

    BackupDataRow row{"project", R"({"uuid":"p"})"};
    // The content is a string that holds JSON, not nested JSON, hence the escaped quotes.
    EXPECT_EQ(row.toJson().dump(), R"({"type":"project","content":"{\"uuid\":\"p\"}"})");
    EXPECT_EQ(BackupDataRow::fromJson(row.toJson()).getList().at(0)["uuid"], "p");
}

// Rows and messages from other devices are read with nesting bounded at 512 levels: a row of
// 200,000 used to end the process while its rows were copied.
TEST(SyncMessageTest, NestingPastTheBoundIsRefused) {
    // nested(3) gives "[[[]]]".
    auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    zorv::test::LogCapture log;
    auto rows = [](const std::string &extra) {
        return BackupDataRow{"note", QString::fromStdString(R"([{"uuid":"a","extra":)" + extra + "}]")}.getList();
    };
    EXPECT_EQ(rows(nested(510)).size(), 1u); // 512 levels with the list and the row
    EXPECT_FALSE(log.contains("Error parsing content field: "));
    // 511 levels inside the row and the list make 513, one past the bound.
    EXPECT_TRUE(rows(nested(511)).empty());
    EXPECT_TRUE(rows(nested(200000)).empty());
    EXPECT_EQ(log.lines().filter("Error parsing content field: JSON nests deeper than 512 levels").size(), 2);

    // Here just the message object surrounds the value: 511 + 1 = 512 is accepted, 512 + 1 = 513
    // throws. This reader throws where getList() logs and returns nothing.
    const ZorvkeepMessage inBound = ZorvkeepMessage::fromJsonText(QString::fromStdString(R"({"uuid":"m","x":)" + nested(511) + "}"));
    EXPECT_EQ(inBound.uuid, QStringLiteral("m"));
    for (const int depth : {512, 200000})
        EXPECT_THROW(ZorvkeepMessage::fromJsonText(QString::fromStdString(R"({"uuid":"m","x":)" + nested(depth) + "}")),
                     zorv::OutsideJsonError)
            << depth;
}

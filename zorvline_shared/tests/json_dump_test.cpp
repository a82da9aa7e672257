#include "zorvline_shared/json_dump.h"

#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

#include <limits>

using zorv::Json;

TEST(JsonDump, WritesWhatTheLibraryWrites) {
    Json mixed = Json::object();
    mixed["z"] = 1;
    mixed["a"] = Json::array({-1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                              0.1, -0.0, 1e300, 2.5, true, false, nullptr});
    mixed["empty"] = Json::object();
    mixed["none"] = Json::array();
    mixed["text"] = std::string("quote\" back\\ slash/ \b\f\n\r\t \x01\x1f\x7f é 中文😀");
    mixed["中文键\"\n"] = std::string(100000, 'x') + "\"" + std::string(3, '\0');
    const Json values[] = {
        mixed, Json(nullptr), Json("plain"), Json(""), Json(42), Json(-42), Json(3.0), Json::binary({1, 2, 3}),
        Json::parse(R"({"nested":[{"a":[[]]},{"b":{"c":"d"}}]})"),
    };
    for (const Json &value : values)
        EXPECT_EQ(zorv::dumpJson(value), value.dump());
    std::string out = "prefix";
    zorv::appendJson(out, Json::array({1, "two"}));
    EXPECT_EQ(out, "prefix[1,\"two\"]");
}

TEST(JsonDump, RefusesInvalidUtf8AsTheLibraryDoes) {
    for (const std::string &bad : {std::string("\xff"), std::string("ok \xc3"), std::string("\xed\xa0\x80")}) {
        Json value = Json::object();
        value["k"] = bad;
        std::string expected;
        try {
            (void)value.dump();
        } catch (const Json::type_error &e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            (void)zorv::dumpJson(value);
            ADD_FAILURE() << "accepted invalid UTF-8";
        } catch (const Json::type_error &e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

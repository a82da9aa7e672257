#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/agent/entity/project_data.h"
#include "zorvpilot/agent/entity/remote_file_results.h"
#include "zorvpilot/agent/impl/agent_impl.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorv;
using namespace zorv::pilot;

namespace {

template <typename Record>
std::function<Json(const Json &)> roundTrip() {
    return [](const Json &map) { return Record::fromMap(map).toMap(); };
}

struct RecordCase {
    const char *label;
    std::function<Json(const Json &)> decode;
    const char *input;
    const char *written; // null: decoding fails with a type error
};

} // namespace

TEST(RemoteFileResults, MapFormsReadDefaultsAndWriteOptionalKeysOnlyWhenSet) {
    const RecordCase cases[] = {
        {"path exists of {}", roundTrip<PathExistsResult>(), R"({})", R"({"exists":false,"isDirectory":false})"},
        {"path check failure", roundTrip<PathExistsResult>(), R"({"error":"权限不足","exists":false})",
         R"({"exists":false,"isDirectory":false,"error":"权限不足"})"},
        {"path exists as text", roundTrip<PathExistsResult>(), R"({"exists":"yes"})", nullptr},
        {"file op success", roundTrip<FileOpResult>(), R"({"success":true})", R"({"success":true})"},
        {"file op failure", roundTrip<FileOpResult>(), R"({"success":false,"error":"路径不存在"})",
         R"({"success":false,"error":"路径不存在"})"},
        {"file info missing", roundTrip<FileInfoResult>(), R"({"exists":false})",
         R"({"exists":false,"isDirectory":false})"},
        {"file info in table order", roundTrip<FileInfoResult>(),
         R"({"modified":"2026-01-02T03:04:05","size":12,"isDirectory":false,"path":"/a/笔记.md","name":"笔记.md","exists":true})",
         R"({"exists":true,"name":"笔记.md","path":"/a/笔记.md","isDirectory":false,"size":12,"modified":"2026-01-02T03:04:05"})"},
        {"listing of {}", roundTrip<DirectoryListingResult>(), R"({})", R"({"items":[]})"},
        {"listing of null items", roundTrip<DirectoryListingResult>(), R"({"items":null})", R"({"items":[]})"},
        {"listing not a directory", roundTrip<DirectoryListingResult>(), R"({"items":[],"error":"目录不存在"})",
         R"({"items":[],"error":"目录不存在"})"},
        {"listing keeps the order", roundTrip<DirectoryListingResult>(),
         R"({"items":[{"name":"b","path":"/b","isDirectory":true},{"name":"A","path":"/A","isDirectory":false,"size":3}]})",
         R"({"items":[{"name":"b","path":"/b","isDirectory":true},{"name":"A","path":"/A","isDirectory":false,"size":3}]})"},
        {"listing item without isDirectory", roundTrip<DirectoryListingResult>(),
         R"({"items":[{"name":"b","path":"/b","isDirectory":true},{"name":"A","path":"/A"}]})", nullptr},
        {"listing item not a map", roundTrip<DirectoryListingResult>(), R"({"items":["a"]})", nullptr},
        {"read failure answer", roundTrip<FileReadResult>(), R"({"success":false,"error":"文件不存在: /x"})",
         R"({"contentBase64":"","fileSize":0,"offset":0,"length":0,"truncated":false,"error":"文件不存在: /x"})"},
        {"write success", roundTrip<FileWriteResult>(), R"({"success":true})",
         R"({"success":true,"bytesWritten":0})"},
        {"project of {}", roundTrip<ProjectData>(), R"({})", R"({})"},
        {"project uuid only", roundTrip<ProjectData>(), R"({"projectUuid":"p"})", R"({"projectUuid":"p"})"},
        {"tool result not an error", roundTrip<ToolResult>(), R"({"toolCallId":"c","content":"ok","isError":false})",
         R"({"toolCallId":"c","content":"ok"})"},
        {"tool result error", roundTrip<ToolResult>(), R"({"isError":true,"name":"ls","content":"x","toolCallId":"c"})",
         R"({"toolCallId":"c","content":"x","isError":true,"name":"ls"})"},
        {"tool result of {}", roundTrip<ToolResult>(), R"({})", R"({"toolCallId":"","content":""})"},
    };
    for (const RecordCase &c : cases) {
        if (c.written)
            EXPECT_EQ(c.decode(Json::parse(c.input)).dump(), c.written) << c.label;
        else
            EXPECT_THROW(c.decode(Json::parse(c.input)), std::invalid_argument) << c.label;
    }
    EXPECT_FALSE(ToolResult::fromMap(Json::parse(R"({"toolCallId":"c"})")).isError);
}

TEST(RemoteFileResults, ReadContentDecodesStrictlyAsBase64AndUtf8) {
    struct Case {
        const char *label;
        const char *base64;
        const char *text; // null: a format error
    };
    const Case cases[] = {
        {"empty (a failure answer)", "", ""},
        {"CJK and emoji", "5L2g5aW9IPCfmIA=", "你好 😀"},
        {"invalid UTF-8", "/w==", nullptr},
        {"a lone surrogate's bytes", "7aCA", nullptr},
        {"not Base64", "@@@@", nullptr},
        {"missing fill", "5L2g5aW9IPCfmIA", nullptr},
    };
    for (const Case &c : cases) {
        FileReadResult result;
        result.contentBase64 = QString::fromLatin1(c.base64);
        if (c.text)
            EXPECT_EQ(result.decodeAsString(), QString::fromUtf8(c.text)) << c.label;
        else
            EXPECT_THROW(result.decodeAsString(), RecordFormatError) << c.label;
    }
}

TEST(RemoteFileResults, TextsAndTheReadStatusMap) {
    PathExistsResult exists;
    exists.exists = true;
    EXPECT_EQ(exists.toString(), QStringLiteral("PathExistsResult(exists: true, isDirectory: false)"));
    FileOpResult failed;
    failed.error = QStringLiteral("路径不存在");
    EXPECT_EQ(failed.toString(), QStringLiteral("FileOpResult(success: false, error: 路径不存在)"));
    FileInfoResult info;
    EXPECT_EQ(info.toString(), QStringLiteral("FileInfoResult(exists: false, isDirectory: false, name: null)"));
    DirectoryListingResult listing;
    listing.items.append(DirectoryItem{QStringLiteral("a"), QStringLiteral("/a"), false, {}, {}});
    EXPECT_EQ(listing.toString(), QStringLiteral("DirectoryListingResult(items: 1, error: null)"));
    ProjectData project;
    project.projectUuid = QStringLiteral("p");
    project.workPath = QStringLiteral("/w");
    EXPECT_EQ(project.toString(), QStringLiteral("ProjectData(projectUuid: p, projectName: null, workPath: /w)"));

    MessagesReadStatusResult status;
    status.employeeId = QStringLiteral("e");
    status.deviceId = QStringLiteral("d");
    status.readStatus.insert(QStringLiteral("m2"), true);
    EXPECT_EQ(status.toMap().dump(), R"({"employeeId":"e","deviceId":"d","readStatus":{"m2":true}})");
}

TEST(RemoteFileResults, PermissionRequestNeedsIdAndTypeAndStampsAMissingTime) {
    const Moment before = Moment::now();
    const AgentPermissionRequest stamped =
        AgentPermissionRequest::fromMap(Json::parse(R"({"requestId":"perm_1_ls","type":"tool_execution"})"));
    EXPECT_GE(stamped.createTime.millisecondsSinceEpoch(), before.millisecondsSinceEpoch());
    const Json written = stamped.toMap();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"requestId", "type", "description", "functionName", "permissionPattern",
                                              "permissionType", "data", "createTime"}));
    EXPECT_TRUE(written["permissionPattern"].is_null());
    EXPECT_TRUE(written["permissionType"].is_null());
    EXPECT_TRUE(written["data"].is_null());
    EXPECT_EQ(written["description"], "");

    EXPECT_THROW(AgentPermissionRequest::fromMap(Json::parse(R"({"requestId":"perm_1"})")), std::invalid_argument);
    EXPECT_THROW(AgentPermissionRequest::fromMap(Json::parse(R"({"type":"tool_execution"})")), std::invalid_argument);
    EXPECT_THROW(AgentPermissionRequest::fromMap(
                     Json::parse(R"({"requestId":"p","type":"t","createTime":"yesterday"})")),
                 MomentFormatError);
    EXPECT_THROW(AgentPermissionRequest::fromMap(Json::parse(R"({"requestId":"p","type":"t","createTime":5})")),
                 std::invalid_argument);
    const AgentPermissionRequest full = AgentPermissionRequest::fromMap(Json::parse(
        R"({"requestId":"p","type":"tool_execution","createTime":"2026-03-04T05:06:07.000","data":{"toolName":"ls"},"suggestedPattern":"ls *","permissionArgKey":"command"})"));
    EXPECT_EQ(full.toMap()["data"].dump(), R"({"toolName":"ls"})");
    EXPECT_EQ(AgentPermissionRequest::fromMap(full.toMap()).toMap(), full.toMap());
}

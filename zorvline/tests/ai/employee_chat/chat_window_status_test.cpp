// The tail status of a conversation from the agent's state snapshot.
#include "features/ai/service/chat/chat_window_status.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::chat_status;
using pilot::AgentStatus;
using W = ChatWindowStatus;

// The rows show an order of precedence. A waiting permission wins over the streaming flag and two
// queued messages. A raised streaming flag then gives replying for processing, idle and disposed
// alike. The queue counts last: processing with three queued is still thinking, and two queued
// show as queued only when the agent is idle and not streaming.
TEST(ChatWindowStatus, FollowsTheSnapshotsStatusStreamingFlagAndQueue) {
    struct Case {
        std::optional<AgentStatus> status; // none: no snapshot
        bool streaming;
        int queued;
        W expected;
        bool sending;
    } cases[] = {
        {std::nullopt, false, 0, W::idle, false},
        {AgentStatus::waitingPermission, true, 2, W::waitingPermission, true},
        {AgentStatus::waitingPermission, false, 0, W::waitingPermission, false},
        {AgentStatus::retrying, false, 0, W::retrying, true},
        {AgentStatus::streaming, false, 0, W::replying, true},
        {AgentStatus::processing, true, 0, W::replying, true},
        {AgentStatus::processing, false, 3, W::thinking, true},
        {AgentStatus::idle, true, 0, W::replying, true},
        {AgentStatus::disposed, true, 0, W::replying, true},
        {AgentStatus::idle, false, 2, W::queued, false},
        {AgentStatus::idle, false, 0, W::idle, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.status ? int(*c.status) : -1) << " " << c.streaming << " " << c.queued);
        Snapshot s;
        // Without a status the optional stays empty, so all three functions must cope with no
        // snapshot: idle, not sending, a queue of 0.
        if (c.status) {
            pilot::AgentStateSnapshot snap;
            snap.status = *c.status;
            snap.isStreaming = c.streaming;
            for (int i = 0; i < c.queued; ++i)
                snap.queuedMessageIds << QStringLiteral("q%1").arg(i);
            snap.queueLength = 7; // the snapshot's own field is not what the views count
            s = snap;
        }
        EXPECT_EQ(chatWindowStatus(s), c.expected);
        // False as second argument leaves the answer to the snapshot alone. Waiting on a
        // permission counts as sending only while streaming, and messages queued on an idle agent
        // do not count.
        EXPECT_EQ(isSending(s, false), c.sending);
        EXPECT_EQ(queueLength(s), c.queued);
    }
    EXPECT_TRUE(isSending(std::nullopt, true)) << "the proxy's own sending state counts";
    EXPECT_EQ(chatWindowStatusName(W::waitingPermission), QStringLiteral("waitingPermission"));
}

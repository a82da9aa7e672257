// The bubble's file slot and the AI messages page's sections hold the real file cards,
// and a card is told whether its file is on this device.
#include "file_message_fixture.h"

#include "debug/ai/ai_messages_debug_page.h"
#include "features/ai/ui/chat_message_bubble/chat_message_cards.h"
#include "features/ai/ui/chat_message_bubble/file_card_slots.h"
#include "debug/ai/file_messages_debug_page.h"

namespace zorv {
using namespace file_card_test;
namespace {

// Walks the slot from message to card: the same metadata goes through isLocalFileMessage() and
// through makeFileCard(), and both must agree, since the slot gets no flag from its caller.
TEST_F(FileCardTest, TheBubblesFileSlotMakesFileCardsThatKnowWhetherTheFileIsHere) {
    // The slots are static members that installFileCardSlots() overwrites for the whole process,
    // so the earlier values are kept here and put back at the end.
    const auto savedCard = ChatMessageCardSlots::fileCard;
    const auto savedFiles = AiMessagesDebugSlots::fileCards;
    const auto savedReader = AiMessagesDebugSlots::reader;
    installFileCardSlots();
    // An empty id here would turn the "this device" row into a second "empty sender" row.
    const QString own = pilot::DeviceClient::getInstance(spaceId).deviceId();
    ASSERT_FALSE(own.isEmpty());
    struct Case {
        const char *name;
        Json metadata;
        bool local;
    };
    // A sender that is absent, empty or equal to this device's id means local; another id means
    // remote.
    const Case cases[] = {
        {"no sender", Json{{"fileName", "a.txt"}, {"fileSize", 3}}, true},
        {"empty sender", Json{{"fileName", "a.txt"}, {"fromDeviceId", ""}}, true},
        {"this device", Json{{"fileName", "a.txt"}, {"fromDeviceId", own}}, true},
        {"another device", Json{{"fileName", "报告.pdf"}, {"fromDeviceId", "书房电脑"}}, false},
    };
    QWidget host;
    for (const Case &c : cases) {
        const ChatMessage message = fileMessage(QStringLiteral("f-1"), c.metadata);
        EXPECT_EQ(isLocalFileMessage(message), c.local) << c.name;
        QWidget *card = ChatMessageCardSlots::makeFileCard(message, nullptr, &host);
        auto *fileCard = qobject_cast<FileMessageCard *>(card);
        ASSERT_TRUE(fileCard) << c.name;
        EXPECT_EQ(fileCard->isLocalFile(), c.local) << c.name;
        delete card;
    }
    // Without a sender this would count as local if it were a file message, so the false result
    // can come only from the type.
    ChatMessage text = fileMessage(QStringLiteral("t-1"), Json::object());
    text.type = ChatMessageType::text;
    EXPECT_FALSE(isLocalFileMessage(text));
    // The debug page's two sections are the file cards' own pages.
    ASSERT_TRUE(AiMessagesDebugSlots::fileCards && AiMessagesDebugSlots::reader);
    // Built without a parent, so the unique_ptr is the page's only owner.
    std::unique_ptr<QWidget> files(AiMessagesDebugSlots::fileCards(nullptr));
    EXPECT_TRUE(qobject_cast<FileMessagesDebugPage *>(files.get()));
    EXPECT_FALSE(files->findChildren<FileMessageCard *>().isEmpty());
    std::unique_ptr<QWidget> reader(AiMessagesDebugSlots::reader(nullptr));
    EXPECT_TRUE(qobject_cast<FileMessagesDebugPage *>(reader.get()));
    ChatMessageCardSlots::fileCard = savedCard;
    AiMessagesDebugSlots::fileCards = savedFiles;
    AiMessagesDebugSlots::reader = savedReader;
}

} // namespace
} // namespace zorv

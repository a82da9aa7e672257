// The token badge with its popup, and the summary cards of created specs, to-dos and
// document groups, as real widgets.
#include "message_views_fixture.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace zorv;
using zorv::test::mvText;

namespace {

// Gives one "label=value" string per row, in the order findChildren returns them, so comparing the
// lists checks row order too. The label comes from a dynamic property and the value from the text
// on screen.
QStringList tokenRowLabels(const QWidget *card) {
    QStringList labels;
    for (const QWidget *row : card->findChildren<QWidget *>(QStringLiteral("tokenDetailRow")))
        labels.append(row->property("label").toString() + u'=' +
                      row->findChild<QLabel *>(QStringLiteral("tokenDetailValue"))->text());
    return labels;
}

// Gives "icon title" per row, plus the badge text when the row has one. The title is read from the
// tooltip because the label's own text may be cut with an ellipsis.
QStringList summaryTitles(const QWidget *card) {
    QStringList titles;
    for (const QWidget *row : card->findChildren<QWidget *>(QStringLiteral("summaryRow"))) {
        const auto *icon = row->findChild<LucideIcon *>(QStringLiteral("summaryRowIcon"));
        const auto *badge = row->findChild<QLabel *>(QStringLiteral("summaryRowBadge"));
        titles.append(icon->name() + u' ' + row->findChild<QLabel *>(QStringLiteral("summaryRowTitle"))->toolTip() +
                      (badge ? u' ' + badge->text() : QString()));
    }
    return titles;
}

} // namespace

TEST(TokenUsageBadge, NumbersRowsAndThePopup) {
    // Commas separate groups of three digits, so 999 has none and 1000 is the first with one. The
    // last case does not fit in 32 bits and guards the 64-bit path.
    struct NumberCase {
        std::int64_t count;
        const char *text;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"},
                   {1000000000000, "1,000,000,000,000"}};
    for (const NumberCase &c : numbers)
        EXPECT_EQ(TokenUsageBadge::_formatNumber(c.count), mvText(c.text)) << c.count;

    // A record of zeros builds no label and asks for no space.
    TokenUsageBadge empty(pilot::TokenUsageRecord{});
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty.findChild<QLabel *>(QStringLiteral("tokenUsageTotal")), nullptr);
    // The record's order is input, output, total, reasoning. With 12 input tokens and a total of 0
    // the badge does appear, but it prints the total as given instead of adding up the parts.
    TokenUsageBadge promptOnly(pilot::TokenUsageRecord{12, 0, 0, 0});
    ASSERT_NE(promptOnly.findChild<QLabel *>(QStringLiteral("tokenUsageTotal")), nullptr);
    EXPECT_EQ(promptOnly.findChild<QLabel *>(QStringLiteral("tokenUsageTotal"))->text(), QStringLiteral("0"));

    // The card is built without a parent, so the test owns it and must free it.
    std::unique_ptr<QWidget> withoutReasoning(TokenUsageBadge::buildDetailCard({1234, 56, 1290, 0}));
    EXPECT_EQ(tokenRowLabels(withoutReasoning.get()),
              (QStringList{mvText("输入=1,234"), mvText("输出=56"), mvText("总计=1,290")}));
    // A reasoning count above zero adds its own row. The total still comes last on the card,
    // although it is the third field of the record.
    std::unique_ptr<QWidget> withReasoning(TokenUsageBadge::buildDetailCard({1, 2, 4, 1}));
    EXPECT_EQ(tokenRowLabels(withReasoning.get()),
              (QStringList{mvText("输入=1"), mvText("输出=2"), mvText("推理=1"), mvText("总计=4")}));
    EXPECT_NE(withReasoning->findChild<QWidget *>(QStringLiteral("tokenDetailDivider")), nullptr);

    // A click opens the popup 4 pixels under the badge; a click outside closes it.
    QWidget window;
    window.resize(500, 400);
    auto *column = new QVBoxLayout(&window);
    auto *badge = new TokenUsageBadge({1234567, 89, 1234656, 0});
    column->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignTop);
    // The stretch takes the spare height and keeps the badge at the top, with room below for the
    // popup.
    column->addStretch();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(badge->findChild<QLabel *>(QStringLiteral("tokenUsageTotal"))->text(), QStringLiteral("1,234,656"));
    EXPECT_EQ(badge->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(badge, Qt::LeftButton, {}, badge->rect().center());
    QWidget *popup = nullptr;
    // The popup is searched for from the window, not from the badge. The lambda also stores it, so
    // popup is set once the wait succeeds.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        popup = window.findChild<QWidget *>(QStringLiteral("tokenDetailPopup"));
        return popup && popup->isVisible();
    }));
    // Both corners are mapped into the window's coordinates, as the two widgets need not share a
    // parent.
    const QPoint badgeBottomLeft = badge->mapTo(&window, QPoint(0, badge->height()));
    const QPoint popupTopLeft = popup->mapTo(&window, QPoint(0, 0));
    EXPECT_EQ(popupTopLeft.y(), badgeBottomLeft.y() + 4);
    EXPECT_EQ(popupTopLeft.x(), badgeBottomLeft.x());
    EXPECT_GE(popup->width(), 180);
    EXPECT_EQ(tokenRowLabels(popup).back(), mvText("总计=1,234,656"));
}

TEST(SummaryCards, HeadersRowsBadgesAndTaps) {
    // The host must be declared before the cards. They are stack objects with the host as parent,
    // and reverse destruction removes them before the host would delete its children.
    QWidget host;
    const ColorScheme s = schemeOf(&host);
    QList<SpecSummaryItem> specs = {
        SpecSummaryItem::fromMap(Json::parse(R"({"id":"1","title":"草稿方案","status":"draft","priority":"high"})")),
        SpecSummaryItem::fromMap(Json::parse(R"({"id":"2","title":"进行中的规格"})")),
        SpecSummaryItem::fromMap(Json::parse(R"({"id":"3","title":"完成","status":"completed","priority":"low"})")),
    };
    // The second item gives neither field, so these are the defaults from fromMap. Its row below
    // has no badge, which shows that a medium priority is not marked.
    EXPECT_EQ(specs[1].status, QStringLiteral("pending"));
    EXPECT_EQ(specs[1].priority, QStringLiteral("medium"));
    // Shared by the spec and the to-do card, whose lambdas refer to it, so it has to outlive both.
    QStringList opened;
    SpecSummaryCard spec(specs, [&](const SpecSummaryItem &i) { opened.append(i.id); }, &host);
    EXPECT_EQ(spec.findChild<QLabel *>(QStringLiteral("summaryHeader"))->text(), mvText("创建了 3 个规格说明"));
    EXPECT_EQ(summaryTitles(&spec), (QStringList{mvText("edit 草稿方案 高"), mvText("file-text 进行中的规格"),
                                                  mvText("circle-check 完成 低")}));
    // The colour is asked for through the static rowLook, so no pixels need to be read. A pending
    // spec takes the muted text colour at half strength.
    EXPECT_EQ(SpecSummaryCard::rowLook(specs[1], &host).colour, schemeColor(s.onSurfaceVariant, 0.5));
    spec.resize(360, spec.sizeHint().height());
    spec.show();
    const QList<QWidget *> rows = spec.findChildren<QWidget *>(QStringLiteral("summaryRow"));
    // Index 2 is the third row, whose item has the id "3"; this shows that each row is bound to
    // its own item and not to its position.
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, rows[2]->rect().center());
    EXPECT_EQ(opened, QStringList{QStringLiteral("3")});
    EXPECT_EQ(rows[0]->cursor().shape(), Qt::PointingHandCursor);

    QList<TodoSummaryItem> todos = {
        TodoSummaryItem::fromMap(Json::parse(R"({"id":"a","title":"草稿待办","status":"draft"})")),
        TodoSummaryItem::fromMap(Json::parse(R"({"id":"b","title":"做着","status":"in_progress"})")),
    };
    TodoSummaryCard todo(todos, [&](const TodoSummaryItem &i) { opened.append(i.id); }, &host);
    EXPECT_EQ(todo.findChild<QLabel *>(QStringLiteral("summaryHeader"))->text(), mvText("创建了 2 个待办任务"));
    // A draft has the "circle" icon here but "edit" on the spec card: each card has its own
    // mapping from status to icon.
    EXPECT_EQ(summaryTitles(&todo), (QStringList{mvText("circle 草稿待办"), mvText("refresh-cw 做着")}));
    EXPECT_EQ(TodoSummaryCard::rowLook(todos[1], &host).colour, schemeColor(s.secondary));

    QList<GroupCreatedItem> groups = {GroupCreatedItem::fromMap(Json::parse(R"({"groupId":"g"})")),
                                      GroupCreatedItem::fromMap(Json::parse(R"({"title":"会议记录"})"))};
    GroupCreatedCard group(groups, &host);
    EXPECT_EQ(group.findChild<QLabel *>(QStringLiteral("summaryHeader"))->text(), mvText("创建了 2 个文档分组"));
    // The first group has no title and gets the fallback name.
    EXPECT_EQ(summaryTitles(&group), (QStringList{mvText("folder 未命名分组"), mvText("folder 会议记录")}));
    group.show();
    const QList<QWidget *> groupRows = group.findChildren<QWidget *>(QStringLiteral("summaryRow"));
    QTest::mouseClick(groupRows[0], Qt::LeftButton, {}, groupRows[0]->rect().center());
    EXPECT_NE(groupRows[0]->cursor().shape(), Qt::PointingHandCursor);
    // The one entry is still the tapped spec, so the click on the group row added nothing.
    EXPECT_EQ(opened.size(), 1);

    // One item; an empty list shows nothing.
    SpecSummaryCard one({specs[0]}, {}, &host);
    EXPECT_EQ(one.findChild<QLabel *>(QStringLiteral("summaryHeader"))->text(), mvText("创建了 1 个规格说明"));
    TodoSummaryCard none({}, {}, &host);
    // A maximum size of zero keeps an empty card from taking space in a layout, whatever the
    // layout offers.
    EXPECT_EQ(none.maximumSize(), QSize(0, 0));
    EXPECT_TRUE(none.findChildren<QWidget *>().isEmpty());

    // A long title stays on one line with an ellipsis.
    SpecSummaryCard longTitle({SpecSummaryItem::fromMap(Json::parse(
                                  (QStringLiteral(R"({"title":"%1"})").arg(QString(200, u'长'))).toUtf8().constData()))},
                              {}, &host);
    longTitle.resize(260, 80);
    longTitle.show();
    auto *title = longTitle.findChild<QLabel *>(QStringLiteral("summaryRowTitle"));
    // The text is cut to the width only once the label has its size, hence the wait. The character
    // is the single ellipsis, not three dots.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return title->text().endsWith(QChar(0x2026)); }));
    EXPECT_FALSE(title->wordWrap());
}

// The hosts make a summary message's card by its type: the work-item and to-do rows reach the
// action they were given, and a card made without one takes taps without effect.
TEST(SummaryCards, AMessagesTypeChoosesItsCardAndItsRowsReachTheirAction) {
    // One item serves all three types, as it carries both an id and a groupId.
    const QList<Json> items = {Json::parse(R"({"id":"s1","title":"方案","groupId":"g1"})")};
    // The card column holds the full class name from the meta-object, with its namespace. An empty
    // tapped means that no action may run for that type.
    struct Case {
        ChatMessageType type;
        const char *card;
        QString tapped;
    } cases[] = {
        {ChatMessageType::specSummary, "zorv::SpecSummaryCard", QStringLiteral("spec s1")},
        {ChatMessageType::todoSummary, "zorv::TodoSummaryCard", QStringLiteral("todo s1")},
        {ChatMessageType::groupCreated, "zorv::GroupCreatedCard", QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.card);
        QStringList opened;
        // No parent is passed, so the test owns the card. It is declared after opened, which its
        // callbacks refer to.
        std::unique_ptr<QFrame> card(summaryCardFor(
            k.type, items, [&](const SpecSummaryItem &i) { opened << QStringLiteral("spec ") + i.id; },
            [&](const TodoSummaryItem &i) { opened << QStringLiteral("todo ") + i.id; }));
        ASSERT_TRUE(card);
        EXPECT_STREQ(card->metaObject()->className(), k.card);
        EXPECT_EQ(summaryTitles(card.get()).size(), 1);
        card->resize(360, card->sizeHint().height());
        card->show();
        QWidget *row = card->findChild<QWidget *>(QStringLiteral("summaryRow"));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        EXPECT_EQ(opened, k.tapped.isEmpty() ? QStringList() : QStringList{k.tapped});

        // Made without the two actions, so a tap meets an empty callback. Nothing is compared
        // afterwards: getting past the click is the check.
        std::unique_ptr<QFrame> bare(summaryCardFor(k.type, items));
        bare->resize(360, bare->sizeHint().height());
        bare->show();
        QWidget *bareRow = bare->findChild<QWidget *>(QStringLiteral("summaryRow"));
        ASSERT_TRUE(bareRow);
        QTest::mouseClick(bareRow, Qt::LeftButton, {}, bareRow->rect().center());
    }
}

// The conversation's lazy list over the real bubbles: only rows in or near the viewport have a
// bubble, rows never overlap or leave gaps once measured, a few rows stand at the bottom, the
// list follows new rows only while scrolled to the end, and a narrow window measures again.
#include "chat_fixture.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "features/ai/desktop/chat/chat_message_list.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/desktop/chat/chat_session_view.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/desktop/chat/desktop_ai_chat_view.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"

#include <QGuiApplication>
#include <QImage>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace zorv;
using namespace zorv::test;

namespace {

class ChatMessageListTest : public ChatTest {
protected:
    void TearDown() override {
        delete screen;
        screen = nullptr;
        ChatTest::TearDown();
    }
    ChatSessionPtr conversation(int count) {
        ChatSessionPtr s = run(chat().createSession());
        s->title = QStringLiteral("长对话");
        for (int i = 0; i < count; ++i) {
            ChatMessage m = ChatMessage::user(i % 3 == 1 ? QStringLiteral("第%1条：把项目周报里的风险项整理成表格，"
                                                                          "并标出负责人和截止日期 😀\n\n- 接口联调\n- 测试环境")
                                                                .arg(i)
                                                          : QStringLiteral("第%1条 短消息").arg(i));
            if (i % 2)
                m.role = ChatMessageRole::assistant;
            if (i % 7 == 3)
                m = ChatMessage::functionResultMessage(QStringLiteral("search_notes"), QStringLiteral(R"({"count":2})"),
                                                       std::nullopt, QStringLiteral("fr-%1").arg(i), false);
            s->messages.append(m);
        }
        run(chat().saveSessionHistory(s));
        run(chat().setCurrentSession(s->id));
        return s;
    }
    ChatMessageList *open(QSize size = QSize(900, 760)) {
        screen = buildDesktopAIChatScreen();
        screen->resize(size);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen));
        auto *view = qobject_cast<DesktopAIChatView *>(screen);
        EXPECT_TRUE(waitUntil([&] { return view->sessionView() && !view->sessionView()->bubbles().isEmpty(); }));
        return view->sessionView()->messageList();
    }
    // Where a bubble shows in the list's viewport.
    static QRect shownAt(ChatMessageList *list, QWidget *bubble) {
        return QRect(bubble->mapTo(list->viewport(), QPoint()), bubble->size());
    }
    // Built bubbles stand one below the other without gap or overlap, each as high as it asks.
    static bool settled(ChatMessageList *list) {
        const QList<ChatBubbleWidget *> b = list->bubbles();
        for (qsizetype i = 0; i < b.size(); ++i) {
            const int asked = b[i]->hasHeightForWidth() ? b[i]->heightForWidth(b[i]->width()) : b[i]->sizeHint().height();
            if (asked != b[i]->height())
                return false;
            if (i && shownAt(list, b[i]).top() != shownAt(list, b[i - 1]).bottom() + 1)
                return false;
        }
        return !b.isEmpty();
    }
    QWidget *screen = nullptr;
};

TEST_F(ChatMessageListTest, OnlyRowsNearTheViewportHaveBubblesAndScrollingMakesTheOthers) {
    conversation(2000);
    ChatMessageList *list = open();
    EXPECT_EQ(list->rowCount(), 2000);
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    QScrollBar *bar = list->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "opens at the newest message";
    const QList<ChatBubbleWidget *> newest = list->bubbles();
    const QList<int> newestRows = list->builtRows();
    EXPECT_EQ(newestRows.last(), 1999);
    EXPECT_LT(newest.size(), 40);
    EXPECT_LT(list->bubblesMade(), 60);
    // The newest bubble ends just above the bottom margin.
    EXPECT_EQ(shownAt(list, newest.last()).bottom() + 1, list->viewport()->height() - ChatMessageList::kMarginBottom);

    // At the top the oldest rows are built and the newest are gone.
    bar->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return settled(list) && list->verticalScrollBar()->value() == 0; }));
    const QList<ChatBubbleWidget *> oldest = list->bubbles();
    EXPECT_LT(oldest.size(), 40);
    EXPECT_EQ(shownAt(list, oldest.first()).top(), ChatMessageList::kMarginTop);
    EXPECT_EQ(list->builtRows().first(), 0);
    for (int row : list->builtRows())
        EXPECT_FALSE(newestRows.contains(row));
    EXPECT_LT(list->bubblesMade(), 120);
}

// Bubbles of rows that left the viewport are given to new rows of their kind: each shows its
// own row's message (its text, and the Markdown state of that message), never the one it had.
TEST_F(ChatMessageListTest, KeptBubblesShowTheMessageOfTheirNewRow) {
    const ChatSessionPtr s = conversation(600);
    ChatMessageList *list = open();
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    ChatSessionController *c = static_cast<DesktopAIChatView *>(screen)->chatController()->getCurrentSessionController();
    QScrollBar *bar = list->verticalScrollBar();
    const auto showsItsRow = [&] {
        const QList<int> rows = list->builtRows();
        const QList<ChatBubbleWidget *> bubbles = list->bubbles();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ChatMessage &m = list->rowSettings(rows[i]).message;
            ChatMessageBubble *b = assistantBubbleOf(bubbles[i]);
            if (!b || b->inputs().message.id != m.id || b->inputs().message.content != m.content)
                return false;
            if (BubbleTextContent *text = b->textContent(); text && m.type == ChatMessageType::text &&
                                                            !text->shownText().isEmpty() && text->shownText() != m.content)
                return false;
        }
        return !rows.isEmpty();
    };
    EXPECT_TRUE(showsItsRow());
    // Step up through the conversation, then down again, and stream new rows at the end.
    for (int step = 1; step <= 6; ++step) {
        bar->setValue(bar->maximum() - step * 700);
        ASSERT_TRUE(waitUntil([&] { return settled(list); }));
        EXPECT_TRUE(showsItsRow()) << "step " << step;
    }
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    for (int i = 0; i < 12; ++i) {
        ChatMessage m = ChatMessage::user(QStringLiteral("追加第%1条 😀").arg(i));
        m.role = i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user;
        s->addMessage(m);
        c->updateView();
        ASSERT_TRUE(waitUntil([&] { return settled(list) && list->rowCount() == 600 + i + 1; }));
        EXPECT_TRUE(showsItsRow()) << "append " << i;
    }
    EXPECT_GT(list->bubblesReused(), 0);
    EXPECT_LT(list->bubblesMade(), 90);

    // While rows keep coming, the bubbles kept for new rows wait shown but out of sight above the
    // rows; once the rows settle they are hidden.
    QWidget *rowsWidget = list->findChild<QWidget *>(QStringLiteral("ChatMessageRows"));
    ASSERT_NE(rowsWidget, nullptr);
    const auto waiting = [&] {
        const QList<ChatBubbleWidget *> shown = list->bubbles();
        int count = 0;
        for (ChatBubbleWidget *b : rowsWidget->findChildren<ChatBubbleWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!b->isHidden() && !shown.contains(b)) {
                EXPECT_LT(b->geometry().bottom(), 0) << "out of sight";
                ++count;
            }
        return count;
    };
    ChatMessage last = ChatMessage::user(QStringLiteral("再追加一条"));
    s->addMessage(last);
    c->updateView();
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 613; }));
    EXPECT_GT(waiting(), 0);
    ASSERT_TRUE(waitUntil([&] { return waiting() == 0; }));
    EXPECT_TRUE(showsItsRow());
}

// A kept bubble given another message keeps its card, text content and editor, and looks
// exactly as a bubble made for that message does; the Markdown state it showed goes with it,
// so the old message, shown again, shows its own text in a state of its own.
TEST_F(ChatMessageListTest, AKeptBubbleGivenAnotherMessageLooksAsAFreshOne) {
    conversation(3);
    open();
    ChatSessionController *c = static_cast<DesktopAIChatView *>(screen)->chatController()->getCurrentSessionController();
    const auto settingsOf = [&](const ChatMessage &m, bool streaming) {
        ChatBubbleSettings s;
        s.message = m;
        s.controller = c;
        s.isStreaming = streaming;
        if (streaming)
            s.message.streamingContent = m.content;
        s.showAvatar = true;
        return s;
    };
    struct Host {
        QWidget window;
        ChatBubbleWidget *row = nullptr;
        explicit Host(const ChatBubbleSettings &s) {
            window.resize(720, 480);
            row = ChatViewSlots::makeBubble(s, &window);
            row->setGeometry(0, 0, 720, 10);
            window.show();
        }
        ChatMessageBubble *bubble() const { return assistantBubbleOf(row); }
        MarkdownContentViewerView *viewer() const {
            BubbleTextContent *text = bubble() ? bubble()->textContent() : nullptr;
            return text ? text->viewerView() : nullptr;
        }
        // The viewer shows the text and the row is as high as it asks.
        bool shows(const QString &text) {
            MarkdownContentViewerView *v = viewer();
            if (!v || !v->editWidget() || !v->viewerController() || v->viewerController()->content() != text)
                return false;
            const int asked = row->hasHeightForWidth() ? row->heightForWidth(720) : row->sizeHint().height();
            if (row->height() != asked)
                row->resize(720, asked);
            return row->height() == asked && v->height() == v->sizeHint().height();
        }
        QImage picture() const {
            QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            row->render(&image, QPoint(), QRegion(row->rect()), QWidget::DrawChildren);
            return image;
        }
    };
    int n = 0;
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "stored");
        ChatMessage old = ChatMessage::user(QStringLiteral("旧的回复：一行文字 😀"));
        old.role = ChatMessageRole::assistant;
        old.id = QStringLiteral("kept-old-%1").arg(++n);
        ChatMessage next = ChatMessage::user(QStringLiteral("## 新的回复\n\n**重点**如下：\n\n- 接口联调\n- 测试环境 😅"));
        next.role = ChatMessageRole::assistant;
        next.id = QStringLiteral("kept-new-%1").arg(n);
        next.createdAt = Moment::now().addDays(-8);
        Host kept(settingsOf(old, false));
        ASSERT_TRUE(waitUntil([&] { return kept.shows(old.content); }));
        const QImage before = kept.picture();
        QWidget *card = kept.bubble()->card();
        BubbleTextContent *text = kept.bubble()->textContent();
        auto *editor = kept.viewer()->editWidget();
        kept.row->setSettings(settingsOf(next, streaming));
        ASSERT_TRUE(waitUntil([&] { return kept.shows(next.content); }));
        EXPECT_EQ(kept.bubble()->card(), card);
        EXPECT_EQ(kept.bubble()->textContent(), text);
        EXPECT_EQ(kept.viewer()->editWidget(), editor);
        EXPECT_EQ(kept.bubble()->inputs().message.id, next.id);
        EXPECT_EQ(c->getMarkdownController(next.id).get(), kept.viewer()->viewerController()) << "its state went along";

        // A bubble made for the message with a state built afresh.
        ASSERT_TRUE(c->moveMarkdownController(next.id, next.id + QStringLiteral("-elsewhere")));
        Host fresh(settingsOf(next, streaming));
        int differing = -1;
        const bool same = waitUntil([&] {
            if (!fresh.shows(next.content) || !kept.shows(next.content) || fresh.row->size() != kept.row->size())
                return false;
            const QImage a = kept.picture(), b = fresh.picture();
            differing = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    differing += a.pixel(x, y) != b.pixel(x, y);
            return differing == 0;
        });
        EXPECT_TRUE(same) << differing << " pixels differ";
        EXPECT_NE(kept.picture(), before);

        // The old message shown again has a state of its own, and the kept bubble still shows the new.
        EXPECT_FALSE(c->getMarkdownController(old.id));
        Host again(settingsOf(old, false));
        ASSERT_TRUE(waitUntil([&] { return again.shows(old.content); }));
        EXPECT_NE(again.viewer()->viewerController(), kept.viewer()->viewerController());
        EXPECT_TRUE(kept.shows(next.content));
    }
}

TEST_F(ChatMessageListTest, NewRowsAreFollowedOnlyWhileTheListShowsItsEnd) {
    const ChatSessionPtr s = conversation(300);
    ChatMessageList *list = open();
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    ChatSessionController *c = static_cast<DesktopAIChatView *>(screen)->chatController()->getCurrentSessionController();
    QScrollBar *bar = list->verticalScrollBar();
    const auto add = [&](const QString &text) {
        s->addMessage(ChatMessage::user(text));
        c->updateView();
    };
    // At the end: a new row shows at the bottom.
    add(QStringLiteral("新消息一"));
    ASSERT_TRUE(waitUntil([&] { return settled(list) && bar->value() == bar->maximum(); }));
    EXPECT_EQ(shownAt(list, list->bubbles().last()).bottom() + 1, list->viewport()->height() - ChatMessageList::kMarginBottom);

    // Scrolled back: the row at the top stays where it is when rows come at the end.
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    EXPECT_FALSE(list->followsTheEnd());
    ChatBubbleWidget *top = nullptr;
    for (ChatBubbleWidget *b : list->bubbles())
        if (shownAt(list, b).bottom() >= 0) {
            top = b;
            break;
        }
    ASSERT_TRUE(top);
    const int y = shownAt(list, top).top();
    add(QStringLiteral("新消息二"));
    add(QString(400, u'长'));
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    ASSERT_TRUE(list->bubbles().contains(top));
    EXPECT_EQ(shownAt(list, top).top(), y);
    EXPECT_LT(bar->value(), bar->maximum());
    // Back at the end it follows again.
    bar->setValue(bar->maximum());
    add(QStringLiteral("新消息三"));
    ASSERT_TRUE(waitUntil([&] { return settled(list) && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(list->followsTheEnd());
}

// A row that only moved is painted from its kept picture: the list on screen shows what a
// second screen painting the same conversation afresh shows, also when a row that kept a
// picture was given another text and moved on. (Where the platform blends text with a gamma,
// the picture's time and buttons come out a little heavier: only pixels further apart than
// that count.)
TEST_F(ChatMessageListTest, MovedRowsShowWhatAFreshPaintShows) {
    const ChatSessionPtr s = conversation(40);
    ChatMessageList *list = open();
    ASSERT_TRUE(waitUntil([&] { return settled(list); }));
    ChatSessionController *c = static_cast<DesktopAIChatView *>(screen)->chatController()->getCurrentSessionController();
    const auto listPixels = [](QWidget *window, ChatMessageList *l) {
        const qreal dpr = window->devicePixelRatioF();
        const QRect area(l->viewport()->mapTo(window, QPoint()) * dpr, l->viewport()->size() * dpr);
        return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().copy(area).convertToFormat(
            QImage::Format_RGB32);
    };
    // Pixels further apart than the blends of text differ.
    const auto differing = [](const QImage &a, const QImage &b) {
        if (a.size() != b.size())
            return -1;
        int off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                    std::abs(qBlue(p) - qBlue(q)) > 64)
                    ++off;
            }
        return off;
    };
    const auto againstAFreshScreen = [&](std::function<void(ChatMessageList *)> alike = {}) {
        std::unique_ptr<QWidget> other(buildDesktopAIChatScreen());
        other->resize(screen->size());
        other->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(other.get()));
        auto *view = qobject_cast<DesktopAIChatView *>(other.get());
        EXPECT_TRUE(waitUntil([&] { return view->sessionView() && settled(view->sessionView()->messageList()); }));
        if (alike)
            alike(view->sessionView()->messageList());
        int off = -1;
        waitUntil([&] {
            off = differing(listPixels(screen, list), listPixels(other.get(), view->sessionView()->messageList()));
            return off == 0;
        });
        return off;
    };
    const auto add = [&](const QString &text, ChatMessageRole role) {
        ChatMessage m = ChatMessage::user(text);
        m.role = role;
        s->addMessage(m);
        c->updateView();
    };
    for (int i = 0; i < 4; ++i) {
        add(QStringLiteral("第%1条新消息，长一些的文字 😀").arg(i), i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user);
        ASSERT_TRUE(waitUntil([&] { return settled(list) && list->rowCount() == 41 + i; }));
    }
    EXPECT_EQ(againstAFreshScreen(), 0) << "after rows moved";
    // A shown row's text changes (an edit told by notifyChanged), then all rows move again.
    s->messages[s->messages.size() - 3].content = QStringLiteral("改过的内容，和原来的不一样");
    s->notifyChanged();
    c->updateView();
    add(QStringLiteral("最后一条"), ChatMessageRole::user);
    ASSERT_TRUE(waitUntil([&] { return settled(list) && list->rowCount() == 45; }));
    EXPECT_EQ(againstAFreshScreen(), 0) << "after a moved row changed";
    // A part of a shown row changes (its time's text, as long as before) as the rows move, with
    // nothing telling the list: the row shows it.
    const auto redden = [](ChatMessageList *l, const QString &id) {
        for (ChatBubbleWidget *b : l->bubbles())
            if (ChatMessageBubble *m = assistantBubbleOf(b); m && m->inputs().message.id == id)
                if (auto *time = m->footer()->findChild<QLabel *>(QStringLiteral("bubbleTime")))
                    time->setText(QStringLiteral("改了"));
    };
    const QString id = s->messages[s->messages.size() - 2].id;
    redden(list, id);
    add(QStringLiteral("又一条"), ChatMessageRole::assistant);
    ASSERT_TRUE(waitUntil([&] { return settled(list) && list->rowCount() == 46; }));
    EXPECT_EQ(againstAFreshScreen([&](ChatMessageList *l) { redden(l, id); }), 0) << "after a part changed as rows moved";
}

// While a reply streams over a background of one colour, rows that only move are copied: they
// get no paint event for the moves, and the viewport on screen shows what painting it afresh shows. Over a
// background of more than one colour the list never copies.
TEST_F(ChatMessageListTest, WhileAReplyStreamsOverOneColourMovedRowsAreCopiedNotPainted) {
    struct Case {
        const char *name;
        bool plain;
    };
    for (const Case &k : {Case{"one colour", true}, Case{"gradient", false}}) {
        SCOPED_TRACE(k.name);
        const ChatSessionPtr s = conversation(40);
        // The screen stands in a window that paints its own background.
        struct Backdrop : QWidget {
            bool plain = true;
            void paintEvent(QPaintEvent *) override {
                QPainter p(this);
                if (plain) {
                    p.fillRect(rect(), QColor(0xf4, 0xf1, 0xea));
                    return;
                }
                QLinearGradient g(0, 0, 0, height());
                g.setColorAt(0, QColor(0xf4, 0xf1, 0xea));
                g.setColorAt(1, QColor(0xc8, 0xd8, 0xf0));
                p.fillRect(rect(), g);
            }
        };
        auto *backdrop = new Backdrop;
        backdrop->plain = k.plain;
        auto *box = new QVBoxLayout(backdrop);
        box->setContentsMargins(0, 0, 0, 0);
        QWidget *chat = buildDesktopAIChatScreen();
        box->addWidget(chat);
        screen = backdrop;
        screen->resize(900, 760);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
        auto *view = qobject_cast<DesktopAIChatView *>(chat);
        ASSERT_TRUE(waitUntil([&] { return view->sessionView() && !view->sessionView()->bubbles().isEmpty(); }));
        ChatMessageList *list = view->sessionView()->messageList();
        ASSERT_TRUE(waitUntil([&] { return settled(list); }));
        ChatSessionController *c = view->chatController()->getCurrentSessionController();
        s->isStreaming = true;
        c->isStreaming = true;
        c->updateView();
        ASSERT_TRUE(waitUntil([&] { return list->trailing() && settled(list); }));
        if (k.plain) {
            ASSERT_TRUE(waitUntil([&] { return list->copiesOver() == QColor(0xf4, 0xf1, 0xea); }));
        }
        QTest::qWait(100); // the paintings the change of mode asked for
        // Paint events of every bubble, from now on.
        struct Counter : QObject {
            QHash<QObject *, int> paints;
            bool eventFilter(QObject *watched, QEvent *event) override {
                if (event->type() == QEvent::Paint)
                    ++paints[watched];
                return false;
            }
        } counter;
        for (ChatBubbleWidget *b : list->bubbles())
            b->installEventFilter(&counter);
        // The rows on screen now, but for the last one (it loses the streaming mark).
        QHash<ChatBubbleWidget *, QString> before;
        const QString streamed = list->rowSettings(list->rowCount() - 1).message.id;
        for (ChatBubbleWidget *b : list->bubbles())
            if (ChatMessageBubble *m = assistantBubbleOf(b);
                m && m->inputs().message.id != streamed && shownAt(list, b).intersects(list->viewport()->rect()))
                before.insert(b, m->inputs().message.id);
        ASSERT_GT(before.size(), 3);
        for (int i = 0; i < 3; ++i) {
            ChatMessage m = ChatMessage::user(QStringLiteral("第%1条新消息，长一些的文字 😀").arg(i));
            s->addMessage(m);
            c->updateView();
            ASSERT_TRUE(waitUntil([&] { return settled(list) && list->rowCount() == 41 + i; }));
            QTest::qWait(60);
        }
        int painted = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (ChatMessageBubble *m = list->bubbles().contains(it.key()) ? assistantBubbleOf(it.key()) : nullptr;
                m && m->inputs().message.id == it.value() && shownAt(list, it.key()).intersects(list->viewport()->rect()))
                painted += counter.paints.value(it.key());
        if (!k.plain) {
            EXPECT_FALSE(list->copiesOver()) << "copying would move the gradient with the rows";
        } else {
            // Painted afresh, each of them would paint at each of the three moves; a row whose
            // content became ready late (a loaded machine) paints once more.
            EXPECT_LT(painted, int(before.size())) << "rows that only moved were painted";
            // What shows equals a fresh painting of the viewport, but for the animated indicator.
            const qreal dpr = screen->devicePixelRatioF();
            const QRect area(list->viewport()->mapTo(screen, QPoint()) * dpr, list->viewport()->size() * dpr);
            const QImage shown = QGuiApplication::primaryScreen()->grabWindow(screen->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
            const QImage fresh = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), fresh.size());
            const QRect indicator(list->trailing()->mapTo(list->viewport(), QPoint()) * dpr, list->trailing()->size() * dpr);
            int off = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb p = shown.pixel(x, y), q = fresh.pixel(x, y);
                    if (!indicator.contains(x, y) && (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                                                      std::abs(qBlue(p) - qBlue(q)) > 64))
                        ++off;
                }
            EXPECT_EQ(off, 0);
        }
        // The reply ends: the list paints over its background again.
        s->isStreaming = false;
        c->isStreaming = false;
        c->updateView();
        ASSERT_TRUE(waitUntil([&] { return !list->trailing(); }));
        EXPECT_FALSE(list->copiesOver());
        delete screen;
        screen = nullptr;
    }
}

TEST_F(ChatMessageListTest, AFewRowsStandAtTheBottomAndANarrowWindowLaysThemOutAgain) {
    conversation(3);
    ChatMessageList *list = open();
    ASSERT_TRUE(waitUntil([&] { return settled(list) && list->bubbles().size() == 3; }));
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(shownAt(list, list->bubbles().last()).bottom() + 1, list->viewport()->height() - ChatMessageList::kMarginBottom);
    screen->resize(320, 320);
    ASSERT_TRUE(waitUntil([&] { return list->viewport()->width() <= 320 && settled(list); }));
    for (ChatBubbleWidget *b : list->bubbles())
        EXPECT_EQ(b->width(), list->viewport()->width());
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

TEST(ChatMessageListEstimate, TallerForLongerTextsAndNarrowerRows) {
    ChatBubbleSettings s;
    s.message = ChatMessage::user(QStringLiteral("短"));
    const int shortWide = ChatMessageList::estimateHeight(s, 900);
    s.message.content = QString(600, u'长');
    const int longWide = ChatMessageList::estimateHeight(s, 900);
    const int longNarrow = ChatMessageList::estimateHeight(s, 320);
    EXPECT_GT(longWide, shortWide);
    EXPECT_GT(longNarrow, longWide);
    s.message.content = QStringLiteral("a\nb\nc\nd");
    EXPECT_GT(ChatMessageList::estimateHeight(s, 900), shortWide);
    s.message.type = ChatMessageType::permissionRequest;
    EXPECT_GT(ChatMessageList::estimateHeight(s, 900), shortWide);
}

} // namespace

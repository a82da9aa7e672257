// The note card's actions on a note whose typing is not saved yet: the note page with its
// real rich-text editor over a real space, the card of the note list and its menu entries. The
// card shows the editor's draft, so what is copied, exported, sent or moved is that draft, and
// "删除原笔记" after a move never deletes a draft that the new page does not hold.
#include "../desktop_kit/kit_test_window.h"
#include "note_page_fixture.h"

#include "features/doc/service/doc_service.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_menu.h"
#include "features/note/desktop/detail/note_page_editors.h"
#include "features/note/ui/dialog/move_to_document_dialog.h"
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "features/note/desktop/mixin/note_action_slots.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "core/lifecycle/pending_writes.h"
#include "core/utils/current_user.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace zorv;
using namespace zorv::notepage;

namespace {

constexpr std::chrono::milliseconds kDraftWait{10000};

QString draftBlocksText(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks) {
    QStringList lines;
    for (const auto &block : blocks)
        if (block)
            lines << block->plainText();
    return lines.join(u'\n');
}

} // namespace

class NoteCardDraftTest : public NotePageTest {
protected:
    void SetUp() override {
        NotePageTest::SetUp();
        CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
        installNotePageEditors();
        installNoteActionSlots();
        RichContentControllerUi ui;
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        ui.saveFile = [this](QString fileName, QStringList) -> QCoro::Task<std::optional<QString>> {
            savedPath = out.path() + u'/' + fileName;
            co_return std::optional<QString>(savedPath);
        };
        ui.exportPdf = [this](QWidget *, RichContentPdfExport request) -> QCoro::Task<> {
            pdfTexts << draftBlocksText(request.blocks);
            co_return;
        };
        ui.exportImagePreview = [this](QWidget *, RichContentImageExport request) -> QCoro::Task<std::optional<QByteArray>> {
            imageTexts << draftBlocksText(request.blocks);
            co_return std::nullopt;
        };
        setRichContentControllerUi(ui);
        setNoteProviderNotice([this](const QString &text) { toasts << text; });
    }
    void TearDown() override {
        if (auto *confirm = kit_test::shownInPopups<DesktopConfirmDialog>(*hostWindow()))
            closeDesktopDialog(confirm);
        if (auto *dialog = kit_test::shownInPopups<MoveToDocumentDialog>(*hostWindow()))
            closeDesktopDialog(dialog);
        settle();
        setNoteProviderNotice({});
        setRichContentControllerUi({});
        CurrentUser::setProvider({});
        NotePageTest::TearDown();
    }
    QWidget *hostWindow() { return host ? host : &spare; }

    // A new rich-text note as the list's create menu stores it, open on the page with the caret
    // in its text.
    QString openNewNote() {
        ZorvNote n;
        n.noteType = QStringLiteral("richtext");
        n.noteContent = QStringLiteral("[]");
        const auto created = test::run(notes().createNote(n));
        EXPECT_TRUE(created.has_value());
        if (!created)
            return {};
        show(QStringLiteral("/note/detail/") + created->uuid);
        QApplication::setActiveWindow(host);
        EXPECT_TRUE(waitForStage(QStringLiteral("editor")));
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return richText() && richText()->richTextController();
        }, kDraftWait));
        return created->uuid;
    }
    ZorvRichContentView *view() const { return page() ? qobject_cast<ZorvRichContentView *>(page()->editorView()) : nullptr; }
    ZorvRichContentController *richText() const {
        return view() ? qobject_cast<ZorvRichContentController *>(view()->controller()) : nullptr;
    }
    // Types a line into the editor's text, as keys, and waits for the editor's cache to hold it
    // (the card shows it from there) while the stored note does not.
    void typeDraft(const QString &uuid, const QString &line) {
        ASSERT_TRUE(view() && view()->editor());
        QWidget *editor = view()->editor();
        editor->setFocus();
        settle();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        kit_test::typeText(editor, line);
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            const std::optional<ProviderCacheEntry> cached = readProviderCache(ZorvNoteProvider::cacheKey(uuid));
            return cached && ZorvNote::fromJson(cached->record).textContent.value_or(QString()).contains(line);
        }, kDraftWait)) << "the draft never reached the cache";
        const std::optional<ZorvNote> row = stored(uuid);
        ASSERT_TRUE(row.has_value());
        ASSERT_FALSE(row->textContent.value_or(QString()).contains(line)) << "the draft was saved already";
    }
    std::optional<ZorvNote> stored(const QString &uuid) { return test::run(notes().queryNoteByUuid(uuid)); }

    // The note list's card of the note, once it shows the line.
    NoteCard *cardShowing(const QString &uuid, const QString &line) {
        NoteCard *found = nullptr;
        test::waitUntil([&] {
            settle();
            for (NoteCard *card : host->findChildren<NoteCard *>()) {
                NoteCardController *c = card->cardController();
                if (c && c->note && c->note->uuid == uuid && c->note->textContent.value_or(QString()).contains(line))
                    found = card;
            }
            return found != nullptr;
        }, kDraftWait);
        return found;
    }
    // Runs the card menu's entry of that label (a submenu's entry after its menu's label).
    bool runEntry(NoteCard *card, const QStringList &path) {
        QList<NoteCardMenuEntry> entries = noteCardMenuEntries(card->cardController());
        for (qsizetype depth = 0; depth < path.size(); ++depth) {
            auto it = std::find_if(entries.begin(), entries.end(), [&](const NoteCardMenuEntry &e) { return e.label == path[depth]; });
            if (it == entries.end())
                return false;
            if (depth + 1 == path.size()) {
                if (!it->action)
                    return false;
                it->action(card);
                return true;
            }
            entries = it->children;
        }
        return false;
    }
    // A key to whatever has the keyboard, as the user's would go.
    static void key(Qt::Key k) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the keyboard";
        QTest::keyClick(to, k);
    }
    // Tab until the button has the keyboard, then Enter.
    static void pressByKeys(QWidget *button) {
        for (int i = 0; i < 8 && QApplication::focusWidget() != button; ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button);
        key(Qt::Key_Return);
    }

    QTemporaryDir out;
    QString savedPath;
    QWidget spare;
    QStringList toasts;
    QStringList pdfTexts;
    QStringList imageTexts;
};

// Each copy, export and send entry of the card's menu, run while the editor holds a line it has
// not saved, gives that line: the card shows it, so the copy, the file, the PDF, the image and
// the message hold it too.
TEST_F(NoteCardDraftTest, EveryCardActionGivesTheDraftTheCardAndTheEditorShow) {
    const QString uuid = openNewNote();
    ASSERT_FALSE(uuid.isEmpty());
    struct Case {
        QStringList entry;
        std::function<QString()> result; // what the action gave, once it did
    };
    const auto clipboard = [] { return QGuiApplication::clipboard()->text(); };
    const std::vector<Case> cases{
        {{QStringLiteral("复制"), QStringLiteral("复制纯文本")}, clipboard},
        {{QStringLiteral("复制"), QStringLiteral("复制富文本")}, clipboard},
        {{QStringLiteral("复制"), QStringLiteral("复制 Markdown")}, clipboard},
        {{QStringLiteral("导出"), QStringLiteral("导出为 Markdown")},
         [&] {
             QFile file(savedPath);
             return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
         }},
        {{QStringLiteral("导出"), QStringLiteral("导出为 PDF")}, [&] { return pdfTexts.value(pdfTexts.size() - 1); }},
        {{QStringLiteral("导出"), QStringLiteral("导出为图片")}, [&] { return imageTexts.value(imageTexts.size() - 1); }},
        {{QStringLiteral("发送到AI员工")},
         [&] {
             auto *dialog = kit_test::shownInPopups<SendToEmployeeDialog>(*host);
             return dialog ? dialog->sendController()->noteText : QString();
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.join(u'/').toStdString());
        const QString line = QStringLiteral("草稿 %1 行 draft line %1 😀").arg(++n);
        ASSERT_NO_FATAL_FAILURE(typeDraft(uuid, line));
        NoteCard *card = cardShowing(uuid, line);
        ASSERT_NE(card, nullptr) << "the card never showed the draft";
        ASSERT_TRUE(runEntry(card, c.entry));
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return c.result().contains(line);
        }, kDraftWait)) << c.result().toStdString();
        // The draft was saved as the save button saves it: the editor holds nothing unsaved.
        const std::optional<ZorvNote> row = stored(uuid);
        ASSERT_TRUE(row.has_value());
        EXPECT_TRUE(row->textContent.value_or(QString()).contains(line));
        EXPECT_FALSE(richText()->noteProvider()->isCache);
        if (auto *dialog = kit_test::shownInPopups<SendToEmployeeDialog>(*host))
            closeDesktopDialog(dialog);
        settle();
    }
    EXPECT_FALSE(toasts.contains(QStringLiteral("当前笔记内容格式暂不支持复制"))) << toasts.join(u'|').toStdString();
}

// The move from the card's menu while the editor holds text it has not saved, the dialogs used
// by keys: the new page holds the text, and "删除原笔记" deletes the note, which leaving the
// editor then leaves deleted (it neither comes back nor loses the text, which is on the page).
// Typing that reaches the editor while the question shows is a draft the page lacks: the
// original is kept with it.
TEST_F(NoteCardDraftTest, AMovedDraftIsOnThePageAndANewerDraftKeepsTheOriginal) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    ZorvDocRepository repo;
    repo.title = QStringLiteral("仓库");
    test::run(docs.createDocRepository(repo));
    ZorvDocGroup group;
    group.title = QStringLiteral("分组");
    group.docRepoId = repo.uuid;
    test::run(docs.createDocGroup(group));

    struct Case {
        const char *name;
        bool typeWhileAsked;
    };
    for (const Case c : {Case{"moved draft deleted", false}, Case{"newer draft kept", true}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const QString uuid = openNewNote();
        ASSERT_FALSE(uuid.isEmpty());
        const QString line = QStringLiteral("要移动的草稿 %1 moved draft").arg(QString::fromLatin1(c.name));
        ASSERT_NO_FATAL_FAILURE(typeDraft(uuid, line));
        NoteCard *card = cardShowing(uuid, line);
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(runEntry(card, {QStringLiteral("移动到文档")}));

        // The repository, then its group, by Enter; Tab to "确定" and Enter.
        MoveToDocumentDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            dialog = kit_test::shownInPopups<MoveToDocumentDialog>(*host);
            return dialog && dialog->stepIndicator()->step() == 1 && QApplication::focusWidget() &&
                   dialog->isAncestorOf(QApplication::focusWidget());
        }, kDraftWait));
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return dialog->stepIndicator()->step() == 2 && QApplication::focusWidget() &&
                   dialog->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != dialog->confirmButton();
        }, kDraftWait));
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return dialog->confirmButton()->isEnabled();
        }, kDraftWait));
        ASSERT_NO_FATAL_FAILURE(pressByKeys(dialog->confirmButton()));

        DesktopConfirmDialog *confirm = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            confirm = kit_test::shownInPopups<DesktopConfirmDialog>(*host);
            return confirm != nullptr;
        }, kDraftWait)) << toasts.join(u'|').toStdString();
        const QString newer = QStringLiteral("提问时写的 newer");
        if (c.typeWhileAsked) {
            // Another way into the editor than the window's keys, which the question holds.
            ASSERT_TRUE(richText() && richText()->richTextController());
            richText()->richTextController()->insertText(newer);
        }
        // The question holds the keyboard; Tab reaches "删除原笔记" (Enter alone presses no
        // deleting button), Enter presses it.
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            QWidget *focus = QApplication::focusWidget();
            ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(confirm);
            return focus && popup && (focus == popup || popup->isAncestorOf(focus));
        }, kDraftWait));
        for (int tabs = 0; tabs < 8 && QApplication::focusWidget() != confirm->confirmButton(); ++tabs)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), confirm->confirmButton());
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return toasts.contains(QStringLiteral("原笔记已删除")) ||
                   toasts.contains(QStringLiteral("原笔记在移动后有新的修改，已保留"));
        }, kDraftWait)) << toasts.join(u'|').toStdString();

        // The page holds the text as it was moved.
        QString pageText;
        for (const ZorvDocNode &node : test::run(docs.queryDocNodeList(group.uuid))) {
            const std::optional<ZorvDocNodeContent> content = test::run(docs.queryNodeContent(node.uuid));
            if (content && content->textContent.value_or(QString()).contains(line))
                pageText = content->textContent.value_or(QString());
        }
        EXPECT_TRUE(pageText.contains(line)) << "the page lacks the moved draft";

        // Leaving the note (its tab's editor goes and runs its save) changes nothing more.
        router->go(QStringLiteral("/note"));
        settle();
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return PendingWrites::instance().running() == 0;
        }, kDraftWait));
        const std::optional<ZorvNote> row = stored(uuid);
        if (c.typeWhileAsked) {
            EXPECT_EQ(toasts, (QStringList{QStringLiteral("移动成功"), QStringLiteral("原笔记在移动后有新的修改，已保留")}));
            ASSERT_TRUE(row.has_value()) << "the original with the newer draft was deleted";
            EXPECT_TRUE(row->textContent.value_or(QString()).contains(newer));
            EXPECT_TRUE(row->textContent.value_or(QString()).contains(line));
        } else {
            EXPECT_EQ(toasts, (QStringList{QStringLiteral("移动成功"), QStringLiteral("原笔记已删除")}));
            EXPECT_FALSE(row.has_value()) << "the deleted note came back";
            EXPECT_FALSE(readProviderCache(ZorvNoteProvider::cacheKey(uuid)).has_value());
        }
    }
}

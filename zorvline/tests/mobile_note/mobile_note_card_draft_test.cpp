// The phone note card's copy, export and send rows on a note whose editor left a draft it has not
// saved (in the note's cache, which the card shows): the rows act on that draft, saved first as
// the save button saves it, over a real space, with the card's real sheets.
#include "../editor/note_editor_fixtures.h"
#include "mobile_note_fixture.h"

#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_richtext/block_node.h"
#include "core/utils/current_user.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::mobilenotetest;

namespace {

QString mobileDraftBlocksText(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks) {
    QStringList lines;
    for (const auto &block : blocks)
        if (block)
            lines << block->plainText();
    return lines.join(u'\n');
}

class MobileNoteCardDraftTest : public MobileNoteSpaceTest {
protected:
    void SetUp() override {
        MobileNoteSpaceTest::SetUp();
        CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
        RichContentControllerUi ui;
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        // Answers with a path in the temporary folder instead of asking the user, and keeps it in
        // savedPath so that the Markdown case can read the file written there.
        ui.saveFile = [this](QString fileName, QStringList) -> QCoro::Task<std::optional<QString>> {
            savedPath = out.path() + u'/' + fileName;
            co_return std::optional<QString>(savedPath);
        };
        ui.exportPdf = [this](QWidget *, RichContentPdfExport request) -> QCoro::Task<> {
            pdfTexts << mobileDraftBlocksText(request.blocks);
            co_return;
        };
        // Returning nullopt hands back no picture bytes. The text is recorded before that, and it
        // is what the case checks.
        ui.exportImagePreview = [this](QWidget *, RichContentImageExport request) -> QCoro::Task<std::optional<QByteArray>> {
            imageTexts << mobileDraftBlocksText(request.blocks);
            co_return std::nullopt;
        };
        // The handlers capture this fixture, so TearDown has to put an empty set in their place
        // before the fixture is destroyed.
        setRichContentControllerUi(ui);
    }
    void TearDown() override {
        // A case that stopped at a failed ASSERT can leave the send dialog open, so it is closed
        // here before the base class tears down. The window may be null if it was never opened.
        if (window)
            if (auto *dialog = kit_test::shownInPopups<SendToEmployeeDialog>(window->window))
                closeDesktopDialog(dialog);
        setRichContentControllerUi({});
        CurrentUser::setProvider({});
        MobileNoteSpaceTest::TearDown();
    }
    // What an editor's autosave leaves: the note with a new line, in its cache, not stored.
    void leaveDraft(const ZorvNote &note, const QString &line) {
        const std::optional<ZorvNote> row = test::run(notes().queryNoteByUuid(note.uuid));
        ASSERT_TRUE(row.has_value());
        auto provider = std::make_shared<ZorvNoteProvider>(*row, std::nullopt, spaceId);
        test::run(provider->fetchContent());
        ASSERT_TRUE(provider->content.has_value());
        const QString before = provider->content->textContent.value_or(QString());
        // The new line goes after the text the provider loaded, so drafts build up over the cases:
        // once the first is saved, the second starts from "已保存的第一行\n手机草稿 1 …" and adds its own
        // line.
        const QString text = before.isEmpty() ? line : before + u'\n' + line;
        // The paragraphs and the plain text come from the same string, so both forms of the draft
        // agree whichever one a reader uses.
        provider->setNoteContent(test::noteeditor::paragraphsJson(text.split(u'\n')));
        provider->content->textContent = text;
        test::run(provider->saveCache());
        ASSERT_TRUE(provider->isCache);
    }
    // Taps the row of that label once a sheet shows it (a nested sheet follows its parent at once).
    void tapRow(const QString &label) {
        // Both variables are refreshed on each poll, so the index belongs to the sheet that is
        // clicked. While the parent sheet is still up, a nested label such as "复制纯文本" is not among
        // its rows: indexOf compares whole labels, gives -1 for it, and the wait goes on.
        MobileActionSheetCard *sheet = nullptr;
        qsizetype at = -1;
        ASSERT_TRUE(test::waitUntil([&] {
            window->settle();
            sheet = openSheet();
            at = sheet ? rowLabels(sheet).indexOf(label) : -1;
            return at >= 0;
        })) << (sheet ? rowLabels(sheet).join(u',').toStdString() : std::string("no sheet"));
        window->click(sheet->rows()[at]);
        window->settle();
    }
    MobileNoteCard *cardShowing(MobileNotePage *page, const QString &uuid, const QString &line) {
        // Stays null when the wait runs out, which the caller must check. The cards are read again
        // on each poll because the page may rebuild them when the draft arrives.
        MobileNoteCard *found = nullptr;
        test::waitUntil([&] {
            window->settle();
            for (MobileNoteCard *card : page->cards()) {
                MobileNoteCardController *c = card->cardController();
                if (c && c->note.uuid == uuid && c->note.textContent.value_or(QString()).contains(line))
                    found = card;
            }
            return found != nullptr;
        });
        return found;
    }

    QTemporaryDir out;
    QString savedPath;
    QStringList toasts;
    QStringList pdfTexts;
    QStringList imageTexts;
};

} // namespace

// Each copy, export and send row of the card's sheets, run while the card shows a draft no
// editor saved, gives that draft; and the draft is stored, as the save button stores it.
TEST_F(MobileNoteCardDraftTest, EveryCopyExportAndSendRowGivesTheDraftTheCardShows) {
    const ZorvNote note = addNote(QStringLiteral("草稿笔记"), Moment::local(2024, 5, 1), {}, QStringLiteral("richtext"),
                                  test::noteeditor::paragraphsJson({QStringLiteral("已保存的第一行")}),
                                  QStringLiteral("已保存的第一行"));
    MobileNotePage *page = openTab();
    struct Case {
        // Labels in the order they are tapped: the row of the card's own sheet first, then the row
        // of the nested sheet if there is one.
        QStringList rows;
        std::function<QString()> result; // what the action gave, once it did
    };
    const auto clipboard = [] { return QGuiApplication::clipboard()->text(); };
    const std::vector<Case> cases{
        {{QStringLiteral("复制"), QStringLiteral("复制纯文本")}, clipboard},
        {{QStringLiteral("复制"), QStringLiteral("复制富文本")}, clipboard},
        {{QStringLiteral("复制"), QStringLiteral("复制 Markdown")}, clipboard},
        {{QStringLiteral("导出"), QStringLiteral("导出 Markdown")},
         [&] {
             // Until the export has written the file, open fails and the result is empty, so the
             // caller's wait simply polls again.
             QFile file(savedPath);
             return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
         }},
        {{QStringLiteral("导出"), QStringLiteral("导出 PDF")}, [&] { return pdfTexts.value(pdfTexts.size() - 1); }},
        {{QStringLiteral("导出"), QStringLiteral("导出图片")}, [&] { return imageTexts.value(imageTexts.size() - 1); }},
        {{QStringLiteral("发送到AI员工")},
         [&] {
             auto *dialog = kit_test::shownInPopups<SendToEmployeeDialog>(window->window);
             return dialog ? dialog->sendController()->noteText : QString();
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows.join(u'/').toStdString());
        // Both %1 places take the number, so the first case's line is "手机草稿 1 phone draft 1 😀". A
        // new line per case means that a clipboard, file or request left by an earlier case cannot
        // pass for this one. The emoji takes the text through a character outside the 16-bit
        // range.
        const QString line = QStringLiteral("手机草稿 %1 phone draft %1 😀").arg(++n);
        ASSERT_NO_FATAL_FAILURE(leaveDraft(note, line));
        MobileNoteCard *card = cardShowing(page, note.uuid, line);
        ASSERT_NE(card, nullptr) << "the card never showed the draft";
        // Not awaited, because the taps below are what answer the sheets it opens.
        fireAndForget(card->showActionSheet());
        for (const QString &row : c.rows)
            ASSERT_NO_FATAL_FAILURE(tapRow(row));
        EXPECT_TRUE(test::waitUntil([&] {
            window->settle();
            return c.result().contains(line);
        })) << c.result().toStdString();
        // Read from the store, not from the card or the cache, which held the line before any row
        // was tapped.
        const std::optional<ZorvNote> row = test::run(notes().queryNoteByUuid(note.uuid));
        ASSERT_TRUE(row.has_value());
        EXPECT_TRUE(row->textContent.value_or(QString()).contains(line)) << "the draft was not saved first";
        if (auto *dialog = kit_test::shownInPopups<SendToEmployeeDialog>(window->window))
            closeDesktopDialog(dialog);
        window->settle();
    }
    // Checked once after the loop, as toasts gathers the messages of all the cases: none may have
    // said that the note's format cannot be copied.
    EXPECT_FALSE(toasts.contains(QStringLiteral("当前笔记内容格式暂不支持复制"))) << toasts.join(u'|').toStdString();
}

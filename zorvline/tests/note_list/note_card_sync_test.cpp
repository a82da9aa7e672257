// Two spaces of one process stand for two copies of the program syncing over the WebDAV test
// server. Copy D shows its note list in a real window; what copy C writes (the Markdown rewrite
// of the MCP tool update_note, a pasted picture) reaches D's cards: their text, title, tags and
// thumbnail follow the synced note.
#include "../desktop_kit/kit_test_window.h"
#include "../sync/sync_fixture.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_markdown_update.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_util.h"
#include "testsupport/sync_servers.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/image_card.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QBuffer>
#include <QImage>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

class NoteCardSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        dav = std::make_unique<zorv::test::ApacheDavServer>();
        ASSERT_TRUE(dav->start()) << dav->error().toStdString();
        const QString config = jsonText(Json{{"url", dav->url()},
                                             {"username", zorv::test::ApacheDavServer::kUser},
                                             {"password", zorv::test::ApacheDavServer::kPassword}});
        c = addSpace(QStringLiteral("webdav"), config);
        d = addSpace(QStringLiteral("webdav"), config);
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, d);
        // Both copies listen, and have announced themselves, before anything changes.
        for (const QString &space : {c, d}) {
            ASSERT_TRUE(test::run(ZorvkeepServiceImpl::getInstance(space).initializeClient()));
            ASSERT_TRUE(waitForDeviceRecord(space));
        }
    }
    void TearDown() override {
        delete view;
        delete sidebar;
        test::pump(50ms);
        for (const QString &space : {c, d}) {
            test::run(SyncServiceImpl::getInstance(space).waitIdle());
            SyncServiceImpl::getInstance(space).stopSyncTimer();
        }
        SyncTest::TearDown();
        dav.reset();
    }
    // D's note list, in a real window.
    void openListOnD() {
        sidebar = new NoteSidebarController(nullptr, d);
        view = new NoteSidebarView(sidebar, &win.window);
        view->setGeometry(0, 0, 320, 660);
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return !sidebar->isLoading() && !sidebar->isRefreshing(); }, 20s));
    }
    NoteCard *cardOf(const QString &uuid) {
        for (NoteCard *card : view->cards())
            if (card->property("noteUuid").toString() == uuid)
                return card;
        return nullptr;
    }
    QString previewOf(const QString &uuid) {
        NoteCard *card = cardOf(uuid);
        auto *text = card ? qobject_cast<DesktopText *>(card->previewWidget()) : nullptr;
        return text ? text->text() : QString();
    }
    QString storedText(const QString &space, const QString &uuid) {
        const QStringList rows =
            column(space, QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = ?"), sqlArgs(uuid));
        return rows.isEmpty() ? QString() : rows.first();
    }
    // The picture the card's first thumbnail shows (null until it shows one).
    QImage thumbnailOf(const QString &uuid) {
        NoteCard *card = cardOf(uuid);
        if (!card || !card->imageRow())
            return {};
        const QList<ImageCard *> images = card->imageRow()->findChildren<ImageCard *>();
        return images.isEmpty() ? QImage() : images.first()->picture();
    }
    static QByteArray pictureBytes(QColor colour) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    std::unique_ptr<zorv::test::ApacheDavServer> dav;
    QString c, d;
    kit_test::KitWindow win{QSize(900, 700)};
    NoteSidebarController *sidebar = nullptr;
    NoteSidebarView *view = nullptr;
};

} // namespace

TEST_F(NoteCardSyncTest, CardsOnTheOtherCopyFollowTheMcpRewriteAndThePastedPicture) {
    // C writes a tagged note; D's list shows it.
    ZorvNote note;
    note.title = QStringLiteral("周报 🙂");
    note.noteType = QStringLiteral("rich");
    note.noteContent = QStringLiteral("[]");
    note.textContent = QStringLiteral("旧的内容");
    note.previewContent = QStringLiteral("旧的内容");
    note.tags = QStringLiteral("工作");
    note = *test::run(NoteServiceImpl::getInstance(c).createNote(note));
    ASSERT_TRUE(test::waitUntil([&] { return storedText(d, note.uuid) == QStringLiteral("旧的内容"); }, 60s));
    openListOnD();
    ASSERT_TRUE(test::waitUntil([&] { return previewOf(note.uuid) == QStringLiteral("旧的内容"); }, 20s));

    // C's MCP tool rewrites the note from Markdown: D's store has the new text, and so does its card.
    const NoteMarkdownUpdate rewritten =
        test::run(updateNoteFromMarkdown(c, note.uuid, QStringLiteral("新的内容，来自另一台设备 ✨"), false));
    ASSERT_TRUE(rewritten.isUpdated());
    ASSERT_TRUE(test::waitUntil([&] { return storedText(d, note.uuid).contains(QStringLiteral("新的内容")); }, 60s));
    EXPECT_TRUE(test::waitUntil([&] { return previewOf(note.uuid).contains(QStringLiteral("新的内容")); }, 15s))
        << previewOf(note.uuid).toStdString();

    // A note created on D reloads D's list: the card keeps the synced text.
    ZorvNote local;
    local.title = QStringLiteral("本机新建");
    local.noteType = QStringLiteral("rich");
    local = *test::run(NoteServiceImpl::getInstance(d).createNote(local));
    ASSERT_TRUE(test::waitUntil([&] { return cardOf(local.uuid) != nullptr; }, 15s));
    EXPECT_TRUE(previewOf(note.uuid).contains(QStringLiteral("新的内容"))) << previewOf(note.uuid).toStdString();

    // C renames and retags it: the card's title and tags follow as well.
    ZorvNote retitled = *test::run(NoteServiceImpl::getInstance(c).queryNoteByUuid(note.uuid));
    retitled.title = QStringLiteral("改过的周报");
    retitled.tags = QStringLiteral("工作,旅行✈");
    ASSERT_TRUE(test::run(NoteServiceImpl::getInstance(c).updateNote(retitled)).isSuccess());
    EXPECT_TRUE(test::waitUntil([&] {
        NoteCard *card = cardOf(note.uuid);
        return card && card->titleText() == QStringLiteral("改过的周报") &&
               card->chipTexts() == QStringList{QStringLiteral("#工作"), QStringLiteral("#旅行✈")};
    }, 15s)) << (cardOf(note.uuid) ? cardOf(note.uuid)->titleText().toStdString() : "no card");

    // A picture pasted on C: D downloads it, and its card shows the thumbnail.
    ZorvWebAssetsFileManager assets(c);
    const std::optional<editor::ZorvAssetsFile> picture =
        test::run(assets.createFile(QStringLiteral("粘贴的图片.png"), pictureBytes(QColor(200, 40, 40))));
    ASSERT_TRUE(picture);
    ZorvNote pasted = *test::run(NoteServiceImpl::getInstance(c).queryNoteByUuid(note.uuid));
    pasted.noteContent = QStringLiteral(R"([{"type":"paragraph","content":[{"type":"text","text":"新的内容"}]},)"
                                        R"({"type":"image","assetId":"%1"}])")
                             .arg(picture->uuid);
    ASSERT_TRUE(test::run(NoteServiceImpl::getInstance(c).updateNote(pasted)).isSuccess());
    EXPECT_TRUE(test::waitUntil([&] {
        const QImage shown = thumbnailOf(note.uuid);
        return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(200, 40, 40);
    }, 30s)) << "the card shows no thumbnail";
}

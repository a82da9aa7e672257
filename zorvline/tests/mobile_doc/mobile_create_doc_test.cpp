// The phone create-repository page over a real space: the trimmed title and description, tags
// in the order chosen, a refused blank title, one creation at a time with the button busy, and
// the tag sheet's add row, its empty list and its kept selection.
#include "mobile_doc_fixture.h"

#include "features/doc/ui/dialog/doc_repository_form.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/mobile/create/mobile_create_doc_page.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

// The page is opened through its own push, and the bool that push returns lands in a shared slot.
// The slot is empty until push has returned, so result->has_value() tells that the page has
// closed.
class MobileCreateDocTest : public MobileDocSpaceTest {
protected:
    void SetUp() override {
        MobileDocSpaceTest::SetUp();
        // currentUserName is a static hook shared by the whole process. The old one is kept for
        // TearDown to put back, or later tests would go on creating repositories under the fixed
        // name.
        savedUser = DocRepositoryFormController::currentUserName;
        DocRepositoryFormController::currentUserName = [] { return std::optional<QString>(QStringLiteral("小明")); };
    }
    void TearDown() override {
        DocRepositoryFormController::currentUserName = savedUser;
        MobileDocSpaceTest::TearDown();
    }
    MobileCreateDocPage *openCreate() {
        openWindow();
        result = std::make_shared<std::optional<bool>>();
        auto r = result;
        QWidget *context = router->view();
        // The lambda captures nothing and takes its context and slot as parameters. Parameters are
        // copied into the coroutine frame, while captures would die with the temporary lambda at
        // the end of this statement, with push still waiting.
        fireAndForget([](QWidget *ctx, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await MobileCreateDocPage::push(ctx);
        }(context, r));
        window->settle();
        MobileCreateDocPage *page = currentPage<MobileCreateDocPage>();
        // The tag list loads asynchronously, so tests get the page only once loading is over. If
        // no page of this type came up, the predicate stays false, the wait runs out and null is
        // returned.
        test::waitUntil([&] { return page && !page->createController()->tagPopupController()->isLoading(); });
        return page;
    }
    // Rows are read back through the service, so counts and fields are what was stored and not
    // what the page holds in memory.
    QList<ZorvDocRepository> repositories() {
        const ZorvResponse r = test::run(docs().queryDocRepositoryList(std::nullopt, 100, std::nullopt));
        QList<ZorvDocRepository> out;
        for (const Json &row : (*r.data)["data"])
            out << ZorvDocRepository::fromJson(row);
        return out;
    }
    std::function<std::optional<QString>()> savedUser;
    // Empty outer pointer or optional: no answer yet. True: a repository was made; false: the page
    // was cancelled.
    std::shared_ptr<std::optional<bool>> result;
};

TEST_F(MobileCreateDocTest, TheTitleIsTrimmedTagsKeepTheirOrderAndTheButtonIsBusyWhileCreating) {
    // The existing row has its tags as 工作,读书, the reverse of the order chosen below, so a stored
    // 读书,工作 can only come from the order of the toggles.
    addRepo(QStringLiteral("旧"), std::nullopt, QStringLiteral("工作,读书"));
    MobileCreateDocPage *page = openCreate();
    ASSERT_NE(page, nullptr);
    // A blank title is refused with its message.
    page->titleField()->setText(QStringLiteral("   "));
    window->click(page->createButton());
    test::pump(50ms);
    EXPECT_EQ(page->titleField()->errorText(), std::optional<QString>(QStringLiteral("请输入仓库标题")));
    // The controller refuses a blank title on its own, without the button. The count of 1 after it
    // shows that neither attempt stored a row.
    EXPECT_FALSE(test::run(page->createController()->createDoc()));
    EXPECT_EQ(repositories().size(), 1);

    page->titleField()->setText(QStringLiteral("  新仓库  "));
    TagPopupController *tags = page->createController()->tagPopupController();
    tags->toggleTag(QStringLiteral("读书"));
    tags->toggleTag(QStringLiteral("工作"));
    window->settle();
    EXPECT_EQ(page->tagPills().size(), 2);
    EXPECT_FALSE(page->tagHint()->isVisible());
    // Two taps at once make one repository.
    fireAndForget(page->submit());
    // Nothing pumps the event loop between the submit and these checks: the flag and the disabled
    // button must be there before the creation first suspends, or a second tap in the same turn
    // would get through.
    EXPECT_TRUE(page->createController()->isCreating());
    EXPECT_FALSE(page->createButton()->isEnabled()) << "busy";
    fireAndForget(page->submit());
    EXPECT_FALSE(test::run(page->createController()->createDoc())) << "a second creation while one runs is refused";
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(*result, std::optional<bool>(true));
    const QList<ZorvDocRepository> all = repositories();
    // Two submits and one direct createDoc were tried; one seeded row plus one new row makes 2.
    ASSERT_EQ(all.size(), 2);
    // The new repository is expected at the head of the list, ahead of 旧.
    const ZorvDocRepository &made = all.first();
    EXPECT_EQ(made.title, std::optional<QString>(QStringLiteral("新仓库")));
    // An untouched description is stored as empty text, not as a missing value. Qt treats null and
    // empty strings as equal, so either passes, but nullopt fails.
    EXPECT_EQ(made.description, std::optional<QString>(QString()));
    EXPECT_EQ(made.tags, std::optional<QString>(QStringLiteral("读书,工作")));
    EXPECT_EQ(made.author, std::optional<QString>(QStringLiteral("小明")));
}

TEST_F(MobileCreateDocTest, NoTagsStoreNoneAndCancelWritesNothing) {
    MobileCreateDocPage *page = openCreate();
    page->titleField()->setText(QStringLiteral("无标签"));
    page->descriptionField()->setPlainText(QStringLiteral("  描述  "));
    // Creating through the controller goes round the page's submit, so the page stays open and can
    // still be cancelled below.
    EXPECT_TRUE(test::run(page->createController()->createDoc()));
    const QList<ZorvDocRepository> all = repositories();
    ASSERT_EQ(all.size(), 1);
    // Passes when tags are missing and also when they are empty text; only a non-empty value
    // fails.
    EXPECT_FALSE(all.first().tags.has_value() && !all.first().tags->isEmpty());
    EXPECT_EQ(all.first().description, std::optional<QString>(QStringLiteral("描述")));
    window->click(page->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
    // Cancel answers false even though the controller stored a row earlier, and the count stays at
    // 1.
    EXPECT_EQ(*result, std::optional<bool>(false));
    EXPECT_EQ(repositories().size(), 1);
}

TEST_F(MobileCreateDocTest, TheTagSheetAddsNewTagsAndKeepsTheSelection) {
    MobileCreateDocPage *page = openCreate();
    fireAndForget(page->showTagSheet());
    ASSERT_TRUE(test::waitUntil([&] { return window->window.findChild<MobileCreateDocTagSheet *>() != nullptr; }));
    window->settle();
    auto *sheet = window->window.findChild<MobileCreateDocTagSheet *>();
    EXPECT_TRUE(sheet->showsNoMatch()) << "no tags and no text: 暂无匹配标签";
    sheet->searchField()->setText(QStringLiteral("新标签"));
    window->settle();
    EXPECT_EQ(sheet->itemLabels(), QStringList{QStringLiteral("添加标签：新标签")});
    // Emitting submitted stands in for the Enter key: the tag is created and selected, and the
    // field is cleared for the next one.
    Q_EMIT sheet->searchField()->submitted(QStringLiteral("新标签"));
    window->settle();
    TagPopupController *tags = page->createController()->tagPopupController();
    EXPECT_EQ(tags->selectTags, QStringList{QStringLiteral("新标签")});
    EXPECT_TRUE(sheet->searchField()->text().isEmpty());
    // A tag that exists shows no add row; the selected one stays listed whatever the text.
    sheet->searchField()->setText(QStringLiteral("新标签"));
    window->settle();
    EXPECT_EQ(sheet->itemLabels(), QStringList{QStringLiteral("新标签")});
    sheet->searchField()->setText(QStringLiteral("别的"));
    window->settle();
    // The add row comes first, then the selected tag, which 别的 does not match. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sheet->itemLabels(), (QStringList{QStringLiteral("添加标签：别的"), QStringLiteral("新标签")}));
    window->click(sheet->findChild<QWidget *>(QStringLiteral("MobileCreateDocTagSheetClose")));
    // A closed sheet may be deleted or merely hidden; either ends the wait.
    ASSERT_TRUE(test::waitUntil([&] { return window->window.findChild<MobileCreateDocTagSheet *>() == nullptr ||
                                             !window->window.findChild<MobileCreateDocTagSheet *>()->isVisible(); }));
    window->settle();
    EXPECT_EQ(page->tagPills().size(), 1);
    EXPECT_EQ(tags->selectTags, QStringList{QStringLiteral("新标签")});
}

// The fields are filled alike, the tag button is the primary colour at 14 % (not a filled disc) and
// "取消" is outlined.
TEST_F(MobileCreateDocTest, TheDescriptionIsOneFillTheTagButtonIsTintedAndCancelIsOutlined) {
    MobileCreateDocPage *page = openCreate();
    ASSERT_NE(page, nullptr);
    window->settle();
    const QImage field = page->descriptionField()->grab().toImage();
    const QColor inner = field.pixelColor(field.width() / 2, field.height() / 2);
    // Just inside the border and the padding: the same fill as the middle (no second box inside).
    EXPECT_EQ(field.pixelColor(4, field.height() / 2), inner);
    EXPECT_EQ(field.pixelColor(field.width() / 2, 4), inner);

    // The buttons paint over the page: read them from the page's picture.
    const QImage shot = page->grab().toImage();
    // mapTo needs the page to be an ancestor of the widget. The mapped point is used directly as a
    // pixel position, which holds at a device pixel ratio of 1.
    const auto at = [&](QWidget *w, int x, int y) { return shot.pixelColor(w->mapTo(page, QPoint(x, y))); };
    const QColor primary = DesktopThemeContext::instance().theme().primary;
    QWidget *tag = page->tagButton();
    const QColor disc = at(tag, tag->width() / 2, 6); // inside the circle, above the icon
    // Lightness runs from 0 to 255. At 14 % over white, a primary of lightness 100 gives about
    // 0.14 × 100 + 0.86 × 255 = 233, far above the limit of 125; a filled disc would stay at 100
    // and fail.
    EXPECT_GT(disc.lightness(), primary.lightness() + 25) << "a light tint, not the primary colour";
    // A plain grey disc has equal blue and red and fails; the check relies on a bluish primary.
    EXPECT_GT(disc.blue(), disc.red()) << "tinted with the primary colour";

    QWidget *cancel = page->cancelButton();
    // A sample at the exact centre could hit a glyph of the label, so the fill is read 12 pixels
    // higher.
    const QColor middle = at(cancel, cancel->width() / 2, cancel->height() / 2 - 12);
    const QColor edge = at(cancel, cancel->width() / 2, 0);
    EXPECT_NE(edge, middle) << "an outline along the top edge";
}

} // namespace

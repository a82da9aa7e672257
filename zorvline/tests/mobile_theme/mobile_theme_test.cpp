// The phone theme page and the colour-scheme sheet over a real space's configuration store and
// the theme service, in a 390 × 844 window: what loading shows (the nearest theme colour, a
// truncated font size, the colour row per brightness, five or seven cards), what each control
// stores, the wallpaper sheet with copies in the backgrounds folder, the mask stored as none,
// the sheet's mode, scheme and size options, the custom palette and its colour dialog, and the
// summary line.
#include "../settings/settings_fixture.h"

#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_presets.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "kit/settings/settings_value_slider.h"
#include "features/settings/mobile/theme/mobile_theme_page.h"
#include "features/settings/mobile/theme/mobile_theme_routes.h"
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_text_field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

// Shared ground for the page and sheet tests: temporary folders for documents and source pictures,
// a theme service set to known values before and after each test, and helpers that open the page
// and reach its controls.
class MobileThemeTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SpaceUtil::setDocumentsDirForTests(documents.path());
        resetTheme();
    }
    // The picker and the theme service outlive the fixture, so both are put back here; otherwise a
    // replaced picker or a changed colour would reach the next test.
    void TearDown() override {
        AppearanceSettingsController::imagePicker() = savedPicker;
        SettingsTest::TearDown();
        resetTheme();
        SpaceUtil::setDocumentsDirForTests(QString());
    }
    // Puts the theme service's fields back to a known start: no brightness, no primary colour, the
    // "classic" desktop scheme, size 16, and no wallpaper or mask at full opacity. It doesn't
    // touch the wallpaper history or the stored configuration keys.
    static void resetTheme() {
        ThemeServiceImpl &theme = themeService();
        theme.brightness = std::nullopt;
        theme.primaryColor = std::nullopt;
        theme.desktopThemeScheme = QStringLiteral("classic");
        theme.fontSize = 16;
        theme.backgroundImage = std::nullopt;
        theme.backgroundImageColor = std::nullopt;
        theme.backgroundImageOpacity = 1.0;
    }
    // Opens the page through the route table instead of constructing it, so the route's
    // registration is tested too. The result is null when the route builds some other widget,
    // which is why callers assert it. What the page should load has to be set before this call.
    MobileThemePage *openPage(Brightness brightness = Brightness::light) {
        installMobileThemeRoutes();
        openWindow(QSize(390, 844), brightness);
        const Routes::Builder *build = Routes::builder(QStringLiteral("/mobile/theme"));
        EXPECT_TRUE(build);
        QWidget *page = build ? (*build)(&window->window, RouteState{}) : nullptr;
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(page);
        window->settle();
        return qobject_cast<MobileThemePage *>(page);
    }
    // The cast is unchecked: it holds as long as the page is driven by a MobileThemeController.
    static MobileThemeController *controllerOf(MobileThemePage *page) {
        return static_cast<MobileThemeController *>(page->controller());
    }
    // Writes a source picture outside the documents folder, so a test can tell an imported copy
    // from the file the user chose.
    QString picture(const QString &name, QColor color = Qt::darkCyan) {
        QImage img(QSize(64, 48), QImage::Format_RGB32);
        img.fill(color);
        const QString path = pictures.filePath(name);
        img.save(path);
        return path;
    }
    // A wallpaper copy already in the backgrounds folder and in the history.
    QString storedWallpaper(const QString &name) {
        QDir().mkpath(ThemeServiceImpl::backgroundsFolder());
        const QString path = QDir(ThemeServiceImpl::backgroundsFolder()).filePath(name);
        QImage img(QSize(40, 30), QImage::Format_RGB32);
        img.fill(Qt::darkMagenta);
        img.save(path);
        themeService().addHistoryBackgroundImage(path);
        return path;
    }
    // Scrolls the page until the widget is in view, then clicks it.
    void tapOnPage(MobileThemePage *page, QWidget *w) {
        // The 60 px vertical margin brings the widget clear of the viewport's edge. The settle
        // that follows lets the scroll take effect before the click is aimed at the widget's
        // position.
        if (auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("MobileThemeScroll")))
            scroll->ensureWidgetVisible(w, 0, 60);
        window->settle();
        window->click(w);
        window->settle();
    }
    // Reads the cards in the order the page lists them, so a comparison checks their order as well
    // as their presence.
    static QStringList cardNames(MobileThemePage *page) {
        QStringList names;
        for (QWidget *card : page->shownCards())
            names << card->property("card").toString();
        return names;
    }
    QTemporaryDir documents, pictures;
    // Taken when the fixture is constructed, before a test body can replace the picker, so
    // TearDown has the original to restore.
    std::function<QString(QWidget *)> savedPicker = AppearanceSettingsController::imagePicker();
};

} // namespace

// Covers the order in which loading looks for a colour: the service's primary colour, then the
// stored key, then blue. After that a real page is opened on values that its controls can't show
// exactly.
TEST_F(MobileThemeTest, LoadingShowsTheNearestThemeColourATruncatedSizeAndTheSwitchOffForAuto) {
    // The full table has 13 colours, while the page's row shows 12 of them; the colour row test
    // below checks that.
    EXPECT_EQ(MobileThemeController::themeColors().size(), 13);
    struct Case {
        const char *what;
        std::optional<quint32> primary;
        std::optional<QString> stored; // "settings.themeColor"
        QString expected;
    };
    const QList<Case> cases{
        {"a preset of the colour-scheme sheet (distance 65)", 0xFF2F7ED8, std::nullopt, QStringLiteral("blue")},
        {"near black", 0xFF111111, std::nullopt, QStringLiteral("black")},
        {"exactly teal", 0xFF009688, QStringLiteral("red"), QStringLiteral("teal")},
        {"no primary: the stored key", std::nullopt, QStringLiteral("indigo"), QStringLiteral("indigo")},
        {"no primary and nothing stored", std::nullopt, std::nullopt, QStringLiteral("blue")},
    };
    // Both sources are written in each round, so no value of the case before can leak in. The teal
    // case stores "red" as well, which proves that the primary colour wins over the key.
    for (const Case &k : cases) {
        themeService().primaryColor = k.primary ? std::optional<ArgbColor>(ArgbColor::fromArgb32(*k.primary)) : std::nullopt;
        configService().writeConfig<QString>(MobileThemeController::themeColorKey, k.stored);
        MobileThemeController c;
        c.loadSettings();
        EXPECT_EQ(c.themeColor, k.expected) << k.what;
    }
    // A tie keeps the earlier row: each colour lies as far from both rows named.
    for (const auto &[argb, earlier] : {std::pair{0xFF00A9AEu, "teal"}, std::pair{0xFF30396Bu, "indigo"},
                                        std::pair{0xFF5A6395u, "indigo"}})
        EXPECT_EQ(MobileThemeController::nearestThemeColor(ArgbColor::fromArgb32(argb)), QString::fromLatin1(earlier));

    // These three are set before the page opens because it takes them over while loading.
    themeService().primaryColor = ArgbColor::fromArgb32(0xFF2F7ED8);
    themeService().brightness = QStringLiteral("auto");
    themeService().fontSize = 15.5;
    MobileThemePage *page = openPage();
    ASSERT_TRUE(page);
    MobileThemeController *c = controllerOf(page);
    // The switch has two positions and "auto" is neither, so it shows as off.
    EXPECT_FALSE(c->isDarkMode);
    EXPECT_FALSE(page->darkModeSwitch()->isChecked());
    // 15.5 tells truncation from rounding: rounding would give 16. The controller, the label and
    // the slider have to agree on 15.
    EXPECT_EQ(c->fontSize, 15);
    EXPECT_EQ(page->fontValue()->text(), QStringLiteral("15"));
    EXPECT_EQ(page->fontSlider()->value(), 15);
    // Nothing has been stored for the animations, so this is the default.
    EXPECT_TRUE(c->enableAnimations);
    // Comparing the whole list proves that exactly one item is marked; a second selected colour
    // would fail as well.
    QStringList selected;
    for (MobileThemeColorItem *item : page->colorItems())
        if (item->isSelected())
            selected << item->property("key").toString();
    EXPECT_EQ(selected, QStringList{QStringLiteral("blue")});
}

// Each control is checked at both ends: the theme service, which the app draws from, and the
// configuration key, which keeps the choice.
TEST_F(MobileThemeTest, TheSwitchesSliderAndColoursStoreWhatTheyShowAndAutoIsNeverWritten) {
    themeService().brightness = QStringLiteral("auto");
    MobileThemePage *page = openPage();
    ASSERT_TRUE(page);
    // From "auto" the first click gives "dark" and the second "light". The switch doesn't lead
    // back to "auto", so that setting is lost on the first click.
    window->click(page->darkModeSwitch());
    window->settle();
    EXPECT_EQ(themeService().brightness, QStringLiteral("dark"));
    EXPECT_EQ(configService().readConfig<bool>(MobileThemeController::darkModeKey), true);
    window->click(page->darkModeSwitch());
    window->settle();
    EXPECT_EQ(themeService().brightness, QStringLiteral("light"));
    EXPECT_EQ(configService().readConfig<bool>(MobileThemeController::darkModeKey), false);

    SettingsSlider *font = page->fontSlider();
    // Two steps of one from the starting size of 16 give 18.
    font->step(2);
    window->settle();
    EXPECT_EQ(themeService().fontSize, 18.0);
    EXPECT_EQ(configService().readConfig<int>(MobileThemeController::fontSizeKey), 18);
    EXPECT_EQ(page->fontValue()->text(), QStringLiteral("18"));
    // A position 40 px beyond the end of the track has to be held at the maximum, 20.
    font->moveTo(font->trackRect().right() + 40);
    EXPECT_EQ(themeService().fontSize, 20.0);

    MobileThemeColorItem *teal = nullptr;
    for (MobileThemeColorItem *item : page->colorItems())
        if (item->property("key") == QStringLiteral("teal"))
            teal = item;
    ASSERT_TRUE(teal);
    // One tap writes two things: the key "teal", and the colour itself as the theme's primary.
    window->click(teal);
    window->settle();
    EXPECT_EQ(configService().readConfig<QString>(MobileThemeController::themeColorKey), QStringLiteral("teal"));
    ASSERT_TRUE(themeService().primaryColor);
    EXPECT_EQ(themeService().primaryColor->toArgb32(), 0xFF009688u);
    EXPECT_TRUE(teal->isSelected());

    // The animations card is the last on the page, so it is scrolled into view before the click.
    tapOnPage(page, page->animationsSwitch());
    EXPECT_EQ(configService().readConfig<bool>(MobileThemeController::enableAnimationsKey), false);
    EXPECT_FALSE(controllerOf(page)->enableAnimations);
}

TEST_F(MobileThemeTest, TheColourRowLeavesOutTheRowThatVanishesOnTheShownBackground) {
    // The test sets no brightness in the service itself; what it changes between the rounds is the
    // brightness the window is opened with.
    for (Brightness shown : {Brightness::light, Brightness::dark}) {
        MobileThemePage *page = openPage(shown);
        ASSERT_TRUE(page);
        QStringList keys;
        for (MobileThemeColorItem *item : page->colorItems())
            keys << item->property("key").toString();
        // 13 colours less the one left out.
        EXPECT_EQ(keys.size(), 12);
        // The brightness shown decides, not the switch.
        EXPECT_FALSE(keys.contains(shown == Brightness::dark ? QStringLiteral("white") : QStringLiteral("black")));
        EXPECT_TRUE(keys.contains(shown == Brightness::dark ? QStringLiteral("black") : QStringLiteral("white")));
        // The page goes with its window, so the next round builds its row from scratch.
        window.reset();
    }
}

// The opacity and mask cards depend on the wallpaper's file being there, not on a path being set.
// The second half works the mask, the opacity and the clear button on one open page.
TEST_F(MobileThemeTest, FiveCardsWithoutAWallpaperFileAndSevenWithOneAndTheMaskOfAlphaZeroStoredAsNone) {
    const QStringList five{QStringLiteral("darkMode"), QStringLiteral("fontSize"), QStringLiteral("themeColor"),
                           QStringLiteral("wallpaper"), QStringLiteral("animations")};
    const QStringList seven{QStringLiteral("darkMode"),  QStringLiteral("fontSize"), QStringLiteral("themeColor"),
                            QStringLiteral("wallpaper"), QStringLiteral("opacity"),  QStringLiteral("mask"),
                            QStringLiteral("animations")};
    const QString wallpaper = storedWallpaper(QStringLiteral("background_1765800000000.png"));
    struct Case {
        const char *what;
        std::optional<QString> current;
        QStringList cards;
    };
    const QList<Case> cases{
        {"no wallpaper", std::nullopt, five},
        {"a wallpaper whose file has gone", documents.filePath(QStringLiteral("gone.png")), five},
        {"an existing wallpaper file", wallpaper, seven},
    };
    // The wallpaper is set before the page opens, so each round checks what loading shows, not an
    // update of an open page.
    for (const Case &k : cases) {
        themeService().backgroundImage = k.current;
        MobileThemePage *page = openPage();
        ASSERT_TRUE(page) << k.what;
        EXPECT_EQ(cardNames(page), k.cards) << k.what;
        const bool shown = k.cards.size() == 7;
        // The clear button and the placeholder exclude each other: one of them is there, depending
        // on whether a wallpaper is shown.
        EXPECT_EQ(page->clearWallpaperButton() != nullptr, shown) << k.what;
        EXPECT_EQ(page->wallpaperBox()->findChild<QWidget *>(QStringLiteral("MobileThemeWallpaperPlaceholder")) != nullptr, !shown)
            << k.what;
        // Closes the page before the next case changes the service's wallpaper.
        window.reset();
    }

    // The mask swatches: alpha 0 stores no mask at all; another colour stores itself.
    themeService().backgroundImage = wallpaper;
    MobileThemePage *page = openPage();
    ASSERT_EQ(page->maskItems().size(), 7);
    struct Mask {
        int index;
        std::optional<quint32> stored;
    };
    // Swatch 0 comes after swatch 2 and again after swatch 5, so both times there is a stored mask
    // for it to remove. Tapping it first would prove nothing, as the test starts without a mask.
    for (const Mask &m : {Mask{2, 0x80000000u}, Mask{0, std::nullopt}, Mask{5, 0x60FFFFFFu}, Mask{0, std::nullopt}}) {
        tapOnPage(page, page->maskItems()[m.index]);
        EXPECT_EQ(themeService().backgroundImageColor ? std::optional<quint32>(themeService().backgroundImageColor->toArgb32())
                                                      : std::nullopt,
                  m.stored)
            << m.index;
        // "None" has to show in the configuration as a missing value, not as a stored colour with
        // alpha 0.
        EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::backgroundImageColor).has_value(), m.stored.has_value()) << m.index;
        // With no mask stored none of the seven swatches is marked, not even swatch 0 that was
        // just tapped. In the other rounds the tapped one alone is marked.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(page->maskItems()[i]->isSelected(), m.stored && i == m.index) << m.index << " " << i;
    }
    // The opacity slider: 20 steps of 0.05, shown with one decimal.
    SettingsSlider *opacity = page->opacitySlider();
    ASSERT_TRUE(opacity);
    // Four steps down from full opacity: 1.0 − 4 × 0.05 = 0.8.
    opacity->step(-4);
    window->settle();
    // Compared with a tolerance, because 0.05 has no exact binary form and the steps may add a
    // tiny error.
    EXPECT_NEAR(themeService().backgroundImageOpacity, 0.8, 1e-9);
    EXPECT_EQ(page->opacityValue()->text(), QStringLiteral("0.8"));
    // Clearing keeps the file and the history.
    tapOnPage(page, page->clearWallpaperButton());
    // The open page falls back to five cards by itself; it isn't reopened for the check at the
    // end.
    EXPECT_FALSE(themeService().backgroundImage);
    EXPECT_TRUE(QFileInfo::exists(wallpaper));
    EXPECT_EQ(themeService().readHistoryBackgroundImages(), QStringList{wallpaper});
    EXPECT_EQ(cardNames(page), five);
}

// Follows one picture from import through reselection to removal, next to a history entry whose
// file is missing. The steps build on each other: the history is [gone, copy] from the import
// until the removal, so index 1 is the copy throughout.
TEST_F(MobileThemeTest, TheWallpaperSheetPicksACopySelectsOnceRemovesWithTheFileAndShowsAGoneFileBroken) {
    // The source name holds CJK characters and a space. The copy takes a "background_" name, and
    // of the original just the suffix "jpg" is checked to survive.
    const QString picked = picture(QStringLiteral("假日 海边.jpg"));
    // Stands in for the file dialog and answers at once, so the test doesn't wait for a user.
    // TearDown restores the real picker.
    AppearanceSettingsController::imagePicker() = [picked](QWidget *) { return picked; };
    const QString gone = storedWallpaper(QStringLiteral("background_1.png"));
    QFile::remove(gone);
    MobileThemePage *page = openPage();
    ASSERT_TRUE(page);
    MobileThemeController *c = controllerOf(page);

    // The sheet: an empty preview, the gone file broken without a delete button.
    window->click(page->wallpaperBox());
    MobileBackgroundImagePickerSheet *sheet = nullptr;
    // The assignment inside the condition is intended: it polls until the sheet exists and keeps
    // the pointer in one step.
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = find<MobileBackgroundImagePickerSheet>()); }));
    window->settle();
    ASSERT_EQ(sheet->historyItems().size(), 1);
    EXPECT_FALSE(sheet->historyItems()[0]->fileExists());
    EXPECT_FALSE(sheet->historyItems()[0]->deleteButton());
    EXPECT_FALSE(sheet->clearButton());
    window->click(sheet->historyItems()[0]);
    // There is no event to wait for when nothing should happen, so the event loop gets 50 ms in
    // which a wrong reaction could close the sheet.
    test::pump(50ms);
    EXPECT_TRUE(find<MobileBackgroundImagePickerSheet>()); // no tap action

    // "选择新图片" closes the sheet, then copies the picture into the backgrounds folder.
    window->click(sheet->pickButton());
    // The tap returns before the copy is in place, so the test waits for the controller to report
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return c->currentBackgroundImage.has_value(); }));
    const QString copy = *c->currentBackgroundImage;
    const QFileInfo info(copy);
    // Both sides are made absolute first, so a difference in how the folder is written can't fail
    // the comparison.
    EXPECT_EQ(info.absolutePath(), QFileInfo(ThemeServiceImpl::backgroundsFolder()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("background_")));
    EXPECT_EQ(info.suffix(), QStringLiteral("jpg"));
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(themeService().backgroundImage, copy);
    // New pictures go to the end of the history.
    EXPECT_EQ(c->backgroundImageHistory, (QStringList{gone, copy}));
    ASSERT_TRUE(test::waitUntil([&] { return !find<MobileBackgroundImagePickerSheet>(); }));
    window->settle();
    // The imported file exists, so the open page has gained the opacity and mask cards.
    EXPECT_EQ(page->shownCards().size(), 7);

    // Choosing the same history image twice adds no second entry.
    for (int round = 0; round < 2; ++round) {
        // Choosing an image closes the sheet, so each round opens a new one and fetches its
        // pointer again; the pointer of the round before must not be used.
        window->click(page->wallpaperBox());
        ASSERT_TRUE(test::waitUntil([&] { return (sheet = find<MobileBackgroundImagePickerSheet>()); }));
        window->settle();
        // In the second round this also shows that the first choice added no entry.
        ASSERT_EQ(sheet->historyItems().size(), 2);
        EXPECT_TRUE(sheet->historyItems()[1]->isSelected());
        window->click(sheet->historyItems()[1]);
        ASSERT_TRUE(test::waitUntil([&] { return !find<MobileBackgroundImagePickerSheet>(); }));
    }
    EXPECT_EQ(themeService().readHistoryBackgroundImages(), (QStringList{gone, copy}));

    // Removing the current wallpaper's entry clears it and deletes its file; the sheet stays.
    window->click(page->wallpaperBox());
    ASSERT_TRUE(test::waitUntil([&] { return (sheet = find<MobileBackgroundImagePickerSheet>()); }));
    window->settle();
    // Unlike the missing file's entry, this one has a delete button.
    ASSERT_TRUE(sheet->historyItems()[1]->deleteButton());
    window->click(sheet->historyItems()[1]->deleteButton());
    // Asks the sheet for its items on each poll, since the removal changes the list while the
    // sheet stays open.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->historyItems().size() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(themeService().backgroundImage);
    // The entry with the missing file is untouched: removal takes out the chosen entry and doesn't
    // clean up others.
    EXPECT_EQ(themeService().readHistoryBackgroundImages(), QStringList{gone});
    EXPECT_TRUE(find<MobileBackgroundImagePickerSheet>());

    // A cancelled picker changes nothing.
    AppearanceSettingsController::imagePicker() = [](QWidget *) { return QString(); };
    // The sheet is still the one the removal left open. It closes on this tap whether or not a
    // picture is chosen afterwards.
    window->click(sheet->pickButton());
    ASSERT_TRUE(test::waitUntil([&] { return !find<MobileBackgroundImagePickerSheet>(); }));
    // Leaves time for a wrong import to show before the state is checked.
    test::pump(50ms);
    EXPECT_FALSE(themeService().backgroundImage);
    EXPECT_EQ(c->backgroundImageHistory, QStringList{gone});
}

// ---- the colour-scheme sheet ----

namespace {

// Adds to the page's fixture what the sheet tests need. Options are found by their Qt properties
// ("mode", "label", "schemeId", "field"), so a test doesn't depend on their position.
class MobileThemeSheetTest : public MobileThemeTest {
protected:
    // Starts the sheet without waiting for its task, because the test has to go on and operate the
    // sheet while it is open. The pointer is null if the sheet doesn't appear in time, so callers
    // assert it. Settings that the opening should reflect have to be written beforehand.
    MobileThemeSheet *openSheet(std::function<void()> onChanged = {}) {
        openWindow(QSize(390, 844));
        fireAndForget(showMobileThemeSheet(&window->window, std::move(onChanged)));
        MobileThemeSheet *sheet = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (sheet = find<MobileThemeSheet>()); }));
        window->settle();
        return sheet;
    }
    // Returns every marked option instead of the first, so comparing with a one-element list
    // catches a double selection as well as a missing one.
    static QStringList selectedOf(const QList<QWidget *> &options, const char *key) {
        QStringList out;
        for (QWidget *o : options)
            if (o->property("selected").toBool())
                out << o->property(key).toString();
        return out;
    }
    // Null when no option has the value; a caller that clicks the result directly relies on the
    // option being there.
    static QWidget *option(const QList<QWidget *> &options, const char *key, const QString &value) {
        for (QWidget *o : options)
            if (o->property(key).toString() == value)
                return o;
        return nullptr;
    }
    // Scrolls the scheme's option into view and taps it; false when the sheet has none.
    bool pickScheme(MobileThemeSheet *sheet, const QString &id) {
        QWidget *pick = option(sheet->schemeOptions(), "schemeId", id);
        if (!pick)
            return false;
        // The options don't all fit the sheet's height, so the target is scrolled into view and
        // the layout settled before the click.
        sheet->scrollArea()->ensureWidgetVisible(pick);
        window->settle();
        window->click(pick);
        window->settle();
        return true;
    }
};

} // namespace

// Checks the defaults of a sheet opened with nothing stored but the light mode, then the summary
// line for stored, missing and unknown values.
TEST_F(MobileThemeSheetTest, AFirstOpeningSelectsLightTheDefaultSchemeAndStandardAndTheSummarySaysSo) {
    themeService().brightness = QStringLiteral("light");
    MobileThemeSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(selectedOf(sheet->modeChips(), "label"), QStringList{QStringLiteral("浅色")});
    // No scheme has been stored, so "classic" is what a missing value stands for.
    EXPECT_EQ(selectedOf(sheet->schemeOptions(), "schemeId"), QStringList{QStringLiteral("classic")});
    EXPECT_EQ(selectedOf(sheet->sizeOptions(), "label"), QStringList{QStringLiteral("标准")});
    // The 14 options include "custom", which another test picks from this same list.
    EXPECT_EQ(sheet->schemeOptions().size(), 14);
    // The palette's panel belongs to the "custom" scheme and isn't built for the others.
    EXPECT_FALSE(sheet->customPanel());
    QStringList seconds;
    // Index 1 is the standard size, 16 px. Collecting all subtitles also proves that the option
    // has just one.
    for (MobileKitText *t : sheet->sizeOptions()[1]->findChildren<MobileKitText *>(QStringLiteral("MobileThemeOptionSubtitle")))
        seconds << t->text();
    EXPECT_EQ(seconds, QStringList{QStringLiteral("设计稿默认尺寸 · 16 px")});
    EXPECT_EQ(mobileThemeSummary(), QStringLiteral("默认配色 · 浅色"));

    struct Case {
        std::optional<QString> brightness;
        std::optional<QString> scheme;
        QString summary;
    };
    // The line is the scheme's name, then the mode. A missing or unknown scheme reads as the
    // default one, and a missing brightness as following the system.
    const QList<Case> cases{
        {QStringLiteral("dark"), QStringLiteral("jade"), QStringLiteral("墨玉青 · 深色")},
        {QStringLiteral("auto"), QStringLiteral("custom"), QStringLiteral("自定义星盘 · 跟随系统")},
        {std::nullopt, QStringLiteral("no-such-scheme"), QStringLiteral("默认配色 · 跟随系统")},
        {QStringLiteral("light"), std::nullopt, QStringLiteral("默认配色 · 浅色")},
    };
    // No sheet is reopened here: the summary is worked out from the service and the configuration
    // at each call.
    for (const Case &k : cases) {
        themeService().brightness = k.brightness;
        configService().writeConfig<QString>(ThemeKeys::mobileScheme, k.scheme);
        EXPECT_EQ(mobileThemeSummary(), k.summary);
    }
}

// Starts from two unknown values that are handled differently: the brightness falls back to
// following the system, while the scheme leaves the list without a mark. Then it counts the change
// callbacks through three modes and one scheme.
TEST_F(MobileThemeSheetTest, ModesStoreThemselvesAutoIncludedAndAnUnknownSchemeMarksNoOption) {
    themeService().brightness = QStringLiteral("sepia");
    configService().writeConfig<QString>(ThemeKeys::mobileScheme, QStringLiteral("no-such-scheme"));
    int changes = 0;
    MobileThemeSheet *sheet = openSheet([&] { ++changes; });
    ASSERT_TRUE(sheet);
    EXPECT_EQ(selectedOf(sheet->modeChips(), "label"), QStringList{QStringLiteral("跟随系统")});
    EXPECT_TRUE(selectedOf(sheet->schemeOptions(), "schemeId").isEmpty());
    // In this order each tap changes the mode, beginning from "sepia", so three calls of the
    // callback are expected.
    for (const char *mode : {"dark", "auto", "light"}) {
        window->click(option(sheet->modeChips(), "mode", QString::fromLatin1(mode)));
        window->settle();
        // Here "auto" is stored as it is, which the page's dark mode switch can't do.
        EXPECT_EQ(themeService().brightness, QString::fromLatin1(mode));
        EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::brightness), QString::fromLatin1(mode));
        EXPECT_EQ(selectedOf(sheet->modeChips(), "mode"), QStringList{QString::fromLatin1(mode)});
    }
    EXPECT_EQ(changes, 3);

    // A scheme: stored, its light primary and background applied, the callback last.
    ASSERT_TRUE(pickScheme(sheet, QStringLiteral("jade")));
    // One tap stores the scheme's id, sets the primary and background colours and moves the mark.
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::mobileScheme), QStringLiteral("jade"));
    EXPECT_EQ(themeService().primaryColor->toArgb32(), 0xFF1F6D5Fu);
    EXPECT_EQ(themeService().readBackgroundColor()->toArgb32(), 0xFFF7F7F7u);
    EXPECT_EQ(selectedOf(sheet->schemeOptions(), "schemeId"), QStringList{QStringLiteral("jade")});
    // Three modes and one scheme make 4, so a scheme that sets several values still reports one
    // change.
    EXPECT_EQ(changes, 4);
}

// A picked scheme colours the pages, light and dark: the app's colours follow the desktop preset,
// which stayed "classic" whatever was picked, so the pages stayed blue.
TEST_F(MobileThemeSheetTest, APickedSchemeColoursThePagesInBothBrightnessesAndCustomByItsPrimary) {
    themeService().brightness = QStringLiteral("light");
    MobileThemeSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Builds the app's theme as the pages would get it and returns its primary colour. The second
    // argument stays light in both calls, so the service's brightness alone picks the light or
    // dark variant. It leaves that brightness changed.
    const auto pagePrimary = [](const char *brightness) {
        themeService().brightness = QString::fromLatin1(brightness);
        return AppTheme::build(themeService(), Brightness::light).scheme.primary.toArgb32();
    };
    // Ending on "classic" proves that the default colours come back after other schemes.
    for (const char *id : {"sea", "mono", "classic"}) {
        ASSERT_TRUE(pickScheme(sheet, QString::fromLatin1(id))) << id;
        const MobileThemePreset &preset = MobileThemePresets::resolve(QString::fromLatin1(id));
        EXPECT_EQ(pagePrimary("light"), preset.light.primary.toArgb32()) << id;
        EXPECT_EQ(pagePrimary("dark"), preset.dark.primary.toArgb32()) << id;
        // pagePrimary("dark") left the service dark; the next scheme has to be picked under the
        // same conditions as the first.
        themeService().brightness = QStringLiteral("light");
    }
    ASSERT_TRUE(pickScheme(sheet, QStringLiteral("custom")));
    ASSERT_TRUE(themeService().primaryColor);
    // No palette has been stored, so this is the default palette's primary.
    EXPECT_EQ(themeService().primaryColor->toArgb32(), 0xFF2F7ED8u);
    // Without a desktop preset the pages are coloured from that primary colour.
    EXPECT_EQ(themeService().desktopThemeScheme.value_or(QStringLiteral("?")), QString());
}

// First the choice of the nearest option by itself, then a sheet opened on a size between two
// options, and a tap that changes the size.
TEST_F(MobileThemeSheetTest, TheNearestSizeKeepsTheSmallerOnATieAndASizeTapSetsTheThemeOnly) {
    struct Case {
        double size;
        const char *label;
    };
    // 15, 17 and 19 lie midway between two options and go to the smaller. 13 and 21 lie outside
    // the range and take the first and last option. 16.9 is still nearer to 16 than to the next
    // size up.
    for (const Case &k : {Case{17, "标准"}, Case{15, "紧凑"}, Case{19, "舒展"}, Case{13, "紧凑"}, Case{14, "紧凑"},
                          Case{16.9, "标准"}, Case{21, "大号"}})
        EXPECT_EQ(MobileThemeSizeOption::nearest(k.size).label, QString::fromUtf8(k.label)) << k.size;

    themeService().fontSize = 19;
    MobileThemeSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // 19 is a tie, so the smaller option is marked, although the theme's own size stays 19 until
    // an option is tapped.
    EXPECT_EQ(selectedOf(sheet->sizeOptions(), "label"), QStringList{QStringLiteral("舒展")});
    QWidget *large = option(sheet->sizeOptions(), "label", QStringLiteral("大号"));
    sheet->scrollArea()->ensureWidgetVisible(large);
    window->settle();
    window->click(large);
    window->settle();
    EXPECT_EQ(themeService().fontSize, 20.0);
    // The page's font slider stores this key as well; the sheet leaves it unset, so code that
    // reads the key doesn't see a size chosen here.
    EXPECT_FALSE(configService().readConfig<int>(MobileThemeController::fontSizeKey));
    EXPECT_EQ(selectedOf(sheet->sizeOptions(), "label"), QStringList{QStringLiteral("大号")});
}

// First the parser by itself, then the dialog on a palette that was stored with one field, and
// last the reset to the default palette.
TEST_F(MobileThemeSheetTest, TheColourDialogTakesATrimmedHexInAnyCaseAndRefusesTheRestWithTheSnackBar) {
    struct Case {
        QString typed;
        std::optional<quint32> parsed;
    };
    // Accepted is "#" and exactly six hex digits, with spaces around them ignored. The refused
    // texts lack the "#", have five or seven digits, contain a letter beyond F, or are empty.
    const QList<Case> cases{
        {QStringLiteral(" #2f7ed8 "), 0xFF2F7ED8u}, {QStringLiteral("#2F7ED8"), 0xFF2F7ED8u},
        {QStringLiteral("2F7ED8"), std::nullopt},    {QStringLiteral("#2F7ED"), std::nullopt},
        {QStringLiteral("#2F7ED8F"), std::nullopt},  {QStringLiteral("#GGGGGG"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &k : cases) {
        const std::optional<ArgbColor> got = MobileThemeColorDialog::parse(k.typed);
        EXPECT_EQ(got ? std::optional<quint32>(got->toArgb32()) : std::nullopt, k.parsed) << k.typed.toStdString();
    }

    // A stored palette with only primary #FF0000: the other fields take their defaults.
    configService().writeConfig<QString>(ThemeKeys::mobileScheme, QStringLiteral("custom"));
    // Written before the sheet opens, so the sheet has to complete the palette while loading it.
    configService().writeConfig<QString>(ThemeKeys::mobileCustomPalette, QStringLiteral("{\"primary\":\"#FF0000\"}"));
    MobileThemeSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // The panel is there at once because the stored scheme is "custom".
    ASSERT_TRUE(sheet->customPanel());
    auto *summary = sheet->customPanel()->findChild<MobileKitText *>(QStringLiteral("MobileThemeCustomSummary"));
    ASSERT_TRUE(summary);
    // The order is primary, bg, surface, text, blue, amber, the same as in the stored JSON below.
    // Only the first value comes from the stored palette.
    EXPECT_EQ(summary->text(), QStringLiteral("#FF0000 · #F7F8FA · #FFFFFF · #162232 · #3293E6 · #A87831"));
    ASSERT_EQ(sheet->customFields().size(), 6);

    // The "text" field's dialog: refusals keep it open with the snack bar, a trimmed lower-case
    // hex is stored upper case.
    QWidget *text = option(sheet->customFields(), "field", QStringLiteral("text"));
    sheet->scrollArea()->ensureWidgetVisible(text);
    window->settle();
    window->click(text);
    DesktopTextField *field = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (field = find<DesktopTextField>(QStringLiteral("MobileThemeColorDialogField"))); }));
    window->settle();
    // The dialog starts from the fourth value of the summary, a default that wasn't in the stored
    // palette.
    EXPECT_EQ(field->text(), QStringLiteral("#162232"));
    for (const QString &typed : {QStringLiteral("2F7ED8"), QStringLiteral("#2F7ED")}) {
        field->setText(typed);
        window->click(button(QStringLiteral("保存")));
        window->settle();
        // The dialog has to survive a refusal, also because the next round types into the same
        // field pointer.
        EXPECT_TRUE(find<DesktopTextField>(QStringLiteral("MobileThemeColorDialogField"))) << typed.toStdString();
        // Other toasts may be showing, so it is enough that one of them is a label with the
        // refusal's text.
        bool snack = false;
        for (QWidget *toast : ui::ToastOverlay::of(&window->window)->toasts())
            if (auto *label = qobject_cast<QLabel *>(toast))
                snack = snack || label->text() == MobileThemeColorDialog::refusal;
        EXPECT_TRUE(snack) << typed.toStdString();
    }
    field->setText(QStringLiteral(" #2f7ed8 "));
    window->click(button(QStringLiteral("保存")));
    // Saving one field writes all six: the defaults become stored values next to the kept primary
    // and the new text colour. The key order is part of the comparison.
    ASSERT_TRUE(test::waitUntil([&] {
        return configService().readConfig<QString>(ThemeKeys::mobileCustomPalette) ==
               QStringLiteral("{\"primary\":\"#FF0000\",\"bg\":\"#F7F8FA\",\"surface\":\"#FFFFFF\",\"text\":\"#2F7ED8\","
                              "\"blue\":\"#3293E6\",\"amber\":\"#A87831\"}");
    }));
    // The fixture left the theme without a primary colour, so this value comes from the custom
    // palette; editing its text colour didn't replace it.
    EXPECT_EQ(themeService().primaryColor->toArgb32(), 0xFFFF0000u);

    // "恢复默认": the default palette's encoding, primary 0xFF2F7ED8 and background 0xFFF7F8FA.
    // The refusals' snack bars go first: they lie over the sheet, where the button is.
    ui::ToastOverlay::of(&window->window)->dismissAll();
    // The dismissal has to take effect before the button is clicked, or the click could land on a
    // snack bar.
    window->settle();
    sheet->scrollArea()->ensureWidgetVisible(sheet->resetButton());
    window->settle();
    window->click(sheet->resetButton());
    window->settle();
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::mobileCustomPalette),
              QStringLiteral("{\"primary\":\"#2F7ED8\",\"bg\":\"#F7F8FA\",\"surface\":\"#FFFFFF\",\"text\":\"#162232\","
                             "\"blue\":\"#3293E6\",\"amber\":\"#A87831\"}"));
    // The red primary is gone from the running theme too, not just from the stored palette.
    EXPECT_EQ(themeService().primaryColor->toArgb32(), 0xFF2F7ED8u);
    EXPECT_EQ(themeService().readBackgroundColor()->toArgb32(), 0xFFF7F8FAu);
    // The reset restores the palette's colours but doesn't leave the custom scheme.
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::mobileScheme), QStringLiteral("custom"));
}

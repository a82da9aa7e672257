// The appearance page and the theme picker: what each control stores through the theme
// service and the configuration store, the slider steps, patterns, wallpapers copied into
// the backgrounds folder (a copy per pick, the current one's copy deleted with it, a
// missing file's tile), the mask swatches, the picker's columns and palettes, and pictures
// decoded small on a worker, a 40000 × 40000 header never decoded.
#include "settings_fixture.h"

#include "core/space/space_util.h"
#include "kit/theme/text_scale.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "features/settings/ui/appearance/appearance_settings_view.h"
#include "features/settings/ui/theme_picker/desktop_theme_picker.h"
#include "kit/settings/settings_item.h"
#include "kit/settings/settings_thumbnail.h"
#include "kit/settings/settings_value_slider.h"
#include "kit/desktop/desktop_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

// A PNG file that is only a header claiming the size (its chunks' checksums right).
void appearanceWriteHeaderOnlyPng(const QString &path, quint32 width, quint32 height) {
    // CRC-32 worked out bit by bit, as PNG asks for: all ones going in, inverted coming out. `0u -
    // (c & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch. The loop reads unsigned char because a plain char of 0x9c may be
    // negative, and its sign extension would spoil the upper 24 bits.
    auto crc = [](const QByteArray &bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores its integers with the high byte first: 40000 is 0x9C40 and becomes the bytes 00
    // 00 9C 40 on any machine.
    auto be = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    // The type name is joined to the data because a chunk's checksum covers both but not the
    // length. The length written for it later is 4 + 4 + 5 = 13, without the name. The explicit 5
    // keeps the zero bytes, at which a plain C string would end.
    QByteArray ihdr = "IHDR" + be(width) + be(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    QByteArray idat = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    // After the signature each chunk is its data length, its type with data, and its checksum. The
    // last chunk is empty, so its length is 0 and its checksum covers the name alone.
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc(ihdr)) + be(8) + idat + be(crc(idat)) + be(0) + "IEND" +
                     be(crc("IEND"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(png);
}

// Gives each test its own documents folder and a theme service set back to first use, and undoes a
// test's replacement of the image picker. The pictures the tests pick from lie in a second
// temporary folder, apart from the documents.
class AppearanceSettingsTest : public SettingsTest {
protected:
    // The tests count from these values: one font step from 16 gives 17, and three opacity steps
    // down from 1.0 give 0.85. A default changed here changes what they must expect.
    void SetUp() override {
        SettingsTest::SetUp();
        SpaceUtil::setDocumentsDirForTests(documents.path());
        ThemeServiceImpl &theme = themeService();
        theme.brightness = std::nullopt;
        theme.fontSize = 16;
        theme.desktopThemeScheme = std::nullopt;
        theme.backgroundImage = std::nullopt;
        theme.backgroundImageColor = std::nullopt;
        theme.backgroundImageOpacity = 1.0;
    }
    // imagePicker() hands out a reference to one shared function, so a test's replacement would
    // still be in force for the next test unless it is put back here.
    void TearDown() override {
        AppearanceSettingsController::imagePicker() = savedPicker;
        SettingsTest::TearDown();
        themeService().brightness = std::nullopt;
        SpaceUtil::setDocumentsDirForTests(QString());
    }
    // Opens the page by its navigation label and checks that the right type came up. The check is
    // an EXPECT because an ASSERT returns without a value and can't be used in a function that
    // returns a pointer.
    AppearanceSettingsView *openAppearance() {
        openSettings(QStringLiteral("外观"));
        auto *page = qobject_cast<AppearanceSettingsView *>(SettingsView::current()->page());
        EXPECT_TRUE(page);
        window->settle();
        return page;
    }
    AppearanceSettingsController *c() const { return controller()->appearanceController; }
    // Writes a picture of one colour into the pictures folder and returns its path. QImage picks
    // the file format from the name's suffix, so the name must carry one.
    QString picture(const QString &name, QSize size = QSize(64, 48), QColor color = Qt::darkCyan) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(color);
        const QString path = pictures.filePath(name);
        img.save(path);
        return path;
    }
    // Polls until a widget of type W is found; the condition itself stores the pointer that is
    // returned. On a timeout the failure is recorded and null comes back, so callers should ASSERT
    // before using the result.
    template <typename W>
    W *waitShown() {
        W *w = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (w = find<W>()) != nullptr; }));
        window->settle();
        return w;
    }
    QTemporaryDir documents, pictures;
    // Copied when the fixture is constructed, before a test body can replace the picker, so it
    // holds the function that was there beforehand.
    std::function<QString(QWidget *)> savedPicker = AppearanceSettingsController::imagePicker();
};

} // namespace

TEST_F(AppearanceSettingsTest, FirstUseAndWhatTheControlsStore) {
    AppearanceSettingsView *page = openAppearance();
    EXPECT_FALSE(page->darkModeSwitch()->isChecked());
    EXPECT_EQ(page->fontSlider()->valueLabel()->text(), QStringLiteral("16"));
    EXPECT_EQ(page->patternButton()->settings().label, QStringLiteral("无花纹"));
    EXPECT_FALSE(page->opacityRow()->isVisible());
    EXPECT_FALSE(page->maskRow()->isVisible());
    EXPECT_FALSE(page->clearWallpaperButton()->isVisible());
    EXPECT_EQ(page->presetCard()->preset().id, QStringLiteral("classic"));
    EXPECT_TRUE(page->presetCard()->isSelected());
    EXPECT_TRUE(page->presetCard()->isCompact());

    // One click is stored under two keys: the theme's own takes the text "dark", the page's
    // darkModeKey a bool. Both are checked so that they can't drift apart.
    window->click(page->darkModeSwitch());
    window->settle();
    EXPECT_EQ(themeService().brightness, QStringLiteral("dark"));
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::brightness), QStringLiteral("dark"));
    EXPECT_EQ(configService().readConfig<bool>(AppearanceSettingsController::darkModeKey), true);
    window->click(page->darkModeSwitch());
    window->settle();
    EXPECT_EQ(themeService().brightness, QStringLiteral("light"));

    // The font slider: integers 12 to 20, one step per key.
    SettingsSlider *font = page->fontSlider()->slider();
    // Values go to the nearest whole number and stay within the ends: 12.4 gives 12, 19.6 gives
    // 20, while 25 and -3 land on 20 and 12.
    EXPECT_EQ(font->snap(12.4), 12);
    EXPECT_EQ(font->snap(19.6), 20);
    EXPECT_EQ(font->snap(25), 20);
    EXPECT_EQ(font->snap(-3), 12);
    font->step(1);
    window->settle();
    EXPECT_EQ(themeService().fontSize, 17.0);
    EXPECT_EQ(configService().readConfig<int>(AppearanceSettingsController::fontSizeKey), 17);
    // The size too is kept twice, as the integer 17 for the page and as the text "17.0" for the
    // theme, so the decimal is part of the stored format.
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::fontSize), QStringLiteral("17.0"));
    EXPECT_EQ(page->fontSlider()->valueLabel()->text(), QStringLiteral("17"));
    // A point 50 pixels past the track's end must still give the maximum. The value is checked
    // without settling first, so the theme service has to be updated within the call.
    font->moveTo(font->trackRect().right() + 50);
    EXPECT_EQ(themeService().fontSize, 20.0);
}

TEST_F(AppearanceSettingsTest, ThePickerStoresThePresetAndClosesAndShowsItsColumnsAndPalettes) {
    AppearanceSettingsView *page = openAppearance();
    window->click(page->presetCard());
    DesktopThemePicker *picker = waitShown<DesktopThemePicker>();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->cards().size(), DesktopThemePresets::all().size());
    EXPECT_TRUE(picker->cards().first()->isSelected());
    EXPECT_EQ(picker->columns(), 3);
    // The limit itself belongs to the wider layout: 560 has room for three columns, and anything
    // below it, such as 559.9, gets two.
    EXPECT_EQ(DesktopThemePicker::columnsFor(560), 3);
    EXPECT_EQ(DesktopThemePicker::columnsFor(559.9), 2);
    DesktopThemePreviewCard *teal = picker->cards().at(1);
    EXPECT_EQ(teal->shownPalette(), teal->preset().light);
    window->click(teal);
    // The picker is gone after this wait, and its cards with it, so the checks that follow look at
    // the services and at the page's own card.
    ASSERT_TRUE(test::waitUntil([&] { return !find<DesktopThemePicker>(); }));
    EXPECT_EQ(themeService().desktopThemeScheme, QStringLiteral("teal_workbench"));
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::desktopScheme), QStringLiteral("teal_workbench"));
    window->settle();
    EXPECT_EQ(page->presetCard()->preset().id, QStringLiteral("teal_workbench"));

    // An id no preset of the catalogue carries marks no card; dark shows the dark palettes.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    // Built directly with an id, not opened from the page, so the id needn't be stored anywhere.
    // The dark theme is set beforehand for the cards to start in it.
    DesktopThemePicker none(QStringLiteral("graphite"), nullptr);
    for (DesktopThemePreviewCard *card : none.cards()) {
        EXPECT_FALSE(card->isSelected());
        EXPECT_EQ(card->shownPalette(), card->preset().dark);
        EXPECT_EQ(DesktopThemePreviewCard::signatureColors(card->shownPalette()).at(2), card->preset().dark.primary.toQColor());
    }
    // A width of 540 lies below the 560 limit, so the layout has to drop from three columns to two
    // once the resize has been handled.
    none.resize(540, 600);
    none.show();
    test::pump(50ms);
    EXPECT_EQ(none.columns(), 2);
    // The theme context is one shared instance, and left dark it would reach the tests that run
    // later. The checks since the switch are EXPECTs, so a failed one still gets here.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
}

TEST_F(AppearanceSettingsTest, PatternsAreStoredOnceAndAnUnknownOneShowsAsNone) {
    AppearanceSettingsView *page = openAppearance();
    QStringList changes;
    // Records each change as JSON text, which is why the expected entry further down has quotes
    // inside the string. `changes` is declared first so that it outlives the subscription that
    // writes to it.
    Subscription watch = configService().watchConfig(AppearanceSettingsController::backgroundPatternKey,
                                                     [&](const ConfigChangeEvent &e) { changes << QString::fromStdString(e.value().dump()); });
    window->click(page->patternButton());
    auto *picker = waitShown<AppearancePatternPicker>();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->tiles().size(), 16);
    EXPECT_TRUE(picker->tiles().first()->isSelected());
    EXPECT_EQ(picker->tiles().at(2)->type(), QStringLiteral("checkered"));
    window->click(picker->tiles().at(2));
    ASSERT_TRUE(test::waitUntil([&] { return !find<AppearancePatternPicker>(); }));
    window->settle();
    EXPECT_EQ(page->patternButton()->settings().label, QStringLiteral("格子花纹"));
    // The same pattern again: written, no second event, the picker closes.
    window->click(page->patternButton());
    // The first picker has closed, so the pointer must be fetched again before its tiles are used.
    picker = waitShown<AppearancePatternPicker>();
    EXPECT_TRUE(picker->tiles().at(2)->isSelected());
    window->click(picker->tiles().at(2));
    ASSERT_TRUE(test::waitUntil([&] { return !find<AppearancePatternPicker>(); }));
    // Two picks but one entry: writing the value that is already stored must not wake the
    // watchers.
    EXPECT_EQ(changes, QStringList{QStringLiteral("\"checkered\"")});

    // Settings are closed before the unknown name is written, so the page meets it while opening.
    // The old page pointer is replaced below for the same reason.
    closeSettings();
    configService().writeConfig<QString>(AppearanceSettingsController::backgroundPatternKey, QStringLiteral("paisley"));
    page = openAppearance();
    EXPECT_EQ(page->patternButton()->settings().label, QStringLiteral("无花纹"));
    window->click(page->patternButton());
    picker = waitShown<AppearancePatternPicker>();
    // The button's label falls back to no pattern, yet the first tile isn't marked: the picker
    // compares with what is stored, not with what the label shows.
    for (AppearancePatternTile *tile : picker->tiles())
        EXPECT_FALSE(tile->isSelected()) << tile->type().toStdString();
    closeDesktopDialog(picker);
}

TEST_F(AppearanceSettingsTest, WallpapersAreCopiedPerPickAndTheirCopiesGoWithThem) {
    const QString source = picture(QStringLiteral("风景 1.png"));
    // Stands in for the file dialog and always answers with the same path. The path is captured by
    // value because the function is kept in a shared place outside this test's scope.
    AppearanceSettingsController::imagePicker() = [source](QWidget *) { return source; };
    AppearanceSettingsView *page = openAppearance();
    window->click(page->wallpaperButton());
    auto *picker = waitShown<AppearanceWallpaperPicker>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->showsNoWallpaper());
    EXPECT_TRUE(picker->showsNoHistory());
    EXPECT_FALSE(picker->clearButton()->isEnabled());
    window->click(picker->pickButton());
    ASSERT_TRUE(test::waitUntil([&] { return !find<AppearanceWallpaperPicker>(); }));
    ASSERT_EQ(c()->history.size(), 1);
    const QString first = c()->history.first();
    // Both sides are made absolute, since the comparison is between texts and two spellings of one
    // folder would differ.
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(ThemeServiceImpl::backgroundsFolder()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("background_")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(themeService().backgroundImage, first);
    window->settle();
    EXPECT_TRUE(page->opacityRow()->isVisible());
    EXPECT_TRUE(page->maskRow()->isVisible());
    EXPECT_TRUE(page->clearWallpaperButton()->isVisible());

    // The same image again: a second copy of its own.
    test::run(c()->pickBackgroundImage(nullptr));
    ASSERT_EQ(c()->history.size(), 2);
    const QString second = c()->history.at(1);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).isFile());
    EXPECT_TRUE(QFileInfo(second).isFile());
    EXPECT_EQ(themeService().readHistoryBackgroundImages(), (QStringList{first, second}));
    EXPECT_EQ(themeService().backgroundImage, second);

    // Removing another entry leaves the current one; removing the current one clears it and its copy.
    c()->removeBackgroundImage(first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(themeService().backgroundImage, second);
    c()->removeBackgroundImage(second);
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(themeService().backgroundImage);
    EXPECT_FALSE(configService().readConfig<QString>(ThemeKeys::backgroundImage));
    EXPECT_TRUE(c()->history.isEmpty());
    // A cancelled pick changes nothing.
    AppearanceSettingsController::imagePicker() = [](QWidget *) { return QString(); };
    test::run(c()->pickBackgroundImage(nullptr));
    EXPECT_TRUE(c()->history.isEmpty());
}

TEST_F(AppearanceSettingsTest, AMissingFilesTileIgnoresTapsAndTheClearButtonsDifferInWhatTheyClose) {
    const QString kept = picture(QStringLiteral("kept.png"));
    AppearanceSettingsController::imagePicker() = [kept](QWidget *) { return kept; };
    AppearanceSettingsView *page = openAppearance();
    test::run(c()->pickBackgroundImage(nullptr));
    const QString copy = c()->history.first();
    // A path in the backgrounds folder where no file is ever created. It enters the history
    // through the theme service, so the controller has to reload before it knows of it.
    const QString gone = QDir(ThemeServiceImpl::backgroundsFolder()).filePath(QStringLiteral("background_1.png"));
    themeService().addHistoryBackgroundImage(gone);
    c()->loadBackgroundData();
    window->click(page->wallpaperButton());
    auto *picker = waitShown<AppearanceWallpaperPicker>();
    ASSERT_EQ(picker->tiles().size(), 2);
    AppearanceHistoryTile *missing = picker->tiles().at(1);
    EXPECT_FALSE(missing->fileExists());
    // The tile finds out that its picture can't be loaded only after a while; waiting for that
    // makes sure the click meets the tile in its final state.
    ASSERT_TRUE(test::waitUntil([&] { return missing->image()->failed(); }));
    window->click(missing);
    // Nothing is expected to happen, so there is no condition to wait for; the short pump gives a
    // wrong reaction time to show.
    test::pump(50ms);
    EXPECT_EQ(themeService().backgroundImage, copy);
    EXPECT_TRUE(find<AppearanceWallpaperPicker>());
    // Had it been selected anyway, it leaves the history; the picker stays.
    c()->selectBackgroundImage(picker, gone);
    EXPECT_EQ(c()->history, QStringList{copy});
    EXPECT_TRUE(find<AppearanceWallpaperPicker>());
    // The picker's clear closes only the picker, keeping the image and its copy.
    window->settle();
    window->click(picker->clearButton());
    ASSERT_TRUE(test::waitUntil([&] { return !find<AppearanceWallpaperPicker>(); }));
    EXPECT_FALSE(themeService().backgroundImage);
    // Clearing differs from removeBackgroundImage here: the wallpaper is unset but the file stays,
    // which lets the next step select the same copy again.
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_TRUE(SettingsView::current());
    // The page's clear button leaves the settings window open.
    c()->selectBackgroundImage(nullptr, copy);
    window->settle();
    window->click(page->clearWallpaperButton());
    window->settle();
    EXPECT_FALSE(themeService().backgroundImage);
    EXPECT_TRUE(SettingsView::current());
    EXPECT_FALSE(page->opacityRow()->isVisible());
}

TEST_F(AppearanceSettingsTest, MaskSwatchesOpacityStepsAndTheContrastTable) {
    // The mark has to stand out from the mask's colour: black on the light ones, white on black.
    // White and black each appear with alpha 0x80 and 0x60 to show that the alpha doesn't change
    // the choice.
    const struct {
        quint32 argb;
        QColor mark;
    } contrast[] = {
        {0x80FFFFFF, Qt::black}, {0x80E3F2FD, Qt::black}, {0x80F5F5F5, Qt::black},
        {0x60FFFFFF, Qt::black}, {0x80000000, Qt::white}, {0x60000000, Qt::white},
    };
    for (const auto &k : contrast)
        EXPECT_EQ(AppearanceSettingsController::contrastColor(QColor::fromRgba(k.argb)), k.mark) << std::hex << k.argb;
    const QString source = picture(QStringLiteral("mask.png"));
    AppearanceSettingsController::imagePicker() = [source](QWidget *) { return source; };
    AppearanceSettingsView *page = openAppearance();
    // The mask and opacity rows are shown only while a wallpaper is set, so one is picked before
    // the swatches are clicked.
    test::run(c()->pickBackgroundImage(nullptr));
    window->settle();
    ASSERT_EQ(page->swatches().size(), 7);
    for (AppearanceMaskSwatch *s : page->swatches())
        EXPECT_FALSE(s->isSelected());
    window->click(page->swatches().at(2));
    window->settle();
    EXPECT_EQ(themeService().backgroundImageColor->toArgb32(), 0x80000000u);
    // The colour is stored as unsigned decimal text, here "2147483648". That is one more than a
    // signed 32-bit integer can hold, so reading it back as signed would fail.
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::backgroundImageColor), QString::number(0x80000000u));
    EXPECT_TRUE(page->swatches().at(2)->isSelected());
    EXPECT_EQ(page->swatches().at(2)->borderWidth(), 2);
    // The transparent swatch stores no mask; then none is marked, not even it.
    window->click(page->swatches().at(0));
    window->settle();
    EXPECT_FALSE(themeService().backgroundImageColor);
    for (AppearanceMaskSwatch *s : page->swatches())
        EXPECT_FALSE(s->isSelected());

    SettingsSlider *opacity = page->opacitySlider()->slider();
    // The step is 0.05: 0.52 is 10.4 steps and goes down to 10, which is 0.5; 0.53 is 10.6 steps
    // and goes up to 11, which is 0.55.
    EXPECT_DOUBLE_EQ(opacity->snap(0.52), 0.5);
    EXPECT_DOUBLE_EQ(opacity->snap(0.53), 0.55);
    opacity->step(-3);
    window->settle();
    // Three steps down from 1.0 give 0.85, compared with a tolerance because 0.05 has no exact
    // binary form.
    EXPECT_NEAR(themeService().backgroundImageOpacity, 0.85, 1e-9);
    // With one decimal, 0.85 prints as 0.8 or 0.9 depending on the last bit of the double, so the
    // expected text is made from the stored value instead of being written out.
    EXPECT_EQ(page->opacitySlider()->valueLabel()->text(), QString::number(themeService().backgroundImageOpacity, 'f', 1));
}

TEST_F(AppearanceSettingsTest, PicturesAreDecodedSmallAndAHugeHeaderIsNeverDecoded) {
    const QString big = picture(QStringLiteral("big.png"), QSize(3000, 2000));
    const QImage thumb = SettingsThumbnails::decode(big, QSize(120, 120));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_LE(thumb.width(), 3000);
    // The thumbnail must still cover the 120 pixels asked for, yet hold at most 160000 pixels of
    // the source's 6 million. Shrunk to a height of 120, the picture would be 180 × 120, well
    // inside that.
    EXPECT_GE(thumb.height(), 120);
    EXPECT_LE(qint64(thumb.width()) * thumb.height(), qint64(200) * 200 * 4);
    const QString huge = pictures.filePath(QStringLiteral("huge.png"));
    appearanceWriteHeaderOnlyPng(huge, 40000, 40000);
    // A null image alone would also come from a decode that was tried and failed. The unchanged
    // counter shows that none was started; at four bytes a pixel this size would take 6.4 GB.
    const int before = SettingsThumbnails::decodeCount();
    EXPECT_TRUE(SettingsThumbnails::decode(huge, QSize(120, 120)).isNull());
    EXPECT_EQ(SettingsThumbnails::decodeCount(), before);
    EXPECT_TRUE(test::run(SettingsThumbnails::load(huge, QSize(60, 60))).isNull());
    // The view shows the placeholder for it, off the UI thread.
    openWindow();
    // Both views live on the stack although they have a parent. They are destroyed at the end of
    // the test, before the fixture takes the window down, and so leave the parent before it could
    // delete them.
    SettingsImageView view(huge);
    view.setParent(&window->window);
    view.setGeometry(10, 10, 80, 80);
    view.show();
    EXPECT_TRUE(test::waitUntil([&] { return view.failed(); }));
    EXPECT_FALSE(view.isLoaded());
    // The counterpart with a good file: it loads in the same kind of view, so the failure above
    // comes from the picture and not from the set-up.
    SettingsImageView ok(big);
    ok.setParent(&window->window);
    ok.setGeometry(100, 10, 80, 80);
    ok.show();
    EXPECT_TRUE(test::waitUntil([&] { return ok.isLoaded(); }));
}

// The font size slider at 20 scales the page's texts by 20/16 at once (the page was
// pixel-identical at every size): each text box of the kit grows by a quarter, within rounding.
TEST_F(AppearanceSettingsTest, TheFontSizeSliderScalesThePagesTexts) {
    // The root view's part (the test window has none): the kit's text scale follows the theme
    // service's font size.
    const auto follow = themeService().addListener([] { setTextScale(themeService().fontSize / 16.0); });
    // A scope guard: a shared_ptr runs its deleter even for a null pointer, and does so when an
    // ASSERT leaves the test early. The listener goes first, so setting the size back can't call
    // it, and the scale is then reset directly.
    const std::shared_ptr<void> restore(nullptr, [follow](void *) {
        themeService().removeListener(follow);
        themeService().fontSize = 16;
        setTextScale(1.0);
    });
    AppearanceSettingsView *page = openAppearance();
    // Collects the texts that would show if the page itself is shown; those in hidden rows, such
    // as the opacity row without a wallpaper, are left out.
    const auto texts = [&] {
        QList<DesktopText *> shown;
        for (DesktopText *t : page->findChildren<DesktopText *>())
            if (t->isVisibleTo(page) && !t->text().isEmpty())
                shown << t;
        return shown;
    };
    // These pointers are used again after the slider has moved, so the test also relies on the
    // page keeping its text widgets when the font size changes, not building new ones.
    const QList<DesktopText *> before = texts();
    ASSERT_GE(before.size(), 6);
    DesktopText *heading = nullptr;
    for (DesktopText *t : before)
        if (t->text() == QStringLiteral("字体大小"))
            heading = t;
    ASSERT_NE(heading, nullptr);
    QMap<DesktopText *, std::pair<int, int>> sizes; // font pixels, one-line height
    for (DesktopText *t : before)
        sizes[t] = {t->textFont().pixelSize(), t->heightForWidth(4000)};
    const QImage at16 = page->grab().toImage();

    SettingsSlider *font = page->fontSlider()->slider();
    font->moveTo(font->trackRect().right() + 50);
    window->settle();
    ASSERT_EQ(themeService().fontSize, 20.0);
    EXPECT_EQ(page->fontSlider()->valueLabel()->text(), QStringLiteral("20"));
    // 20/16 is 1.25, and halves round up: a 14 pixel font gives 17.5 and so 18.
    EXPECT_EQ(heading->textFont().pixelSize(), std::lround(sizes[heading].first * 1.25));
    for (DesktopText *t : before) {
        SCOPED_TRACE(t->text().toStdString());
        const auto [pixels, height] = sizes[t];
        EXPECT_EQ(t->textFont().pixelSize(), std::max(1L, std::lround(pixels * 1.25)));
        // Line heights come from the font's metrics at whole pixel sizes and don't grow exactly in
        // proportion, hence the two pixels of tolerance.
        EXPECT_NEAR(t->heightForWidth(4000), height * 1.25, 2.0);
    }
    // The sizes above are only what the widgets report; comparing the pictures shows that the
    // change is also painted.
    EXPECT_NE(page->grab().toImage(), at16);
}

// The AI team look: the name hash and accents, tones, palette roles in both
// brightnesses, row surfaces, avatars (initial, colour, pictures) and badges.
#include "../../desktop_kit/kit_test_window.h"

#include "kit/theme/theme_presets.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/account/ui/account_avatar.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

DesktopTheme teamStyleTheme(Brightness b) { return DesktopTheme::of(b); }

// Hidden texts count as well, since these tests never call show on the widgets they build.
QStringList teamStyleTexts(QWidget *w) {
    QStringList out;
    for (auto *t : w->findChildren<DesktopText *>())
        out << t->text();
    return out;
}

// The widget alone on a transparent ground.
QImage teamStyleRender(QWidget *w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out the window background flag keeps unpainted pixels transparent; the check on the
    // avatar's corner depends on it.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Pins exact hash values because a name's accent colour is derived from them: a changed hash would
// recolour existing names.
TEST(DesktopAiTeamStyleTest, NameHashAndAccentsAreStable) {
    struct Case {
        QString text;
        std::uint32_t hash;
    };
    const Case cases[] = {{QStringLiteral("muted"), 0x03253355u},
                          {QStringLiteral("在线"), 0x0B24B7EFu},
                          {QStringLiteral("AI"), 0x3704A4B5u},
                          {QStringLiteral("abc"), 0x2D131F5Bu}};
    // The inputs cover ASCII and Chinese text, and each expected value fits in 30 bits, the width
    // the hash is masked to further down.
    for (const auto &c : cases)
        EXPECT_EQ(DesktopAiTeamStyle::textHash(c.text), c.hash) << c.text.toStdString();

    const DesktopTheme light = teamStyleTheme(Brightness::light);
    EXPECT_EQ(DesktopAiTeamStyle::accentForText(light, QStringLiteral("AI")), DesktopLayoutTokens::amberColor(light));
    EXPECT_EQ(DesktopAiTeamStyle::accentForText(light, QStringLiteral("abc")), DesktopLayoutTokens::blueColor(light));
    // Blank text, whether empty, spaces or tabs and line breaks, takes the primary colour instead
    // of a hashed slot.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")})
        EXPECT_EQ(DesktopAiTeamStyle::accentForText(light, blank), DesktopLayoutTokens::primaryColor(light));
    // The untrimmed text is hashed: a leading blank changes the hash, not the initial.
    EXPECT_NE(DesktopAiTeamStyle::textHash(QStringLiteral(" AI")), DesktopAiTeamStyle::textHash(QStringLiteral("AI")));
    EXPECT_EQ(DesktopAiTeamStyle::avatarInitial(QStringLiteral(" AI")), QStringLiteral("A"));
    // A character beyond the basic plane counts as its two units.
    const QString emoji = QString::fromUtf8("😀");
    // Confirms the surrogate pair (0xD83D, 0xDE00) before hashing. Hashing the single code point
    // 0x1F600 would give another value.
    ASSERT_EQ(emoji.size(), 2);
    std::uint32_t h = 0;
    // Recomputes the hash independently, in the Jenkins one-at-a-time pattern: each UTF-16 unit is
    // added and mixed by shifts of 10 and 6, then the closing shifts of 3, 11 and 15 follow. The
    // arithmetic is unsigned 32-bit, so overflow wraps as the hash needs.
    for (const QChar u : emoji) {
        h += u.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    // The result keeps the low 30 bits, and a zero becomes 1, so the hash is never 0.
    EXPECT_EQ(DesktopAiTeamStyle::textHash(emoji), (h & 0x3FFFFFFFu) ? (h & 0x3FFFFFFFu) : 1u);

    const QList<QColor> accents = DesktopAiTeamStyle::accentColors(light);
    // Stops here on another size, since the slot arithmetic below assumes four accents and
    // accents[0] is read.
    ASSERT_EQ(accents.size(), 4);
    // The sign is dropped, not wrapped: the expected colours fit the magnitude modulo 4, where -5
    // gives 5 and then slot 1 (amber). A wrapping modulo would give slot 3, the blue that index 7
    // lands on.
    EXPECT_EQ(DesktopAiTeamStyle::accentForIndex(light, -5), DesktopLayoutTokens::amberColor(light));
    EXPECT_EQ(DesktopAiTeamStyle::accentForIndex(light, 7), DesktopLayoutTokens::blueColor(light));
    // The magnitude of the smallest int does not fit in an int, so plain negation would overflow.
    // As 2147483648 it divides by 4 exactly, hence slot 0.
    EXPECT_EQ(DesktopAiTeamStyle::accentForIndex(light, std::numeric_limits<int>::min()), accents[0]);

    // Another brightness or preset keeps the slot and takes its colour.
    for (const auto &preset : DesktopThemePresets::all()) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            // The preset's half has to match the brightness, or the theme would mix a dark palette
            // with light roles.
            const DesktopTheme c = DesktopTheme::of(b, b == Brightness::dark ? preset.dark : preset.light);
            EXPECT_EQ(DesktopAiTeamStyle::accentForText(c, QStringLiteral("AI")), DesktopLayoutTokens::amberColor(c));
            EXPECT_EQ(DesktopAiTeamStyle::accentForText(c, QStringLiteral("abc")), DesktopLayoutTokens::blueColor(c));
        }
    }
}

TEST(DesktopAiTeamStyleTest, PaletteRolesTonesAndSurfaces) {
    // Colours are written as 0xAARRGGBB, so the leading FF makes each one opaque and comparing
    // rgba() checks the alpha too.
    struct Case {
        Brightness brightness;
        QRgb primary, strong, blue, amber, violet, rose, onDanger;
    };
    const Case cases[] = {
        {Brightness::light, 0xFF2F7ED8, 0xFF2366B6, 0xFF3293E6, 0xFFA87831, 0xFF7163A5, 0xFFA85469, 0xFFFFFFFF},
        {Brightness::dark, 0xFF6EADF5, 0xFFA9D3FF, 0xFF79C7EA, 0xFFD8B46F, 0xFFB6A5E8, 0xFFE29AAF, 0xFF300707},
    };
    for (const auto &k : cases) {
        const DesktopTheme c = teamStyleTheme(k.brightness);
        // Names the brightness in a failure, as both passes run the same lines.
        SCOPED_TRACE(c.isDark() ? "dark" : "light");
        EXPECT_EQ(DesktopLayoutTokens::primaryColor(c).rgba(), k.primary);
        EXPECT_EQ(DesktopLayoutTokens::primaryStrongColor(c).rgba(), k.strong);
        EXPECT_EQ(DesktopAiTeamStyle::dangerForegroundColor(c).rgba(), k.onDanger);
        // The muted tone is compared with its layout token because the table holds no literal for
        // it.
        const std::pair<DesktopAiTeamTone, QRgb> tones[] = {
            {DesktopAiTeamTone::primary, k.primary}, {DesktopAiTeamTone::muted, DesktopLayoutTokens::neutralMutedColor(c).rgba()},
            {DesktopAiTeamTone::blue, k.blue},       {DesktopAiTeamTone::amber, k.amber},
            {DesktopAiTeamTone::rose, k.rose},       {DesktopAiTeamTone::violet, k.violet}};
        for (const auto &[tone, rgb] : tones)
            EXPECT_EQ(DesktopAiTeamStyle::toneColor(c, tone).rgba(), rgb) << desktopAiTeamToneName(tone).toStdString();

        // Selected wins over hovered.
        EXPECT_EQ(DesktopAiTeamStyle::rowSurface(c, true, true), DesktopLayoutTokens::neutralSurfacePressedColor(c));
        EXPECT_EQ(DesktopAiTeamStyle::rowSurface(c, false, true), DesktopLayoutTokens::neutralSurfacePressedColor(c));
        // The flags are hovered, then selected: hovering alone gives the hover colour, while
        // selection gives the pressed colour with or without hover.
        EXPECT_EQ(DesktopAiTeamStyle::rowSurface(c, true, false), DesktopLayoutTokens::neutralSurfaceHoverColor(c));
        // A plain row paints nothing of its own, so alpha alone is checked and the colour channels
        // are left open.
        EXPECT_EQ(DesktopAiTeamStyle::rowSurface(c, false, false).alpha(), 0);

        const QColor hairline = DesktopAiTeamStyle::line(c);
        // The tolerance leaves room for alpha stored in 8 bits: 0.08 of 255 is 20.4, and 20/255
        // reads back as about 0.078.
        EXPECT_NEAR(hairline.alphaF(), 0.08, 0.005);
        // The line is white on dark and black on light, with the alpha doing the softening.
        EXPECT_EQ(hairline.red(), c.isDark() ? 255 : 0);
        EXPECT_NEAR(DesktopAiTeamStyle::line(c, 0.3).alphaF(), 0.3, 0.005);
        EXPECT_EQ(DesktopAiTeamStyle::cardSurface(c), DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.96));
        const auto card = DesktopAiTeamStyle::softCardDecoration(c);
        EXPECT_EQ(card.radius, 8);
        EXPECT_FALSE(card.bottomBorderOnly);
        const auto header = DesktopAiTeamStyle::panelHeaderDecoration(c);
        EXPECT_EQ(header.fill, DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
        EXPECT_TRUE(header.bottomBorderOnly);
        const auto field = DesktopAiTeamStyle::fieldDecoration(c, QStringLiteral("名称"), QStringLiteral("输入名称"));
        EXPECT_TRUE(field.dense && field.filled);
        EXPECT_EQ(field.labelText, QStringLiteral("名称"));
        EXPECT_EQ(field.hintText, QStringLiteral("输入名称"));
        EXPECT_EQ(field.focusedBorder, colorAtAlpha(DesktopLayoutTokens::primaryColor(c), 0.52));
        const auto danger = DesktopAiTeamStyle::dangerActionButtonStyle(c);
        // The danger button shares its fill with the rose tone, so a change to that role has to
        // change both expectations through the one table entry.
        EXPECT_EQ(danger.resolvedBackground({}, c).rgba(), k.rose);
        EXPECT_EQ(danger.resolvedForeground({}, c).rgba(), k.onDanger);
        EXPECT_TRUE(danger.shrinkTapTarget);
        EXPECT_EQ(DesktopAiTeamStyle::sidebarTitleStyle(c, true).weight, 700);
        EXPECT_EQ(DesktopAiTeamStyle::sidebarTitleStyle(c, false).color, DesktopLayoutTokens::neutralTextColor(c));
        EXPECT_EQ(DesktopAiTeamStyle::detailTitleStyle(c).size, 15.0);
    }
    // The name carries the enum's type as a prefix, not just the value.
    EXPECT_EQ(desktopAiTeamToneName(DesktopAiTeamTone::muted), QStringLiteral("DesktopAiTeamTone.muted"));
}

// The avatars are children of the window, so they need no deletion here and are gone when it goes
// out of scope.
TEST(DesktopAiTeamStyleTest, AvatarShowsTheInitialOrThePicture) {
    kit_test::KitWindow w(QSize(300, 200));
    struct Case {
        QString name;
        QString initial;
    };
    // The initial is the first character after trimming, in upper case: "  alice  " gives "A" and
    // "édith" gives "É". Chinese characters stay as they are, and a name with nothing left gives
    // "?".
    const Case cases[] = {{QStringLiteral("  alice  "), QStringLiteral("A")}, {QString(), QStringLiteral("?")},
                          {QStringLiteral("   "), QStringLiteral("?")},      {QStringLiteral("张三"), QStringLiteral("张")},
                          {QStringLiteral("édith"), QStringLiteral("É")}};
    for (const auto &c : cases) {
        auto *a = qobject_cast<DesktopAiTeamAvatar *>(DesktopAiTeamStyle::avatar(c.name, 36, {}, &w.window));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->initial(), c.initial) << c.name.toStdString();
        EXPECT_EQ(a->size(), QSize(36, 36));
        EXPECT_FALSE(a->showsImage());
    }

    // The colour argument replaces the accent for the fill.
    auto *red = qobject_cast<DesktopAiTeamAvatar *>(
        DesktopAiTeamStyle::avatar(QStringLiteral("AI"), 32, {.color = QColor(Qt::red)}, &w.window));
    EXPECT_EQ(red->accent(), QColor(Qt::red));
    const QImage painted = teamStyleRender(red);
    // In a 32 pixel avatar this point lies 13 pixels above the centre: inside the radius of 16 but
    // near the rim, away from the letter, so it samples the fill alone.
    const QColor fill = painted.pixelColor(16, 3);
    EXPECT_GT(fill.red(), 200);
    EXPECT_LT(fill.green(), 30);
    // The fill is a faint tint at about 12% alpha. Its red still reads above 200 because the image
    // has straight, not premultiplied, alpha.
    EXPECT_NEAR(fill.alphaF(), 0.12, 0.03);
    // Corners are outside the circle.
    EXPECT_EQ(painted.pixelColor(0, 0).alpha(), 0);

    // Pictures: an empty address, a missing file, a refused connection, a real file.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("头像.png"));
    // One flat colour makes the check at the centre independent of how a 64 by 40 picture is
    // scaled or cropped into a square avatar.
    QImage green(64, 40, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(picture));
    // Listening for a moment obtains a port the system had free. The address is built before
    // close() because a closed server reports port 0; afterwards a connection to it should be
    // refused without leaving the machine.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/a.png").arg(closed.serverPort());
    closed.close();
    auto *none = qobject_cast<DesktopAiTeamAvatar *>(DesktopAiTeamStyle::avatar(QStringLiteral("B"), 32, {.imageUrl = QString()}, &w.window));
    auto *missing = qobject_cast<DesktopAiTeamAvatar *>(
        DesktopAiTeamStyle::avatar(QStringLiteral("B"), 32, {.imageUrl = dir.filePath(QStringLiteral("none.png"))}, &w.window));
    auto *failing = qobject_cast<DesktopAiTeamAvatar *>(DesktopAiTeamStyle::avatar(QStringLiteral("B"), 32, {.imageUrl = refused}, &w.window));
    // The same picture is given once as a file URL and once as a plain path; both forms must load.
    auto *file = qobject_cast<DesktopAiTeamAvatar *>(
        DesktopAiTeamStyle::avatar(QStringLiteral("B"), 32, {.imageUrl = QUrl::fromLocalFile(picture).toString()}, &w.window));
    auto *path = qobject_cast<DesktopAiTeamAvatar *>(DesktopAiTeamStyle::avatar(QStringLiteral("B"), 32, {.imageUrl = picture}, &w.window));
    // Waits until the failure is recorded, so the checks below see the avatar's settled fallback
    // and not a download still in progress.
    EXPECT_TRUE(test::waitUntil([&] { return AccountAvatarCache::instance().hasFailed(refused); }, 10s));
    EXPECT_FALSE(none->showsImage());
    EXPECT_FALSE(missing->showsImage());
    EXPECT_FALSE(failing->showsImage());
    EXPECT_TRUE(file->showsImage());
    EXPECT_TRUE(path->showsImage());
    const QImage shown = teamStyleRender(path);
    // The initial would be drawn at the centre, so strong green with little red here means the
    // picture has taken its place.
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.green(), 200); // the picture covers the circle, not the initial
    EXPECT_LT(centre.red(), 30);
}

TEST(DesktopAiTeamStyleTest, BadgesAndIndicator) {
    kit_test::KitWindow w(QSize(300, 200));
    QWidget *online = DesktopAiTeamStyle::onlineBadge(true, &w.window);
    QWidget *offline = DesktopAiTeamStyle::onlineBadge(false, &w.window);
    QWidget *muted = DesktopAiTeamStyle::badge(QStringLiteral("离线"), DesktopAiTeamTone::muted, &w.window);
    EXPECT_EQ(teamStyleTexts(online), QStringList{QStringLiteral("在线")});
    // The offline badge must match a plain muted badge in text and object name, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(teamStyleTexts(offline), teamStyleTexts(muted));
    EXPECT_EQ(offline->objectName(), muted->objectName());
    for (QWidget *b : {online, offline, muted})
        EXPECT_GE(b->sizeHint().height(), 22);
    // The colour is passed as a function of the theme, so it can be worked out for whichever theme
    // applies. Of the two sizes, the last is the outer box, as the size check shows.
    QWidget *icon = DesktopAiTeamStyle::tonalIcon([](const DesktopTheme &c) { return DesktopLayoutTokens::violetColor(c); },
                                                  QStringLiteral("package"), 18, 32, &w.window);
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_EQ(DesktopAiTeamStyle::loadingIndicator(&w.window)->size(), QSize(22, 22));
}

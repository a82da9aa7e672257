// Journeys of the real program through the whiteboard panels' screens on their own X display:
// a real click on the inspector's fill button opens the colour picker as a window of its own,
// typed hexadecimal digits pick red and Enter applies it to the shape; a real click on a
// mind-map root's "插入" opens the link dialog, where a typed address and Enter set the link.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace zorv::test;

// The numbers after "[WhiteboardPanels] <what>: " in the program's output, once it said them.
QList<int> panelsJourneyNumbers(JourneyProgram &app, const QString &what, int count) {
    QList<int> out;
    journeyWait([&] {
        const QRegularExpression line(QStringLiteral("\\[WhiteboardPanels\\] %1: ([-0-9,]+)").arg(QRegularExpression::escape(what)));
        const QRegularExpressionMatch m = line.match(app.output());
        if (!m.hasMatch())
            return false;
        out.clear();
        for (const QString &n : m.captured(1).split(u','))
            out << n.toInt();
        return out.size() == count;
    }, 60000);
    return out;
}

QString panelsJourneySaid(JourneyProgram &app, const QString &what) {
    QString said;
    journeyWait([&] {
        const QRegularExpression line(QStringLiteral("\\[WhiteboardPanels\\] %1: ([^\\n]*)").arg(QRegularExpression::escape(what)));
        const QRegularExpressionMatch m = line.match(app.output());
        said = m.captured(1).trimmed();
        return m.hasMatch();
    }, 30000);
    return said;
}

// The program in screenshot mode on one scene of the panels page, as the test's user on its display.
struct PanelsJourney {
    const XJourneyDisplay &x;
    const QString home;
    QTemporaryDir shots;
    std::unique_ptr<JourneyProgram> app;

    bool start(const QString &scene) {
        QProcessEnvironment env = x.environment(home);
        env.insert(QStringLiteral("ZORVLINE_SCREENSHOT"), QStringLiteral("/debug/whiteboard/panels-%1-light").arg(scene));
        env.insert(QStringLiteral("ZORVLINE_SCREENSHOT_DIR"), shots.path());
        app = std::make_unique<JourneyProgram>(env);
        return app->start(journeyProgram());
    }
    // The page's capture, taken once its dialog has closed.
    QImage capture() {
        QString png;
        journeyWait([&] {
            const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")});
            png = files.isEmpty() ? QString() : QDir(shots.path()).filePath(files.first());
            return !png.isEmpty() && !QImage(png).isNull();
        }, 60000);
        return QImage(png);
    }
    // Starts the scene, clicks the button the page names with the real pointer and waits for
    // the dialog that opens as its own window, of the size the page says; its picture, or a
    // null one with what went wrong in `failure`.
    QImage openDialog(const QString &scene, const QString &what, const QString &title, std::string &failure) {
        if (!start(scene)) {
            failure = "the program did not start";
            return {};
        }
        const QList<int> button = panelsJourneyNumbers(*app, what + QStringLiteral("按钮"), 2);
        if (button.size() != 2) {
            failure = app->output().toStdString();
            return {};
        }
        app->clickAt(button[0], button[1]);
        const QList<int> frame = panelsJourneyNumbers(*app, what + QStringLiteral("窗口"), 4);
        QImage shown;
        if (frame.size() == 4)
            journeyWait([&] {
                shown = grabWindow(title);
                return !shown.isNull() && shown.size() == QSize(frame[2], frame[3]);
            }, 10000);
        if (shown.isNull() || shown.size() != QSize(frame.value(2), frame.value(3)))
            failure = journeyShown(*app, scene) + app->output().toStdString();
        return failure.empty() ? shown : QImage();
    }
    // The newest visible window of that title, as the display shows it.
    QImage grabWindow(const QString &title) {
        const QStringList ids = app->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                                    .split(u'\n', Qt::SkipEmptyParts);
        return ids.isEmpty() ? QImage() : journeyGrabWindow(x.display, ids.last().trimmed());
    }
};

int pureRedPixels(const QImage &image) {
    return journeyPixels(image, image.rect(), [](const QColor &c) { return c.red() > 235 && c.green() < 25 && c.blue() < 25; });
}

} // namespace

using WhiteboardPanelsJourney = zorv::test::XJourneyTest;

TEST_F(WhiteboardPanelsJourney, TheFillButtonOpensThePickerAsItsOwnWindowAndTypedHexAppliesRed) {
    PanelsJourney j{x, h};
    std::string failure;
    // A window of its own, titled, of the dialog's size, showing the hue bar and the presets.
    const QImage picker = j.openDialog(QStringLiteral("pickwindow"), QStringLiteral("填充"), QStringLiteral("颜色选择器"), failure);
    ASSERT_FALSE(picker.isNull()) << failure;
    JourneyProgram &app = *j.app;
    const auto near = [](QRgb want) {
        return [want](const QColor &c) {
            return std::abs(c.red() - qRed(want)) < 12 && std::abs(c.green() - qGreen(want)) < 12 &&
                   std::abs(c.blue() - qBlue(want)) < 12;
        };
    };
    EXPECT_GT(journeyPixels(picker, picker.rect(), near(0x4CAF50)), 5);   // the hue bar's green
    EXPECT_GT(journeyPixels(picker, picker.rect(), near(0x8B5CF6)), 100); // a violet preset dot
    EXPECT_EQ(pureRedPixels(picker), 0);
    picker.save(QDir::current().absoluteFilePath(QStringLiteral("zorvline_whiteboard_picker_window.png")));

    // The hexadecimal field: every digit typed, red is shown as soon as six are there.
    const QList<int> hex = panelsJourneyNumbers(app, QStringLiteral("HEX"), 2);
    ASSERT_EQ(hex.size(), 2);
    app.clickAt(hex[0], hex[1]);
    app.key(QStringLiteral("ctrl+a"));
    app.type(QStringLiteral("ff0000"));
    ASSERT_TRUE(journeyWait([&] { return pureRedPixels(j.grabWindow(QStringLiteral("颜色选择器"))) > 200; }, 10000))
        << app.output().toStdString();
    app.key(QStringLiteral("Return")); // the default button applies
    EXPECT_EQ(panelsJourneySaid(app, QStringLiteral("填充结果")), u"#ffff0000") << app.output().toStdString();
    const QImage shot = j.capture();
    ASSERT_FALSE(shot.isNull()) << app.output().toStdString();
    EXPECT_GT(pureRedPixels(shot), 10000); // the 200 x 110 shape filled red on the board
    app.quit();
}

TEST_F(WhiteboardPanelsJourney, TheLinkDialogOpensFromTheInspectorAndATypedAddressIsSaved) {
    PanelsJourney j{x, h};
    std::string failure;
    const QImage dialog = j.openDialog(QStringLiteral("link"), QStringLiteral("链接"), QStringLiteral("插入链接"), failure);
    ASSERT_FALSE(dialog.isNull()) << failure;
    JourneyProgram &app = *j.app;
    EXPECT_GT(journeyDarkPixels(dialog, dialog.rect()), 100); // its title and labels
    dialog.save(QDir::current().absoluteFilePath(QStringLiteral("zorvline_whiteboard_link_dialog.png")));
    // The field has the focus: the address goes in as typed and Enter saves it.
    app.type(QStringLiteral("example.org/页面"));
    app.key(QStringLiteral("Return"));
    EXPECT_EQ(panelsJourneySaid(app, QStringLiteral("链接结果")), u"example.org/页面") << app.output().toStdString();
    const QImage shot = j.capture();
    ASSERT_FALSE(shot.isNull()) << app.output().toStdString();
    shot.save(QDir::current().absoluteFilePath(QStringLiteral("zorvline_whiteboard_link_saved.png")));
    app.quit();
}

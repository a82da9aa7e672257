// Typing Chinese, accented letters and emoji into a real Qt program with xdotool, as the
// journeys do, while the program is slow to take its events (as under load): the journey's
// display binds the text's characters to keys of their own first, so none is lost or
// changed on the way. The reader is this test executable in a child mode, a line edit on
// the journey's X server that takes 80 ms over every key.
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>

namespace {

const char *const kJourneyKeyReader = "journey-key-reader";

// Slow over every key; tells how many it has taken.
class JourneyKeySlowReader : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            QThread::msleep(80);
            std::cout << "keys:" << ++_keys << std::endl;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int _keys = 0;
};

const zorv::test::ChildMode journeyKeyReader(kJourneyKeyReader, [] {
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("journey-key-reader"));
    edit.resize(600, 60);
    JourneyKeySlowReader slow;
    edit.installEventFilter(&slow);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString &text) {
        std::cout << "text:" << text.toStdString() << std::endl;
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    std::cout << "ready" << std::endl;
    zorv::test::pump(std::chrono::seconds(60)); // ended by the parent
    return 0;
});

// The reader on the display, the pointer over it (the display's focus follows the pointer).
struct JourneyKeyReaderProcess {
    QProcess process;
    QString output;
    QProcessEnvironment env;
    QString window;

    bool start(const zorv::test::XJourneyDisplay &x, const QString &home) {
        env = x.environment(home);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(kJourneyKeyReader)});
        return zorv::test::journeyWait([&] {
            read();
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^journey-key-reader$")})
                         .section(u'\n', 0, 0);
            return output.contains(QStringLiteral("ready")) && !window.isEmpty();
        }, 30000) && !xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("300"),
                               QStringLiteral("30"), QStringLiteral("click"), QStringLiteral("1")})
                         .contains(QStringLiteral("error"));
    }
    void read() {
        process.waitForReadyRead(50);
        output += QString::fromUtf8(process.readAll());
    }
    // The line edit's last text.
    QString text() { return last(QStringLiteral("text:")); }
    // The key presses it has taken.
    int keys() { return last(QStringLiteral("keys:")).toInt(); }
    QString last(const QString &prefix) {
        read();
        const qsizetype at = output.lastIndexOf(prefix);
        return at < 0 ? QString() : output.mid(at + prefix.size()).section(u'\n', 0, 0);
    }
    QString xdotool(const QStringList &args) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    }
    ~JourneyKeyReaderProcess() {
        process.kill();
        process.waitForFinished(5000);
    }
};

const QString kJourneyKeysText = QStringLiteral("Hello 你好世界 café 😀 你好");

// The journey's display with the reader on it, the pointer over it.
class JourneyKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zorv::test::journeyToolsFound())
            GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
        ASSERT_TRUE(x.start());
        ASSERT_TRUE(reader.start(x, home.path())) << reader.output.toStdString();
    }
    void typeText() {
        reader.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kJourneyKeysText});
    }
    zorv::test::XJourneyDisplay x;
    QTemporaryDir home;
    JourneyKeyReaderProcess reader; // goes before the display
};

} // namespace

TEST_F(JourneyKeys, CharactersOffTheKeyboardReachASlowProgramWhole) {
    ASSERT_TRUE(zorv::test::journeyBindKeys(x.display, kJourneyKeysText));
    typeText();
    EXPECT_TRUE(zorv::test::journeyWait([&] { return reader.text() == kJourneyKeysText; }, 30000))
        << "read: " << reader.text().toStdString();
}

// What the binding mends: xdotool's own way (a spare key bound for one press and unbound at
// once) loses and changes characters when the program reads the keyboard map late.
TEST_F(JourneyKeys, WithoutTheirOwnKeysASlowProgramLosesThem) {
    typeText();
    const int presses = int(kJourneyKeysText.toUcs4().size());
    ASSERT_TRUE(zorv::test::journeyWait([&] { return reader.keys() >= presses; }, 30000)) << reader.output.toStdString();
    EXPECT_NE(reader.text(), kJourneyKeysText);
    EXPECT_TRUE(reader.text().startsWith(QStringLiteral("Hello "))) << reader.text().toStdString();
}

// With the reader on the display all along: the server resets its keyboard when its last client goes.
TEST_F(JourneyKeys, BindingIsKeptAndRefusedWhenTheKeysRunOut) {
    using zorv::test::journeyBindKeys;
    EXPECT_TRUE(journeyBindKeys(x.display, QStringLiteral("plain ASCII only")));
    EXPECT_TRUE(journeyBindKeys(x.display, QStringLiteral("你好")));
    // Bound already: binding again takes no key, so the same characters fit again and again.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(journeyBindKeys(x.display, QStringLiteral("你好"))) << i;
    // More characters than the keyboard has keys for: refused, not silently left half-bound.
    QString many;
    for (char16_t c = 0x4E00; c < 0x4E00 + 400; ++c)
        many += QChar(c);
    EXPECT_FALSE(journeyBindKeys(x.display, many));
    EXPECT_FALSE(journeyBindKeys(QStringLiteral(":no-such-display"), QStringLiteral("你")));
}

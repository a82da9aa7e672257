// Starts the real executable on the test run's X display and looks at its window.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHostAddress>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <functional>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
// How many distinct colours a region shows; a blank window has one.
int distinctColours(const QImage &image, const QRect &region) {
    QSet<QRgb> colours;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
// A new user's environment: its own home and runtime directory (the single-instance lock lives there).
QProcessEnvironment userEnvironment(const QTemporaryDir &home) { return test::freshUserEnvironment(home.path()); }

struct App {
    QProcess process;
    QString output;
    explicit App(const QProcessEnvironment &env) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ZORVLINE_EXE), {});
    }
    ~App() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
    bool waitFor(const QString &text, std::chrono::milliseconds timeout = 30s) {
        return test::waitUntil(
            [&] {
                output += QString::fromUtf8(process.readAll());
                return output.contains(text);
            },
            timeout);
    }
};

// Asks the X window of the given title and process to close, as a window manager's close button does.
bool closeWindowTitled(const QByteArray &title, qint64 pid) {
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return false;
    auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS"), deleteWindow = atom("WM_DELETE_WINDOW");
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING"), netPid = atom("_NET_WM_PID");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    bool sent = false;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !sent; ++i) {
            xcb_get_property_reply_t *p =
                xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], netName, utf8, 0, 256), nullptr);
            xcb_get_property_reply_t *owner =
                xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], netPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                              *static_cast<const uint32_t *>(xcb_get_property_value(owner)) == uint32_t(pid);
            free(owner);
            // Only a shown window: a close before the first show would be undone by the show.
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (ours && viewable && p &&
                QByteArray(static_cast<const char *>(xcb_get_property_value(p)), xcb_get_property_value_length(p)) == title) {
                xcb_client_message_event_t ev{};
                ev.response_type = XCB_CLIENT_MESSAGE;
                ev.format = 32;
                ev.window = children[i];
                ev.type = protocols;
                ev.data.data32[0] = deleteWindow;
                ev.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
                sent = true;
            }
            free(p);
        }
        free(tree);
    }
    // A round trip before leaving: the server may close a connection that hung up before it has
    // read the connection's last requests, and the message would be lost.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return sent;
}
} // namespace

TEST(Runner, StartsAndShowsItsMainWindow) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X server (Xvfb or the test command's display)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    QTemporaryDir home;
    QProcess app;
    app.setProcessEnvironment(userEnvironment(home));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(ZORVLINE_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString output;
    const bool shown = test::waitUntil(
        [&] {
            output += QString::fromUtf8(app.readAll());
            return output.contains(QStringLiteral("window setBackgroundColor")) &&
                   output.contains(QStringLiteral("database dir:"));
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(shown) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[INFO][")));
    // The folder is made right after the line is logged: under load the check can come first.
    EXPECT_TRUE(test::waitUntil(
        [&] { return QDir(home.filePath(QStringLiteral("data/zorvline/databases/config_store"))).exists(); },
        std::chrono::seconds(30)));

    // Capture the screen until the window has painted its content.
    QImage shot;
    const bool painted = test::waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QRect centre(shot.width() / 2 - 300, shot.height() / 2 - 200, 600, 400);
            return distinctColours(shot, centre) > 8;
        },
        std::chrono::seconds(20));
    const QString png = QDir::current().absoluteFilePath(QStringLiteral("zorvline_main_window.png"));
    shot.save(png);
    EXPECT_TRUE(painted) << "window not painted; screenshot in " << png.toStdString();

    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished();
    }
}

TEST(Runner, FirstStartMakesTheDefaultSpaceAndShowsTheThemedFrame) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X server (Xvfb or the test command's display)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    QTemporaryDir home;
    App app(userEnvironment(home));
    ASSERT_TRUE(app.waitFor(QStringLiteral("window setBackgroundColor"))) << app.output.toStdString();
    // The themed frame: the light theme's page surface (the neutral background or the
    // white page the start route paints over it) fills the window's middle.
    QImage shot;
    const auto light = [](QRgb p) { return qRed(p) >= 0xF0 && qGreen(p) >= 0xF0 && qBlue(p) >= 0xF0; };
    const bool framed = test::waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const int x = shot.width() / 2, y = shot.height() / 2 - 150;
            return light(shot.pixel(x, y)) && light(shot.pixel(x - 200, y)) && light(shot.pixel(x + 200, y));
        },
        20s);
    const QString png = QDir::current().absoluteFilePath(QStringLiteral("zorvline_themed_frame.png"));
    shot.save(png);
    EXPECT_TRUE(framed) << "no themed frame; screenshot in " << png.toStdString();
    // The first start made the default space in the documents folder and made it current.
    const QString config = home.filePath(QStringLiteral("data/zorvline/databases/config_store"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const QString &f : QDir(config).entryList(QDir::Files)) {
                QFile file(QDir(config).filePath(f));
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains("zorvline.space.currentSpace"))
                    return true;
            }
            return false;
        },
        10s))
        << app.output.toStdString();
    // The lock file: per user, readable by its owner only.
    const QFileInfo lock(home.filePath(QStringLiteral("runtime/zorvline_desktop_single_instance.lock")));
    ASSERT_TRUE(lock.exists());
    EXPECT_EQ(lock.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST(Runner, SecondStartHandsOverAndEnds) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X server (Xvfb or the test command's display)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    QTemporaryDir home;
    App first(userEnvironment(home));
    ASSERT_TRUE(first.waitFor(QStringLiteral("window setBackgroundColor"))) << first.output.toStdString();
    App second(userEnvironment(home));
    ASSERT_TRUE(second.process.waitForFinished(15000)) << second.output.toStdString();
    second.output += QString::fromUtf8(second.process.readAll());
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_FALSE(second.output.contains(QStringLiteral("window setBackgroundColor"))) << second.output.toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(Runner, WithoutATrayClosingTheWindowEndsTheProgram) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X server (Xvfb or the test command's display)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    QTemporaryDir home;
    App app(userEnvironment(home));
    ASSERT_TRUE(app.waitFor(QStringLiteral("window setBackgroundColor"))) << app.output.toStdString();
    // The virtual display has no tray: the set-up failed and was reported.
    EXPECT_TRUE(app.waitFor(QStringLiteral("[SystemTrayService]"), 5s)) << app.output.toStdString();
    // The user closes the window once it is up (asked again while the first show may still be settling).
    const bool ended = test::waitUntil(
        [&] {
            closeWindowTitled("zorvline", app.process.processId());
            return app.process.waitForFinished(500);
        },
        15s);
    EXPECT_TRUE(ended) << app.output.toStdString();
    EXPECT_EQ(app.process.exitCode(), 0);
}

namespace {
// The addresses beyond this machine that a system call trace shows the process sending to.
QStringList outsideAddresses(const QString &trace) {
    QStringList out;
    static const QRegularExpression v4(QStringLiteral(R"re(sin_addr=inet_addr\("([0-9.]+)"\))re"));
    static const QRegularExpression v6(QStringLiteral(R"re(inet_pton\(AF_INET6, "([0-9a-fA-F:.]+)")re"));
    for (const QRegularExpression &pattern : {std::cref(v4), std::cref(v6)}) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(trace);
        while (it.hasNext()) {
            const QString address = it.next().captured(1);
            const QHostAddress host(address);
            if (!host.isLoopback() && !host.isNull() && host != QHostAddress::AnyIPv4 && host != QHostAddress::AnyIPv6)
                out.append(address);
        }
    }
    return out;
}
} // namespace

// A new user's start, the update check included, sends nothing beyond this machine: the services
// with no address configured have built-in names under "invalid", which are never looked up.
TEST(Runner, ANewUsersStartSendsNothingBeyondThisMachine) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X server (Xvfb or the test command's display)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    QTemporaryDir home;
    const QString tracePath = home.filePath(QStringLiteral("trace.txt"));
    QProcess tracer;
    // No session bus: its autolaunch would leave a bus daemon that strace follows and waits for.
    QProcessEnvironment env = userEnvironment(home);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    tracer.setProcessEnvironment(env);
    tracer.setProcessChannelMode(QProcess::MergedChannels);
    tracer.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-qq"),
                                            QStringLiteral("-e"), QStringLiteral("trace=connect,sendto,sendmsg,sendmmsg"),
                                            QStringLiteral("-o"), tracePath, QStringLiteral(ZORVLINE_EXE)});
    ASSERT_TRUE(tracer.waitForStarted(10000)) << "strace is part of the test command's packages";
    QString output;
    const auto seen = [&](const QString &text) {
        return test::waitUntil(
            [&] {
                output += QString::fromUtf8(tracer.readAll());
                return output.contains(text) || tracer.state() == QProcess::NotRunning;
            },
            60s) &&
               output.contains(text);
    };
    // The update check runs once the first screen is up; its end is logged either way.
    const bool checked = seen(QStringLiteral("[AppVersionService]"));
    if (!checked && output.contains(QStringLiteral("Operation not permitted")))
        GTEST_SKIP() << "this machine lets no process trace another: " << output.toStdString();
    EXPECT_TRUE(checked) << output.toStdString();
    // The program is strace's child; ended by its own signal, strace ends with it.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(tracer.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const qint64 program = QString::fromLatin1(children.readAll()).split(u' ', Qt::SkipEmptyParts).value(0).toLongLong();
    ASSERT_GT(program, 0);
    ::kill(pid_t(program), SIGTERM);
    if (!tracer.waitForFinished(30000)) {
        ::kill(pid_t(program), SIGKILL);
        tracer.waitForFinished(10000);
    }
    QFile trace(tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(trace.readAll());
    EXPECT_TRUE(calls.contains(QStringLiteral("connect("))) << "the trace saw the program's calls";
    const QStringList outside = outsideAddresses(calls);
    EXPECT_TRUE(outside.isEmpty()) << "sent to " << outside.join(QStringLiteral(", ")).toStdString() << "\n"
                                   << output.toStdString();
}

// A new user's start lays text out only in the theme's fonts: the system's font (the application's
// until the theme was applied) made font engines and fallback lists of its family, which the
// first screen never shows, for the loading screen's texts and as the search field was made.
TEST(Runner, ANewUsersStartAsksForNoFontOfTheSystemsFamily) {
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X server (Xvfb or the test command's display)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).families().value(0);
    const QStringList theme = {QStringLiteral("OppoSans"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")};
    if (system.isEmpty() || theme.contains(system))
        GTEST_SKIP() << "the system's font is one of the theme's: " << system.toStdString();
    QTemporaryDir home;
    QProcessEnvironment env = userEnvironment(home);
    // Qt logs each font it is asked for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.text.font.match.debug=true"));
    App app(env);
    // The update check runs once the first screen is up; its end is logged either way.
    ASSERT_TRUE(app.waitFor(QStringLiteral("[AppVersionService]"), 60s)) << app.output.toStdString();
    QSet<QString> asked;
    static const QRegularExpression request(QStringLiteral("^\\s*family: (.+?) \\["), QRegularExpression::MultilineOption);
    for (auto it = request.globalMatch(app.output); it.hasNext();)
        asked.insert(it.next().captured(1));
    ASSERT_FALSE(asked.isEmpty()) << app.output.left(4000).toStdString();
    EXPECT_FALSE(asked.contains(system)) << system.toStdString() << " among " << QStringList(asked.values()).join(u", ").toStdString();
}

// Libraries that only some later feature uses are opened by it and not mapped when the program
// starts (the loader lists what it would map and stops before running anything).
TEST(Runner, StartsWithoutTheLibrariesOnlyLaterFeaturesUse) {
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(env);
    loader.start(QStringLiteral(ZORVLINE_EXE), {});
    ASSERT_TRUE(loader.waitForFinished(30000));
    const QString mapped = QString::fromUtf8(loader.readAllStandardOutput());
    ASSERT_TRUE(mapped.contains(QStringLiteral("libQt6Widgets.so"))) << mapped.toStdString();
    struct Case {
        const char *library, *usedBy;
    };
    const Case cases[] = {
        {"libcrypto.so", "digests, encryption at rest and sync (and TLS, loaded by Qt's back end)"},
        {"libzip.so", "archives"},
        {"libQt6Multimedia.so", "the camera and sounds"},
        {"libgumbo.so", "HTML import and paste"},
        {"libqrencode.so", "QR codes"},
        {"libvterm.so", "the terminal"},
        {"libcmark-gfm", "Markdown import, paste and chat replies (with its extensions)"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(mapped.contains(QString::fromLatin1(c.library))) << c.library << ", used by " << c.usedBy << ":\n"
                                                                     << mapped.toStdString();
}

#pragma once
// A journey of the real program under real X input: an X server of the test's own (so
// no other test's window takes the keys), the program started on it as a new user,
// xdotool for the pointer and the keys, and readers of what the program stored.
//
//   XJourneyDisplay x;  x.start();
//   JourneyProgram app(x.environment(home.path()));  app.start(ZORVLINE_PROGRAM);
//   app.clickAt(318, 18);  app.type("text");  app.quit();
//
// A journey's test derives from a fixture of x_journey_test.h, which skips it and sets this up.
#include "testsupport/private_session_bus.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace zorv::test {

// How many times longer the program may take to start, and to end, in the build under
// AddressSanitizer, whose checks (the leak check as it exits above all) make both several times
// slower; 1 in the plain and the shipped builds.
constexpr int journeyStartSlowdown() {
#ifdef __SANITIZE_ADDRESS__
    return 4;
#else
    return 1;
#endif
}

// Whether Xvfb, xdotool and sqlite3 are all there.
bool journeyToolsFound();

// An Xvfb server of its own (1600 x 1000), ended with the object.
struct XJourneyDisplay {
    QProcess server;
    QString display; // ":<n>" once started
    bool start();
    // A new user's environment under `home` on this display.
    QProcessEnvironment environment(const QString &home) const;
    ~XJourneyDisplay();
};

// Gives every character of `text` that no key of the display's keyboard produces a key of its
// own, kept while the display runs. (xdotool types such a character by binding a spare key for
// that one press and unbinding it right after; a program that reads the keyboard map only when
// the change reaches it, as Qt does, may find the key unbound again under load and drop the
// character.) False when the display cannot be reached or has no key left for one of them.
bool journeyBindKeys(const QString &display, const QString &text);

// Polls the condition every 100 ms for up to `ms`.
bool journeyWait(const std::function<bool()> &condition, int ms);
// The first file of that name under the folder, at any depth; empty when none.
QString journeyFile(const QString &root, const QString &name);
// Rows of a query on a database, read with the sqlite3 tool, fields joined with ':'. A
// database a killed program left with an unfinished transaction is read as its next opening
// leaves it (the transaction rolled back); a read that fails is printed and gives no rows.
QStringList journeyRows(const QString &db, const QString &sql);
// A text field of the JSON object stored as a text under `key` in the program's
// configuration store ("config.box" under `home`); empty when missing.
QString journeyStoredField(const QString &home, const std::string &key, const std::string &field);

// Pixels of `area` for which `test` holds.
int journeyPixels(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test);
// Pixels of `area` darker than `lightness` (text, icons and the caret on the light theme's ground).
int journeyDarkPixels(const QImage &image, const QRect &area, int lightness = 100);
// Whether `area` shows a notice's red text (more than 60 pixels of a bright, saturated red).
bool journeyRedNoticeAt(const QImage &image, const QRect &area);
// Pixels of `area` whose lightness differs by more than 40 between two looks of a window; none
// when either is null or they differ in size.
int journeyChangedPixels(const QImage &before, const QImage &now, const QRect &area);

// A window of the display (an X window id, as xdotool gives it) as the display shows it now;
// null when it cannot be read.
QImage journeyGrabWindow(const QString &display, const QString &window);

// A user whose system has no keyring: the journey's display and a session bus of the test's
// own, on which no Secret Service runs.
struct XJourneyWithoutKeyring {
    PrivateSessionBus bus;
    XJourneyDisplay x;
    // Empty once both run, else what did not start.
    std::string start();
    // A new user's environment under `home` on the display, with that bus.
    QProcessEnvironment environment(const QString &home) const;
};

class JourneyProgram;
// For a failing step's message: the window as it is shown now, kept as "<name>-<pid>.png" in the
// temporary folder; empty when it cannot be read.
std::string journeyShown(const JourneyProgram &app, const QString &name);
// Clicks at the place until the window shows what `shows` looks for, for up to 30 s (a click
// before the page is there is lost on a loaded machine).
bool journeyClickUntil(JourneyProgram &app, int x, int y, const std::function<bool(const QImage &)> &shows);
// Looks for text (more than 20 pixels darker than `lightness`) in the area of the window.
std::function<bool(const QImage &)> journeyTextAt(QRect area, int lightness = 100);

// The program on the journey's display: its console output and its main window.
class JourneyProgram {
public:
    explicit JourneyProgram(QProcessEnvironment env) : _env(std::move(env)) {}
    ~JourneyProgram();
    // Starts it and waits for its window and for the default space to be ready (made and
    // upgraded on a first start, found up to date on a later one).
    bool start(const QString &program, int ms = 30000);
    // Everything the program printed so far.
    const QString &output();
    void clickAt(int x, int y);
    // Binds the text's characters to keys first (journeyBindKeys), then types it.
    void type(const QString &text, int delayMs = 60);
    void key(const QString &keys);
    // Ends it the way the desktop does (SIGTERM) and waits.
    bool quit();
    // Waits up to `ms` for it to end by itself (its window closed); true with exit code 0.
    bool waitForExit(int ms);
    // Still running (not ended, crashed or killed).
    bool isRunning() const { return _app.state() == QProcess::Running; }
    // How it ended, for a failing step's message.
    QString howItEnded() const;
    const QString &window() const { return _window; }
    // The main window as the display shows it now; null when it cannot be read.
    QImage grab() const;
    // Waits up to `ms` for the main window to show what `shows` looks for.
    bool waitForLook(const std::function<bool(const QImage &)> &shows, int ms);
    QString xdotool(const QStringList &args) const;

private:
    QProcessEnvironment _env;
    QProcess _app;
    QString _output;
    QString _window;
};

} // namespace zorv::test

#include "testsupport/x_journey.h"

#include "testsupport/screenshot_run.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace zorv::test {

bool journeyToolsFound() {
    for (const char *tool : {"Xvfb", "xdotool", "sqlite3"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

namespace {

// Whether a client can open the display now.
bool journeyDisplayReachable(const QString &display) {
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    const bool reached = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return reached;
}

// Held while a journey's server picks its display. Two servers picking at once may both take a
// display whose lock went stale: the one whose socket is left answers the other's check too, and
// that display goes when its server ends, mid-journey of the other.
struct JourneyDisplayPick {
    int fd = ::open("/tmp/zorvline-journey-display.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    JourneyDisplayPick() {
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~JourneyDisplayPick() {
        if (fd >= 0)
            ::close(fd);
    }
    JourneyDisplayPick(const JourneyDisplayPick &) = delete;
    JourneyDisplayPick &operator=(const JourneyDisplayPick &) = delete;
};

} // namespace

bool XJourneyDisplay::start() {
    const JourneyDisplayPick picking;
    // A server that still finds its display taken answers no client: such a display is given up
    // and another one started. The server never resets: a reset runs whenever its last client
    // goes (the check that it answers, each xdotool call, a program that quits), and a client
    // connecting meanwhile is refused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            server.kill();
            server.waitForFinished(5000);
        }
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        // A server that ends (its display taken, say) writes no number: stop waiting then.
        while (!out.contains('\n') && clock.elapsed() < 10000 && server.state() == QProcess::Running) {
            server.waitForReadyRead(200);
            out += server.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            continue;
        display = u':' + QString::fromLatin1(out.trimmed());
        if (server.state() == QProcess::Running && journeyDisplayReachable(display))
            return true;
    }
    display.clear();
    return false;
}

namespace {

// Whether the loopback port is free for a server now.
bool journeyLoopbackPortFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return free;
}

// The first port the kernel hands out for outgoing connections and bind(0).
int journeyEphemeralLow() {
    int low = 32768, high = 60999;
    if (FILE *f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2)
            low = 32768;
        std::fclose(f);
    }
    return low;
}

// A loopback port for a started program's server that no other test takes before the program
// listens: ports the kernel hands out (every connection's own end, every bind to port 0 of the
// tests beside) are left alone, and a lock file held until this process ends keeps journeys side
// by side from choosing the same one. 0 when none could be had.
int journeyFreeLoopbackPort() {
    const int low = 20000;
    const int high = std::min(journeyEphemeralLow(), 65536);
    if (high - low < 1000)
        return 0;
    const int span = high - low;
    const int first = int((quint64(::getpid()) * 7919u + quint64(QDateTime::currentMSecsSinceEpoch())) % quint64(span));
    for (int i = 0; i < span; ++i) {
        const int port = low + (first + i) % span;
        const QByteArray name = QDir::tempPath().toLocal8Bit() + "/zorvline-journey-port-" + QByteArray::number(port) + ".lock";
        const int fd = ::open(name.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (!journeyLoopbackPortFree(port)) {
            ::close(fd);
            continue;
        }
        // Held (the descriptor stays open) until the process ends.
        return port;
    }
    return 0;
}

} // namespace

QProcessEnvironment XJourneyDisplay::environment(const QString &home) const {
    QProcessEnvironment env = freshUserEnvironment(home);
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Journeys run side by side: each program serves its MCP endpoint on a port of its own.
    if (const int port = journeyFreeLoopbackPort())
        env.insert(QStringLiteral("ZORVLINE_MCP_PORT"), QString::number(port));
    return env;
}

XJourneyDisplay::~XJourneyDisplay() {
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(3000))
        server.kill();
    server.waitForFinished();
}

namespace {

// A connection of its own to the journey's X server.
struct JourneyXcb {
    xcb_connection_t *c = nullptr;
    explicit JourneyXcb(const QString &display) {
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    ~JourneyXcb() {
        if (c)
            xcb_disconnect(c);
    }
    JourneyXcb(const JourneyXcb &) = delete;
    JourneyXcb &operator=(const JourneyXcb &) = delete;
};

template <typename T>
std::unique_ptr<T, decltype(&std::free)> journeyReply(T *reply) {
    return {reply, &std::free};
}

} // namespace

bool journeyBindKeys(const QString &display, const QString &text) {
    // The keysym xdotool asks for: Latin-1 by its code, any other character as a Unicode keysym.
    // ASCII is on the keyboard already.
    std::vector<xcb_keysym_t> wanted;
    for (const char32_t point : text.toUcs4()) {
        if (point < 0x80)
            continue;
        const xcb_keysym_t keysym = point < 0x100 ? xcb_keysym_t(point) : (0x01000000u | xcb_keysym_t(point));
        if (std::find(wanted.begin(), wanted.end(), keysym) == wanted.end())
            wanted.push_back(keysym);
    }
    if (wanted.empty())
        return true;
    JourneyXcb x(display);
    if (!x.c)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(x.c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    const auto reply = journeyReply(
        xcb_get_keyboard_mapping_reply(x.c, xcb_get_keyboard_mapping(x.c, xcb_keycode_t(first), uint8_t(count)), nullptr));
    if (!reply)
        return false;
    const int per = reply->keysyms_per_keycode;
    const xcb_keysym_t *map = xcb_get_keyboard_mapping_keysyms(reply.get());
    if (per <= 0 || xcb_get_keyboard_mapping_keysyms_length(reply.get()) < count * per)
        return false;
    std::vector<xcb_keysym_t> missing;
    for (const xcb_keysym_t keysym : wanted)
        if (std::find(map, map + count * per, keysym) == map + count * per)
            missing.push_back(keysym);
    if (missing.empty())
        return true;
    // Keys with nothing on them (but the first, which xdotool keeps as its spare), then the
    // multimedia keys (XF86...), which no journey presses.
    std::vector<int> spare, media;
    for (int k = 0; k < count; ++k) {
        bool empty = true, multimedia = true;
        for (int level = 0; level < per; ++level)
            if (const xcb_keysym_t keysym = map[k * per + level]) {
                empty = false;
                multimedia = multimedia && (keysym & 0xFFFFFF00u) == 0x1008FF00u;
            }
        if (empty)
            spare.push_back(first + k);
        else if (multimedia)
            media.push_back(first + k);
    }
    if (!spare.empty())
        spare.erase(spare.begin());
    spare.insert(spare.end(), media.begin(), media.end());
    if (missing.size() > spare.size())
        return false;
    for (size_t i = 0; i < missing.size(); ++i) {
        const xcb_keysym_t keysyms[2] = {missing[i], missing[i]};
        const xcb_void_cookie_t cookie =
            xcb_change_keyboard_mapping_checked(x.c, 1, xcb_keycode_t(spare[i]), 2, keysyms);
        if (xcb_generic_error_t *error = xcb_request_check(x.c, cookie)) {
            std::free(error);
            return false;
        }
    }
    return true;
}

bool journeyWait(const std::function<bool()> &condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString journeyFile(const QString &root, const QString &name) {
    QDirIterator it(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QStringList journeyRows(const QString &db, const QString &sql) {
    const auto read = [&](bool readOnly, QString *error) {
        QStringList arguments{QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), QStringLiteral("-separator"),
                              QStringLiteral(":"), db, sql};
        if (readOnly)
            arguments.prepend(QStringLiteral("-readonly"));
        QProcess p;
        p.start(QStringLiteral("sqlite3"), arguments);
        const bool ended = p.waitForFinished(30000);
        *error = ended ? QString::fromUtf8(p.readAllStandardError()).trimmed() : QStringLiteral("sqlite3 did not finish");
        if (error->isEmpty() && p.exitCode() != 0)
            *error = QStringLiteral("sqlite3 ended with ") + QString::number(p.exitCode());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    QString error;
    QString out = read(true, &error);
    // A program killed inside a write leaves a hot journal: a read-only reader cannot roll it back.
    if (error.contains(QStringLiteral("readonly database")))
        out = read(false, &error);
    if (!error.isEmpty())
        std::fprintf(stderr, "journeyRows(%s): %s\n", qPrintable(sql), qPrintable(error));
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

QString journeyStoredField(const QString &home, const std::string &key, const std::string &field) {
    QFile f(journeyFile(home, QStringLiteral("config.box")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    try {
        const Json box = parseOutsideJson(f.readAll().toStdString());
        if (!box.contains(key) || !box[key].is_string())
            return {};
        const Json value = parseOutsideJson(box[key].get<std::string>());
        return value.contains(field) && value[field].is_string() ? QString::fromStdString(value[field].get<std::string>())
                                                                 : QString();
    } catch (...) {
        return {};
    }
}

JourneyProgram::~JourneyProgram() {
    if (_app.state() != QProcess::NotRunning) {
        _app.kill();
        _app.waitForFinished(5000);
    }
}

bool JourneyProgram::start(const QString &program, int ms) {
    _app.setProcessEnvironment(_env);
    _app.setProcessChannelMode(QProcess::MergedChannels);
    _app.start(program, {});
    if (!_app.waitForStarted(10000))
        return false;
    const bool shown = journeyWait([&] {
        output();
        _window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^zorvline$")})
                      .section(u'\n', 0, 0);
        return !_window.isEmpty();
    }, ms);
    // The default space is made and upgraded before anything is created in it (on a later start
    // it is found up to date).
    return shown && journeyWait([&] {
        const QString &out = output();
        return out.contains(QStringLiteral("Upgrade completed successfully")) ||
               out.contains(QStringLiteral("Application is up to date"));
    }, ms);
}

const QString &JourneyProgram::output() {
    _app.waitForReadyRead(50);
    _output += QString::fromUtf8(_app.readAll());
    return _output;
}

QString JourneyProgram::xdotool(const QStringList &args) const {
    QProcess p;
    p.setProcessEnvironment(_env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void JourneyProgram::clickAt(int x, int y) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), _window, QString::number(x), QString::number(y)});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void JourneyProgram::type(const QString &text, int delayMs) {
    journeyBindKeys(_env.value(QStringLiteral("DISPLAY")), text);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

QImage JourneyProgram::grab() const { return journeyGrabWindow(_env.value(QStringLiteral("DISPLAY")), _window); }

QImage journeyGrabWindow(const QString &display, const QString &windowId) {
    bool ok = false;
    const xcb_window_t window = windowId.toUInt(&ok);
    if (!ok)
        return {};
    JourneyXcb x(display);
    if (!x.c)
        return {};
    const auto geometry = journeyReply(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr));
    if (!geometry || geometry->depth != 24)
        return {};
    const int width = geometry->width, height = geometry->height;
    const auto image = journeyReply(xcb_get_image_reply(
        x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr));
    // 24-bit colour comes as 32-bit pixels, blue first, rows without padding.
    if (!image || xcb_get_image_data_length(image.get()) < width * height * 4)
        return {};
    QImage out(width, height, QImage::Format_RGB32);
    const uint8_t *data = xcb_get_image_data(image.get());
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        std::memcpy(row, data + size_t(y) * width * 4, size_t(width) * 4);
        for (int x0 = 0; x0 < width; ++x0)
            row[x0] |= 0xFF000000u;
    }
    return out;
}

bool JourneyProgram::waitForLook(const std::function<bool(const QImage &)> &shows, int ms) {
    return journeyWait([&] {
        output();
        const QImage image = grab();
        return !image.isNull() && shows(image);
    }, ms);
}

int journeyPixels(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test) {
    const QRect inside = area.intersected(image.rect());
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

int journeyDarkPixels(const QImage &image, const QRect &area, int lightness) {
    return journeyPixels(image, area, [lightness](const QColor &c) { return c.lightness() < lightness; });
}

bool journeyRedNoticeAt(const QImage &image, const QRect &area) {
    return !image.isNull() && journeyPixels(image, area, [](const QColor &c) {
               return c.saturation() > 120 && (c.hue() < 15 || c.hue() > 345) && c.value() > 100;
           }) > 60;
}

std::string XJourneyWithoutKeyring::start() {
    if (!bus.start())
        return "no dbus-daemon";
    if (!x.start())
        return "no Xvfb";
    return {};
}

QProcessEnvironment XJourneyWithoutKeyring::environment(const QString &home) const {
    QProcessEnvironment env = x.environment(home);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    return env;
}

int journeyChangedPixels(const QImage &before, const QImage &now, const QRect &area) {
    if (before.isNull() || now.isNull() || before.size() != now.size())
        return 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += std::abs(QColor(before.pixel(x, y)).lightness() - QColor(now.pixel(x, y)).lightness()) > 40;
    return n;
}

std::string journeyShown(const JourneyProgram &app, const QString &name) {
    const QString path = QDir::temp().filePath(QStringLiteral("%1-%2.png").arg(name).arg(QCoreApplication::applicationPid()));
    return app.grab().save(path) ? "the window: " + path.toStdString() + "\n" : std::string();
}

void JourneyProgram::key(const QString &keys) { xdotool({QStringLiteral("key"), keys}); }

bool JourneyProgram::quit() {
    _app.terminate();
    // A program still ending when the wait runs out is killed, and its exit report with it.
    const bool ended = _app.waitForFinished(10000 * journeyStartSlowdown());
    output();
    return ended;
}

QString JourneyProgram::howItEnded() const {
    if (_app.state() != QProcess::NotRunning)
        return QStringLiteral("still running");
    if (_app.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QStringLiteral("exited with %1").arg(_app.exitCode());
}

bool JourneyProgram::waitForExit(int ms) {
    const bool ended = _app.state() == QProcess::NotRunning || _app.waitForFinished(ms);
    output();
    return ended && _app.exitStatus() == QProcess::NormalExit && _app.exitCode() == 0;
}

bool journeyClickUntil(JourneyProgram &app, int x, int y, const std::function<bool(const QImage &)> &shows) {
    return journeyWait([&] {
        app.clickAt(x, y);
        return app.waitForLook(shows, 5000);
    }, 30000);
}

std::function<bool(const QImage &)> journeyTextAt(QRect area, int lightness) {
    return [area, lightness](const QImage &w) { return journeyDarkPixels(w, area, lightness) > 20; };
}

} // namespace zorv::test

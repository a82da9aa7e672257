#pragma once
// Pieces of the benchmarks that drive the real program over X: input through XTest on a
// connection of the harness's own, the window read back every few milliseconds or, where the
// server reports damage, only where and when it was drawn on, and the program's CPU time read
// from /proc.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScopeGuard>
#include <QString>
#include <QThread>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <unistd.h>

namespace zorv::test {

// One connection to the display for input and for reading the window back.
struct ProgramBenchX {
    xcb_connection_t *c = nullptr;
    xcb_window_t window = 0;
    explicit ProgramBenchX(const QString &display) { c = xcb_connect(display.toLatin1().constData(), nullptr); }
    ~ProgramBenchX() {
        if (c)
            xcb_disconnect(c);
    }
    ProgramBenchX(const ProgramBenchX &) = delete;
    ProgramBenchX &operator=(const ProgramBenchX &) = delete;
    xcb_window_t root = 0;
    QPoint origin; // of the window on the root window
    void attach(xcb_window_t w) {
        window = w;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (xcb_translate_coordinates_reply_t *at =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr)) {
            origin = QPoint(at->dst_x, at->dst_y);
            free(at);
        }
    }
    // The pointer to a point of the window.
    void move(int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(origin.x() + x),
                            int16_t(origin.y() + y), 0);
        xcb_flush(c);
    }
    void button(int button, bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    // The key that gives `keysym` on the display's keyboard now (0 for none); a character no
    // key gives is bound first with journeyBindKeys.
    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr);
        if (!reply)
            return 0;
        const auto freed = qScopeGuard([&] { free(reply); });
        const int per = reply->keysyms_per_keycode;
        const xcb_keysym_t *map = xcb_get_keyboard_mapping_keysyms(reply);
        if (per <= 0 || xcb_get_keyboard_mapping_keysyms_length(reply) < count * per)
            return 0;
        // The key's first level, so that no modifier is needed.
        for (int k = 0; k < count; ++k)
            if (map[k * per] == keysym)
                return xcb_keycode_t(first + k);
        for (int k = 0; k < count; ++k)
            for (int level = 1; level < per; ++level)
                if (map[k * per + level] == keysym)
                    return xcb_keycode_t(first + k);
        return 0;
    }
    void key(xcb_keycode_t code, bool down) {
        xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    void tap(xcb_keycode_t code) {
        key(code, true);
        key(code, false);
    }
    // Reads of the window and their time, for the harness's own resolution.
    int looks = 0;
    qint64 lookNanoseconds = 0;
    // With ZORV_BENCH_FRAMES naming a folder, each change settle() sees is kept there as a picture.
    const QString framesFolder = qEnvironmentVariable("ZORV_BENCH_FRAMES");
    const bool keepRaw = !framesFolder.isEmpty();
    QByteArray lastRaw; // the pixels of the last look, when kept
    int frames = 0;
    // Called as settleShown() counts a change, with the count so far (a test draws its next
    // frame once the harness has seen the last one).
    std::function<void(int changes)> onChange;
    // What `use` makes of an area of the window's pixels as shown now (its result's empty value
    // when they cannot be read), the read counted and timed with the use among the looks.
    template <typename Use>
    auto readArea(const QRect &area, Use &&use) -> decltype(use(static_cast<xcb_get_image_reply_t *>(nullptr))) {
        QElapsedTimer reading;
        reading.start();
        const auto counted = qScopeGuard([&] {
            ++looks;
            lookNanoseconds += reading.nsecsElapsed();
        });
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.x()), int16_t(area.y()),
                             uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
        if (!image)
            return {};
        const auto freed = qScopeGuard([&] { free(image); });
        return use(image);
    }
    // A digest of an area of the window as shown now.
    QByteArray look(const QRect &area) {
        return readArea(area, [&](xcb_get_image_reply_t *image) {
            if (keepRaw)
                lastRaw = QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(image)), xcb_get_image_data_length(image));
            return QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char *>(xcb_get_image_data(image)), xcb_get_image_data_length(image)),
                QCryptographicHash::Md5);
        });
    }
    // How an area settled after an input: when it last changed (ms from `since`) and how many
    // times it changed, once it has held for `quietMs` (or after `limitMs`).
    struct Settled {
        double lastChangeMs = 0;
        int changes = 0;
        QImage frame; // the area as settled (by damage, or when ZORV_BENCH_FRAMES keeps the pixels)
    };
    Settled settle(const QElapsedTimer &since, const QRect &area, QByteArray last, int quietMs = 400, int limitMs = 5000) {
        Settled out;
        double lastChange = double(since.nsecsElapsed()) / 1e6;
        for (;;) {
            const QByteArray now = look(area);
            const double at = double(since.nsecsElapsed()) / 1e6;
            if (now != last) {
                last = now;
                if (keepRaw)
                    QImage(reinterpret_cast<const uchar *>(lastRaw.constData()), area.width(), area.height(),
                           QImage::Format_RGB32)
                        .save(framesFolder + QStringLiteral("/f%1-%2ms.png").arg(frames++, 4, 10, QChar(u'0')).arg(int(at)));
                out.lastChangeMs = at;
                ++out.changes;
                lastChange = at;
            }
            if (at - lastChange > quietMs || at > limitMs) {
                if (keepRaw)
                    out.frame = QImage(reinterpret_cast<const uchar *>(lastRaw.constData()), area.width(), area.height(),
                                       QImage::Format_RGB32)
                                    .copy();
                return out;
            }
            QThread::usleep(1500);
        }
    }
    // ---- settling by damage: the server says where the window was drawn on, once it is drawn,
    // and only that part of the watched area is read back to see whether its pixels changed.
    xcb_damage_damage_t damage = 0;
    uint8_t damageNotify = 0; // the event code of a damage report
    const bool logDamage = qEnvironmentVariableIsSet("ZORV_BENCH_DAMAGE_LOG"); // each report, as it comes
    // Watches the window's damage (false when the server has no damage extension): from here
    // on, shown() and settleShown() follow the window by the server's reports.
    bool watchDamage() {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_damage_id);
        if (!extension || !extension->present)
            return false;
        free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
                                            nullptr));
        const xcb_damage_damage_t made = xcb_generate_id(c);
        if (xcb_generic_error_t *error =
                xcb_request_check(c, xcb_damage_create_checked(c, made, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES))) {
            free(error);
            return false;
        }
        damage = made;
        damageNotify = uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
        return true;
    }
    // Pixels of an area of the window as shown now (null when it cannot be read).
    QImage read(const QRect &area) {
        return readArea(area, [&](xcb_get_image_reply_t *image) {
            if (xcb_get_image_data_length(image) < area.width() * area.height() * 4)
                return QImage();
            QImage out(area.size(), QImage::Format_RGB32);
            const uchar *data = xcb_get_image_data(image);
            for (int y = 0; y < area.height(); ++y)
                std::memcpy(out.scanLine(y), data + qsizetype(y) * area.width() * 4, size_t(area.width()) * 4);
            return out;
        });
    }
    // The part of `area` that the damage reports queued so far (those read from the connection:
    // `wait` ms at most for the first) say was drawn on; empty when none.
    QRect damaged(const QRect &area, int wait) {
        QRect drawn;
        xcb_generic_event_t *event = xcb_poll_for_queued_event(c);
        if (!event && wait > 0) {
            pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
            if (::poll(&socket, 1, wait) > 0)
                event = xcb_poll_for_event(c);
        }
        for (; event; event = xcb_poll_for_queued_event(c)) {
            if ((event->response_type & 0x7f) == damageNotify) {
                const auto *report = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
                const QRect rect(report->area.x, report->area.y, report->area.width, report->area.height);
                drawn |= rect & area;
                if (logDamage)
                    qInfo("damage %d,%d %dx%d", rect.x(), rect.y(), rect.width(), rect.height());
            }
            free(event);
        }
        return drawn;
    }
    // The area as shown now, the damage reported before it dropped.
    QImage shown(const QRect &area) {
        if (damage) {
            roundTrip();
            damaged(area, 0);
        }
        return read(area);
    }
    // As settle(), from the area's pixels `last`, by the server's damage reports: a change is
    // counted at the time its report was in hand (the drawing then done on the server) when the
    // part it names, read back, differs from what the area showed; the area has settled once no
    // report has changed it for `quietMs`. Without damage, by reading the whole area in turn.
    Settled settleShown(const QElapsedTimer &since, const QRect &area, QImage last, int quietMs = 400, int limitMs = 5000) {
        const auto now = [&] { return double(since.nsecsElapsed()) / 1e6; };
        if (!damage)
            return settle(since, area, digestOf(last), quietMs, limitMs);
        Settled out;
        double lastChange = now();
        for (;;) {
            const double left = std::min(lastChange + quietMs, double(limitMs)) - now();
            if (left <= 0) {
                out.frame = last;
                return out;
            }
            QRect drawn = damaged(area, int(std::ceil(left)));
            double heldAt = now();
            bool changed = false;
            double changedAt = 0;
            // A read's reply comes after the reports of everything drawn before the server read
            // the area, so what it shows may be drawn after the reports in hand: those queued
            // with it are read again, and a change it showed is counted at the time they came.
            while (!drawn.isEmpty()) {
                const QImage part = read(drawn);
                const double readAt = now();
                const QRect inArea = drawn.translated(-area.topLeft());
                bool differs = part.isNull();
                for (int y = 0; !differs && y < part.height(); ++y)
                    differs = std::memcmp(part.constScanLine(y), last.constScanLine(inArea.y() + y) + qsizetype(inArea.x()) * 4,
                                          size_t(part.width()) * 4) != 0;
                if (differs && !part.isNull()) {
                    for (int y = 0; y < part.height(); ++y)
                        std::memcpy(last.scanLine(inArea.y() + y) + qsizetype(inArea.x()) * 4, part.constScanLine(y),
                                    size_t(part.width()) * 4);
                    changed = true;
                    changedAt = heldAt;
                }
                drawn = damaged(area, 0);
                if (!drawn.isEmpty() && changed)
                    changedAt = readAt;
                heldAt = readAt;
            }
            if (changed) {
                if (keepRaw)
                    last.save(framesFolder + QStringLiteral("/f%1-%2ms.png").arg(frames++, 4, 10, QChar(u'0')).arg(int(changedAt)));
                out.lastChangeMs = changedAt;
                ++out.changes;
                lastChange = changedAt;
                if (onChange)
                    onChange(out.changes);
            }
        }
    }
    // An MD5 of the pixels, as look() gives it.
    static QByteArray digestOf(const QImage &image) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4));
        return hash.result();
    }
    // A round trip, so that every report of what was drawn before it is in the queue.
    void roundTrip() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    // Milliseconds from `since` to the last change of the area, once it has held for `quietMs`
    // (or after `limitMs`).
    double settledAfter(const QElapsedTimer &since, const QRect &area, int quietMs = 400, int limitMs = 5000) {
        return settle(since, area, look(area), quietMs, limitMs).lastChangeMs;
    }
};

// User and system CPU time of a process so far, in seconds.
inline double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// CPU time of one thread of a process so far (the main thread's id is the process's), in ms.
inline double threadCpuMilliseconds(qint64 pid, qint64 tid) {
    QFile schedstat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    return double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e6;
}

// CPU time of all the process's threads so far, in milliseconds, as the scheduler counts it
// (nanoseconds; /proc's ticks are too coarse for one keystroke).
inline double processCpuMilliseconds(qint64 pid) {
    double ms = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            ms += double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e6;
    }
    return ms;
}

} // namespace zorv::test

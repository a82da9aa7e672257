#include "testsupport/x_journey.h"

#include "testsupport/screenshot_run.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace zorv::test {

bool journeyToolsFound() {
    for (const char *tool : {"Xvfb", "xdotool", "sqlite3"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

bool XJourneyDisplay::start() {
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    if (!server.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (!out.contains('\n') && clock.elapsed() < 10000) {
        server.waitForReadyRead(200);
        out += server.readAllStandardOutput();
    }
    if (!out.contains('\n'))
        return false;
    display = u':' + QString::fromLatin1(out.trimmed());
    return true;
}

QProcessEnvironment XJourneyDisplay::environment(const QString &home) const {
    QProcessEnvironment env = freshUserEnvironment(home);
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

XJourneyDisplay::~XJourneyDisplay() {
    server.terminate();
    if (!server.waitForFinished(3000))
        server.kill();
    server.waitForFinished();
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
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-separator"), QStringLiteral(":"), db, sql});
    p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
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
    // The default space is made and upgraded before anything is created in it.
    return shown && journeyWait([&] { return output().contains(QStringLiteral("Upgrade completed successfully")); }, ms);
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
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

void JourneyProgram::key(const QString &keys) { xdotool({QStringLiteral("key"), keys}); }

bool JourneyProgram::quit() {
    _app.terminate();
    const bool ended = _app.waitForFinished(10000);
    output();
    return ended;
}

} // namespace zorv::test

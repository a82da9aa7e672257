// The start's warm-up reads the fonts on a thread of its own while the main thread goes on laying
// out text, and leaves the TLS back end to its first use.
#include "start_warm_up.h"
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSslSocket>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

bool warmUpTestMapped(const char *library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// In a process of its own, so that nothing else has loaded the TLS back end yet.
const char *const kWarmUpChild = "start-warm-up";
const test::ChildMode warmUpChild(kWarmUpChild, [] {
    QTextStream out(stdout);
    out << "tls before " << warmUpTestMapped("libqopensslbackend") << Qt::endl;
    // Text in fonts of the first screen is laid out there too, a family not installed among them.
    host::StartWarmUp warmUp({{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")},
                              {QStringLiteral("A family not installed")}});
    // The main thread draws text meanwhile, as the first screen does.
    QImage image(600, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font;
        font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
        font.setPixelSize(20);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("会议记录 Meeting notes"));
    }
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255);
    out << "drawn " << (inked > 100) << Qt::endl;
    warmUp.wait();
    out << "tls after " << warmUpTestMapped("libqopensslbackend") << Qt::endl;
    // Its first use loads it.
    out << "tls usable " << QSslSocket::supportsSsl() << Qt::endl;
    out << "tls loaded " << warmUpTestMapped("libqopensslbackend") << Qt::endl;
    out << "families " << (QFontDatabase::families().isEmpty() ? "none" : "listed") << Qt::endl;
    return 0;
});

// The program ending at once (a second copy handing over) leaves while the thread still reads.
const char *const kWarmUpLeavingChild = "start-warm-up-leaving";
const test::ChildMode warmUpLeavingChild(kWarmUpLeavingChild, [] {
    host::StartWarmUp warmUp({QFont().families()});
    std::fputs("leaving\n", stdout);
    return 0;
});

QString warmUpTestRun(const char *mode, int *exitCode) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(mode)});
    if (!child.waitForFinished(60000))
        return QStringLiteral("timed out");
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
}

} // namespace

TEST(StartWarmUp, ReadsTheFontsWhileTheMainThreadDrawsTextAndLeavesTheTlsBackEndToItsFirstUse) {
    int exitCode = -2;
    const QString said = warmUpTestRun(kWarmUpChild, &exitCode);
    EXPECT_EQ(exitCode, 0) << said.toStdString();
    for (const char *line : {"tls before 0", "drawn 1", "tls after 0", "tls usable 1", "tls loaded 1", "families listed"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << line << " not in:\n" << said.toStdString();
}

TEST(StartWarmUp, AProgramThatEndsAtOnceWaitsForItAndEndsCleanly) {
    int exitCode = -2;
    const QString said = warmUpTestRun(kWarmUpLeavingChild, &exitCode);
    EXPECT_EQ(exitCode, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("leaving"))) << said.toStdString();
}

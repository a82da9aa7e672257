#pragma once
// Runs the current test case again in a child of this test executable under a private
// session bus (dbus-run-session), with `marker` set in its environment. Answers true in that
// child (the case goes on there) and false in the parent, after checking that the child
// passed.
#include "testsupport/rerun_environment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

namespace zorv::test {

inline bool rerunUnderSessionBus(const QString &marker) {
    if (qEnvironmentVariableIsSet(marker.toLocal8Bit().constData()))
        return true;
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runner.isEmpty()) {
        ADD_FAILURE() << "dbus-run-session is missing";
        return false;
    }
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
    QProcess again;
    QProcessEnvironment env = rerunEnvironment();
    env.insert(marker, QStringLiteral("1"));
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(runner, {QStringLiteral("--"), QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + name});
    again.waitForFinished(120000);
    const QByteArray output = again.readAll();
    EXPECT_EQ(again.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] " + name.toUtf8())) << output.toStdString();
    return false;
}

} // namespace zorv::test

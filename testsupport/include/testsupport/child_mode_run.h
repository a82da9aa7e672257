#pragma once
// Runs this test executable in a child mode and returns what it wrote on its standard output,
// checking that it ended normally with 0; nothing when it did not finish.
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace zorv::test {

inline std::optional<QString> childModeOutput(const char *mode) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(mode)});
    if (!child.waitForFinished(60000)) {
        ADD_FAILURE() << mode << " did not finish";
        return std::nullopt;
    }
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return said;
}

} // namespace zorv::test

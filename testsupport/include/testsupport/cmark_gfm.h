#pragma once
// cmark-gfm (Debian's cmark-gfm package) as the test peer that reads the Markdown the
// program writes: the reference CommonMark reader with GitHub's extensions.
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace zorv::test {

// Empty when the program is not installed (tests skip then).
inline QString cmarkGfmExecutable() { return QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")); }

// The Markdown as cmark-gfm gives it in format ("xml", "html"), with the table,
// strike-through, autolink and task-list extensions; empty when it does not run.
inline QString cmarkGfm(const QString &markdown, const QString &format = QStringLiteral("xml")) {
    QProcess process;
    process.start(cmarkGfmExecutable(), {QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                                         QStringLiteral("strikethrough"), QStringLiteral("-e"),
                                         QStringLiteral("autolink"), QStringLiteral("-e"), QStringLiteral("tasklist"),
                                         QStringLiteral("-t"), format});
    if (!process.waitForStarted())
        return {};
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace zorv::test

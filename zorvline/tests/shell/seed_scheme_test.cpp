// The seed-generated scheme checked against the published colour-utilities
// package (an npm test peer, run with node).
#include "kit/theme/color_scheme.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The macro is a string literal, joined to the relative path at compile time. The same folder
// serves the skip check and the node run, so both look at the same installed package.
QString npmRoot() { return QDir(QStringLiteral(ZORV_TEST_DATA_DIR "/../../../.deps/npm")).absolutePath(); }

// Runs the package's content scheme for each seed and brightness; one line per case.
QStringList referenceRoles(const QStringList &seeds) {
    // Each output line has 13 fields split by spaces: the seed, "true" or "false" for dark, then
    // 11 colours in upper-case hex. The order of the roles must match the names and got arrays in
    // the test.
    const QString script = QStringLiteral(R"(
import {Hct, SchemeContent, MaterialDynamicColors as M, hexFromArgb} from '@material/material-color-utilities';
const seeds = process.argv.slice(1);
for (const seed of seeds) for (const dark of [false, true]) {
  const s = new SchemeContent(Hct.fromInt(parseInt(seed.slice(1), 16) | 0xff000000), dark, 0);
  const roles = [M.primary, M.onPrimary, M.secondary, M.onSecondary, M.tertiary, M.onTertiary, M.error, M.onError,
                 M.errorContainer, M.onErrorContainer, M.inversePrimary];
  console.log(seed + ' ' + dark + ' ' + roles.map(r => hexFromArgb(r.getArgb(s)).toUpperCase()).join(' '));
}
)");
    QProcess node;
    // A script given with -e resolves its imports from the working directory, so node finds the
    // package under this folder's node_modules.
    node.setWorkingDirectory(npmRoot());
    QStringList args{QStringLiteral("--input-type=module"), QStringLiteral("-e"), script};
    args << seeds;
    node.start(QStringLiteral("node"), args);
    // A node that cannot start, runs over 20 seconds or exits with an error gives an empty list,
    // which the line count in the test turns into a failure.
    if (!node.waitForFinished(20000) || node.exitCode() != 0)
        return {};
    return QString::fromUtf8(node.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(SeedScheme, MatchesThePublishedColourUtilities) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
        !QFileInfo::exists(npmRoot() + QStringLiteral("/node_modules/@material/material-color-utilities")))
        GTEST_SKIP() << "needs node and the npm test peers (scripts/setup.sh)";
    // Blue accent, the grey/black/white neighbours, yellow (disliked hues), greens, reds, and near-greys.
    const QStringList seeds = {QStringLiteral("#2196F3"), QStringLiteral("#6750A4"), QStringLiteral("#FFEB3B"),
                               QStringLiteral("#8BC34A"), QStringLiteral("#F44336"), QStringLiteral("#795548"),
                               QStringLiteral("#00BCD4"), QStringLiteral("#9C27B0"), QStringLiteral("#FF9800"),
                               QStringLiteral("#607D8B"), QStringLiteral("#B5A642"), QStringLiteral("#101010"),
                               QStringLiteral("#808000"), QStringLiteral("#2F7ED8"), QStringLiteral("#FE01FF")};
    const QStringList lines = referenceRoles(seeds);
    // 15 seeds in two brightnesses make 30 lines. Without this check an empty list would pass,
    // since the loop would compare nothing.
    ASSERT_EQ(lines.size(), seeds.size() * 2);
    const char *names[] = {"primary", "onPrimary", "secondary", "onSecondary", "tertiary", "onTertiary", "error",
                           "onError", "errorContainer", "onErrorContainer", "inversePrimary"};
    for (const QString &line : lines) {
        const QStringList f = line.split(u' ');
        // The "#" is cut off and full alpha added: "#2196F3" becomes 0xFF2196F3.
        const ArgbColor seed = ArgbColor::fromArgb32(0xFF000000u | f[0].mid(1).toUInt(nullptr, 16));
        const bool dark = f[1] == u"true";
        const SeedSchemeRoles r = contentSchemeFromSeed(seed, dark ? Brightness::dark : Brightness::light);
        const ArgbColor got[] = {r.primary, r.onPrimary, r.secondary, r.onSecondary, r.tertiary, r.onTertiary,
                                 r.error, r.onError, r.errorContainer, r.onErrorContainer, r.inversePrimary};
        // The colours start at field 2, after seed and brightness, so role i is field 2 + i.
        // Comparing hex text keeps a mismatch readable.
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(color_math::colorToHex(got[i]).toStdString(), f[2 + i].toStdString())
                << f[0].toStdString() << (dark ? " dark " : " light ") << names[i];
    }
}

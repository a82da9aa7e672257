// Real Markdown files imported into notes and exported again. The folder comes from
// ZORV_MARKDOWN_CORPUS (every ".md" file below it). After the timed round trip, cmark-gfm
// reads every file and its export, and the constructs it finds in both are printed, with
// how many files read back as the same text and the same ordered numbers. With
// ZORV_MARKDOWN_EXPORTED set, the exported texts are written there too.
#include "../tests/note_markdown_export.h"
#include "testsupport/bench_main.h"
#include "testsupport/cmark_gfm.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

using namespace zorv;

namespace {

// Relative path and text of every Markdown file below the folder.
std::vector<std::pair<QString, QString>> markdownFilesBelow(const QString &folder) {
    // The paths kept are relative to the folder, so they serve both as names in the report and as
    // places below the export folder.
    std::vector<std::pair<QString, QString>> files;
    QDirIterator it(folder, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is left out, so it is not in the printed number of files
        // either.
        if (file.open(QIODevice::ReadOnly))
            files.emplace_back(QDir(folder).relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll()));
    }
    // The directory iterator promises no order. Sorting by relative path lists the changed files
    // in the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// What cmark-gfm finds in a text: constructs counted, the numbers its ordered items show,
// and its text with blanks collapsed.
struct CmarkCounts {
    std::map<QString, int> counts;
    // In document order across all lists, so two texts match when the same numbers come in the
    // same sequence.
    QList<qint64> orderedNumbers;
    QString text;
};

// Walks the XML once with a stack of the elements still open. Text, code, HTML, pictures and line
// breaks are read to their end as soon as they start and never enter the stack, so an end tag that
// reaches the loop closes the top entry. XML that breaks off ends the loop with what was found up
// to there.
CmarkCounts countCmarkXml(const QString &xml) {
    CmarkCounts found;
    struct Open {
        QString name;
        bool ordered = false;
        qint64 number = 0; // the next item's number in an ordered list
    };
    std::vector<Open> open;
    const auto inside = [&](QLatin1String name) {
        return std::any_of(open.begin(), open.end(), [&](const Open &o) { return o.name == name; });
    };
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            static const QStringList inlines = {"emph", "strong", "strikethrough", "link"};
            // The end of a block adds a blank so that the last word of one paragraph does not run
            // into the first of the next. Inline ends add none: "a", an emph "b" and "c" stay
            // "abc".
            if (!open.empty() && !inlines.contains(open.back().name))
                found.text += u' ';
            if (!open.empty())
                open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        // Pictures are dropped with everything inside them, so neither their number nor their
        // alternative text takes part in the comparison.
        if (name == QLatin1String("image")) {
            reader.skipCurrentElement();
            continue;
        }
        if (name == QLatin1String("text") || name == QLatin1String("code") || name == QLatin1String("html_inline") ||
            name == QLatin1String("code_block") || name == QLatin1String("html_block")) {
            if (name != QLatin1String("text"))
                ++found.counts[name];
            // Block literals get a blank on both sides, because their end tag is consumed here and
            // cannot add one above.
            const bool block = name == QLatin1String("code_block") || name == QLatin1String("html_block");
            const QString literal = reader.readElementText();
            found.text += block ? u' ' + literal + u' ' : literal;
            continue;
        }
        // Both kinds of break become a blank, so a paragraph wrapped at other places still
        // compares equal.
        if (name == QLatin1String("softbreak") || name == QLatin1String("linebreak")) {
            found.text += u' ';
            reader.skipCurrentElement();
            continue;
        }
        // Pushed only at the end of the pass, so inside() sees the ancestors alone and an
        // outermost quote is not counted as one inside a quote.
        Open entry{name};
        if (name == QLatin1String("heading")) {
            ++found.counts[QStringLiteral("heading level ") + attributes.value(QStringLiteral("level")).toString()];
        } else if (name == QLatin1String("block_quote") && inside(QLatin1String("block_quote"))) {
            ++found.counts[QStringLiteral("block_quote inside a quote")];
        } else if (name == QLatin1String("list")) {
            entry.ordered = attributes.value(QStringLiteral("type")) == QLatin1String("ordered");
            entry.number = attributes.value(QStringLiteral("start")).toLongLong();
            ++found.counts[entry.ordered ? QStringLiteral("list ordered") : QStringLiteral("list bullet")];
            if (inside(QLatin1String("item")) || inside(QLatin1String("tasklist")))
                ++found.counts[QStringLiteral("list inside an item")];
        } else if ((name == QLatin1String("item") || name == QLatin1String("tasklist")) && !open.empty() &&
                   open.back().ordered) {
            // The item is not pushed yet, so the top entry is its list. A list starting at 3 with
            // two items adds 3 and 4 and counts both as other than 1; one starting at 1 adds 1 and
            // 2 and counts one.
            found.orderedNumbers << open.back().number;
            if (open.back().number != 1)
                ++found.counts[QStringLiteral("item ordered, number other than 1")];
            ++open.back().number;
        }
        // Comes on top of the finer keys above: a level 2 heading counts under both "heading level
        // 2" and "heading".
        if (name != QLatin1String("document"))
            ++found.counts[name];
        open.push_back(entry);
    }
    found.text = found.text.simplified();
    return found;
}

void BM_ImportAndExportAFolderOfMarkdownFiles(benchmark::State &state) {
    const QString folder = qEnvironmentVariable("ZORV_MARKDOWN_CORPUS");
    if (folder.isEmpty()) {
        state.SkipWithError("set ZORV_MARKDOWN_CORPUS to a folder of Markdown files");
        return;
    }
    const auto files = markdownFilesBelow(folder);
    if (files.empty()) {
        state.SkipWithError("no .md files in ZORV_MARKDOWN_CORPUS");
        return;
    }
    // The throughput is measured against the UTF-8 size of the input, not of the exports.
    qint64 bytes = 0;
    for (const auto &file : files)
        bytes += file.second.toUtf8().size();
    // Export i belongs to file i; the comparison after the timed loop relies on that pairing.
    std::vector<QString> exported(files.size());
    for (auto _ : state)
        for (size_t i = 0; i < files.size(); ++i)
            exported[i] = editor::fixtures::noteMarkdownAfterImport(files[i].second);
    state.counters["files"] = double(files.size());
    state.SetBytesProcessed(state.iterations() * bytes);

    const QString exportFolder = qEnvironmentVariable("ZORV_MARKDOWN_EXPORTED");
    // This return comes before the loop that writes the exports, so without the program none are
    // written.
    if (zorv::test::cmarkGfmExecutable().isEmpty()) {
        std::cout << "cmark-gfm is not installed: nothing counted\n";
        return;
    }
    std::map<QString, std::pair<int, int>> totals;
    int sameText = 0;
    int sameNumbers = 0;
    QStringList changed;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!exportFolder.isEmpty()) {
            const QString path = exportFolder + u'/' + files[i].first;
            // QFile does not create folders, so the corpus's subfolders are made first: "a/b.md"
            // needs "a" below the export folder.
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            if (out.open(QIODevice::WriteOnly))
                out.write(exported[i].toUtf8());
        }
        const CmarkCounts before = countCmarkXml(zorv::test::cmarkGfm(files[i].second));
        const CmarkCounts after = countCmarkXml(zorv::test::cmarkGfm(exported[i]));
        // The first number of a pair is for the files, the second for the exports. A missing key
        // starts at zero for both, so a construct found on one side alone still gets a row.
        for (const auto &[key, count] : before.counts)
            totals[key].first += count;
        for (const auto &[key, count] : after.counts)
            totals[key].second += count;
        if (before.text == after.text)
            ++sameText;
        else
            changed << files[i].first;
        // Files without ordered items have two empty lists and count as the same.
        if (before.orderedNumbers == after.orderedNumbers)
            ++sameNumbers;
    }
    QString table = QStringLiteral("%1 files; construct: in the files -> in their exports\n").arg(files.size());
    for (const auto &[key, counts] : totals)
        table += QStringLiteral("%1 %2 -> %3\n").arg(key, -36).arg(counts.first, 7).arg(counts.second, 7);
    table += QStringLiteral("files whose text reads back the same: %1 of %2\n").arg(sameText).arg(files.size());
    table += QStringLiteral("files whose ordered items show the same numbers: %1 of %2\n")
                 .arg(sameNumbers)
                 .arg(files.size());
    if (!changed.isEmpty())
        table += QStringLiteral("text changed in: ") + changed.join(QStringLiteral(", ")) + u'\n';
    std::cout << table.toStdString();
}
// The fixed single iteration keeps the library from calling the function again with growing
// counts, which would repeat the cmark-gfm comparison and its report.
BENCHMARK(BM_ImportAndExportAFolderOfMarkdownFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    LogUtil::setSink([](const QString &) {}); // the import's per-picture lines
    return zorv::test::runBenchmarks<QGuiApplication>(argc, argv);
}

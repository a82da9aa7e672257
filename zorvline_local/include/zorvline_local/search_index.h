#pragma once
// The keyword index of a space database: for each kind of searched row, the
// posting lists of the grams of its text columns. It answers which rows may
// hold a keyword; the stores' own LIKE tests then decide, so a query gives the
// rows, order and pages of the full scan. The index lives in the space's
// ".cache" folder and is built in the background on first use: a kind with an
// order is read newest first, and its queries meanwhile find the rows read so far
// through the lists being built and test the others by LIKE; other kinds' queries
// scan until they are ready. Changes are seen through temporary triggers of the
// database connection, so every write road (services, merges, raw statements)
// reaches it: a search tests changed rows by LIKE until a background loop has
// read them in and folded them into segments beside the lists, which join the
// lists once writes are quiet (a kind that outgrew its buckets is built again
// then). The file names the state of the database it holds
// (commit counter, size and a random id written into the database with each
// save) and the rows changed since its lists were made; a file of any other
// state is rebuilt, and a commit of another connection during the session
// makes searches scan until the index is built again.
#include "zorvline_local/sql_value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class SqliteDatabase;

// One kind of row the index covers, and the order of its list pages.
struct SearchKind {
    struct OrderPart {
        const char *column;
        bool descending;
    };
    const char *name;
    const char *table;
    // Every column any keyword query of the kind looks in.
    std::vector<const char *> textColumns;
    // A total order (ending in a unique column) that list pages of the kind use;
    // empty when the kind's queries are answered in one statement.
    std::vector<OrderPart> order;
};

namespace search_kinds {
const SearchKind &note();
const SearchKind &task();
const SearchKind &taskNode();
const SearchKind &docContent();
const SearchKind &linkSet();
const SearchKind &link();
const std::vector<const SearchKind *> &all();
} // namespace search_kinds

// A store's keyword query: its statement around the keyword condition.
struct KeywordQuery {
    const SearchKind *kind = nullptr;
    QString keyword;
    // The row id and the columns the keyword is looked for in, as the statement names them.
    QString idColumn;
    QStringList likeColumns;
    // The statement with `condition` as the keyword test; `conditionArgs` go
    // where the condition stands among the statement's values.
    std::function<SqlStatement(const QString &condition, const SqlArgs &conditionArgs)> statement;
    // The statement for a condition that names its few candidate rows by id (the slices of
    // an ordered page), where a store may keep SQLite from walking an index over every row;
    // `statement` when unset. The scan and the row filter always get `statement`.
    std::function<SqlStatement(const QString &condition, const SqlArgs &conditionArgs)> idStatement;
    // When set, the statement orders rows in the kind's order and returns at most this many.
    std::optional<int> orderedLimit;
};

class SearchIndex {
public:
    enum class State { idle, building, ready, failed };

    // Gives the index's SQL functions to every connection opened from now on.
    static void prepareConnections();
    // Starts seeing the changes of a space database that was just opened
    // (before anything else writes to it).
    static QCoro::Task<> attach(std::shared_ptr<SqliteDatabase> database);
    // Saves the index when it has changes and forgets it; for a database about to close.
    static QCoro::Task<> detach(std::shared_ptr<SqliteDatabase> database);
    // The index of the database, or nothing when it has none.
    static std::shared_ptr<SearchIndex> of(const SqliteDatabase &database);

    // The rows of a keyword query: through the index once the kind is ready,
    // else by the scan (and the first use starts the build).
    static QCoro::Task<SqlRows> select(std::shared_ptr<SqliteDatabase> database, KeywordQuery query);
    // The same for a keyword that may be empty: without one the statement gets no keyword test.
    static QCoro::Task<SqlRows> select(std::shared_ptr<SqliteDatabase> database, const SearchKind &kind,
                                       QString keyword, QString idColumn, QStringList likeColumns,
                                       std::function<SqlStatement(const QString &, const SqlArgs &)> statement,
                                       std::optional<int> orderedLimit = std::nullopt);
    // The LIKE test of the scan: "(a LIKE ? ESCAPE '\' OR b LIKE ? ESCAPE '\')" and its values.
    static QString likeCondition(const QStringList &columns, const QString &keyword, SqlArgs &args);

    ~SearchIndex();
    State state() const;
    // Starts the build when none has run, and waits until every kind is ready (or failed).
    QCoro::Task<> ensureBuilt();
    // Gets the index ready in the background for the searches to come (a space just shown): a
    // file that holds the data is loaded a moment later; otherwise the build starts once no
    // keyword search has come for `quietMs` (at the latest `latestMs` after this call), and
    // searches until then are answered by the scan. Nothing when a build or load has started.
    void prepareInBackground(std::optional<int> quietMs = std::nullopt, std::optional<int> latestMs = std::nullopt);
    // The times prepareInBackground takes when given none (1.5 s and 6 s).
    static void setPrepareTimesForTests(int quietMs, int latestMs);
    // Reads every change seen so far into the posting lists now, building kinds that
    // outgrew their buckets again (the background loop does the same over time).
    QCoro::Task<> foldChanges();
    // Writes the index file now.
    QCoro::Task<> save();
    QString filePath() const;
    // How the index came to be at this opening: "loaded" from the file or "built".
    QString origin() const;
    // Size of the posting lists, row ids and keys in memory, per kind name.
    std::int64_t sizeInBytes(const QString &kindName) const;
    // Rows of the kind changed and not read in yet (searches test them by LIKE).
    std::int64_t pendingRows(const QString &kindName) const;
    // Bytes of the rows read in and not folded into the kind's lists yet: the changed rows
    // held beside them, the part being folded and, while the kind is built again, the
    // side lists that the new build has not taken in.
    std::int64_t unfoldedBytes(const QString &kindName) const;
    // Whether the kind's lists are as the background work leaves them once changes are quiet:
    // every change read in and folded in, in one part, in buckets fit for its rows.
    bool settled(const QString &kindName) const;
    // Rows read in wait beside the lists until their grams and keys hold about this many bytes
    // and are folded in then; while a fold runs, no more are read in than that again (the
    // others are tested by LIKE meanwhile).
    static constexpr std::int64_t kFoldBytes = std::int64_t(2) << 20;

    struct Impl;

private:
    explicit SearchIndex(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> _d;
};

} // namespace zorv

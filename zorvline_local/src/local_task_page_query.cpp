// The task page: one filtered, ordered page of tasks and the total.
#include "local_task_rows.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"

#include <QDate>

#include <algorithm>
#include <limits>

namespace zorv {

namespace {

constexpr std::int64_t kTaskPageDefaultSize = 20;

// The first global filter of the name, when its value list is not empty.
const Json *taskPageGlobalValues(const ZorvPageRequest &request, const char *name) {
    if (!request.globalFilters)
        return nullptr;
    for (const ZorvPageFilter &f : *request.globalFilters) {
        if (f.fn != QLatin1String(name))
            continue;
        if (!f.fvList || !f.fvList->is_array() || f.fvList->empty())
            return nullptr;
        return &*f.fvList;
    }
    return nullptr;
}

QString taskPageValueText(const Json &v) {
    if (v.is_string())
        return v.get<QString>();
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

std::optional<int> taskPageWholeNumber(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Year, month and day separated by "-" or "/" (months and days past their end
// roll over), or a date-time text; nothing when the text is neither.
std::optional<QDate> taskPageCompletionDay(const QString &text) {
    for (QChar separator : {u'-', u'/'}) {
        if (!text.contains(separator))
            continue;
        const QStringList parts = text.split(separator);
        if (parts.size() < 3)
            return std::nullopt;
        const auto y = taskPageWholeNumber(parts[0]), m = taskPageWholeNumber(parts[1]), d = taskPageWholeNumber(parts[2]);
        if (!y || !m || !d)
            return std::nullopt;
        const QDate date = QDate(*y, 1, 1).addMonths(*m - 1).addDays(*d - 1);
        if (!date.isValid())
            return std::nullopt;
        return date;
    }
    if (const auto m = Moment::tryParse(text)) {
        const Moment local = m->toLocal();
        return QDate(local.year(), local.month(), local.day());
    }
    return std::nullopt;
}

// The completion flag as the column stores it.
long long taskPageCompletionFlag(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_string()) {
        const QString t = v.get<QString>();
        if (t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1")
            return 1;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t == u"0")
            return 0;
        bool ok = false;
        const long long n = t.toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// A column of zorv_task named by the request, or nothing.
std::optional<QString> taskPageColumn(const std::optional<QString> &name) {
    if (!name || name->isEmpty())
        return std::nullopt;
    try {
        return checkedIdentifier(*name, taskTableColumns());
    } catch (const SqlIdentifierError &) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<ZorvResponse> LocalZorvTaskService::queryPage(ZorvPageRequest request) {
    const std::int64_t page = request.page.value_or(1);
    std::int64_t pageSize = request.pageSize.value_or(kTaskPageDefaultSize);
    if (pageSize < 1)
        pageSize = kTaskPageDefaultSize;
    // A page before the first is the first; a page beyond any count saturates
    // instead of overflowing.
    const std::int64_t offset =
        page <= 1 ? 0
        : page - 1 > std::numeric_limits<std::int64_t>::max() / pageSize ? std::numeric_limits<std::int64_t>::max()
                                                                          : pageSize * (page - 1);

    // Every column is qualified with the task alias, and the tag condition is a
    // subquery, so no column of the tag tables can make a name ambiguous.
    QString where = QStringLiteral("n.deleted = 0");
    SqlArgs args;

    if (const Json *tags = taskPageGlobalValues(request, "tags")) {
        QStringList names;
        for (const Json &v : *tags) {
            const QString name = taskPageValueText(v);
            if (!name.isEmpty())
                names << name;
        }
        if (!names.isEmpty()) {
            where += QStringLiteral(" AND n.uuid IN (SELECT r.targetId FROM zorv_tag_relation r INNER JOIN zorv_tag t "
                                    "ON r.tagUuid = t.uuid WHERE r.targetType = 'task' AND r.deleted = 0 AND "
                                    "t.deleted = 0 AND t.name IN (") +
                     placeholders(names.size()) + QStringLiteral("))");
            for (const QString &n : names)
                args << n;
        }
    }
    // The keyword test is placed by the keyword search after the conditions before it.
    QString keyword;
    const SqlArgs argsBeforeKeyword = args;
    const QString whereBeforeKeyword = where;
    if (const Json *search = taskPageGlobalValues(request, "searchKey"))
        keyword = taskPageValueText(search->front());
    args.clear();
    where.clear();
    if (const Json *completed = taskPageGlobalValues(request, "completeDate")) {
        if (const auto day = taskPageCompletionDay(taskPageValueText(completed->front()))) {
            const auto [start, end] = task_rows::localDayRange(*day);
            where += QStringLiteral(" AND n.completeDate >= ? AND n.completeDate < ? AND n.isCompleted = 1");
            args << static_cast<long long>(start) << static_cast<long long>(end);
        }
    }
    if (request.columnFilters) {
        for (const ZorvPageFilter &f : *request.columnFilters) {
            if (!f.fvList || !f.fvList->is_array() || f.fvList->empty() || !f.fn)
                continue;
            if (*f.fn == u"userId" || *f.fn == u"deleted")
                continue;
            const auto column = taskPageColumn(f.fn);
            if (!column)
                continue; // not a task column: never part of the statement
            SqlArgs values;
            if (*column == u"isCompleted") {
                for (const Json &v : *f.fvList) {
                    const SqlValue flag(taskPageCompletionFlag(v));
                    if (!values.contains(flag))
                        values << flag;
                }
            } else {
                for (const Json &v : *f.fvList)
                    values << jsonToSqlValue(v);
            }
            where += QStringLiteral(" AND n.") + *column + QStringLiteral(" IN (") + placeholders(values.size()) + u')';
            args << values;
        }
    }

    QStringList order;
    if (const auto key = taskPageColumn(request.orderKey))
        order << QStringLiteral("n.") + *key + (request.isDescending() ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    order << QStringLiteral("n.isCompleted ASC") << QStringLiteral("n.importance DESC")
          << QStringLiteral("n.urgency DESC") << QStringLiteral("n.difficulty ASC")
          << QStringLiteral("n.estimatedTime ASC") << QStringLiteral("n.createTime DESC")
          << QStringLiteral("n.completeDate DESC")
          << QStringLiteral("n.id ASC"); // ties keep one order from page to page

    // The whole condition with the keyword test (when there is one) in its place.
    auto fullWhere = [whereBeforeKeyword, argsBeforeKeyword, where, args](const QString &keywordTest,
                                                                         const SqlArgs &keywordArgs) {
        SqlStatement s{whereBeforeKeyword, argsBeforeKeyword};
        if (!keywordTest.isEmpty()) {
            s.sql += QStringLiteral(" AND ") + keywordTest;
            s.args << keywordArgs;
        }
        s.sql += where;
        s.args << args;
        return s;
    };
    auto countStatement = [fullWhere](const QString &keywordTest, const SqlArgs &keywordArgs) {
        SqlStatement s = fullWhere(keywordTest, keywordArgs);
        s.sql = QStringLiteral("SELECT COUNT(*) FROM zorv_task n WHERE ") + s.sql;
        return s;
    };
    // The page's ids are chosen first, so that the sort carries only the keys and
    // whole rows are read for the page alone.
    const QString orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    auto pageStatement = [fullWhere, orderBy, pageSize, offset](const QString &keywordTest, const SqlArgs &keywordArgs) {
        SqlStatement s = fullWhere(keywordTest, keywordArgs);
        s.sql = QStringLiteral("SELECT n.* FROM zorv_task n WHERE n.id IN (SELECT n.id FROM zorv_task n WHERE ") + s.sql +
                orderBy + QStringLiteral(" LIMIT ") + QString::number(pageSize) + QStringLiteral(" OFFSET ") +
                QString::number(offset) + u')' + orderBy;
        return s;
    };
    auto database = co_await db();
    const QStringList searched{QStringLiteral("n.name"), QStringLiteral("n.description")};
    const SqlRows totalRows = co_await SearchIndex::select(database, search_kinds::task(), keyword,
                                                           QStringLiteral("n.id"), searched, countStatement);
    const std::int64_t total = totalRows.isEmpty() ? 0 : totalRows.first().at(0).toInt();
    const SqlRows rows = co_await SearchIndex::select(database, search_kinds::task(), keyword, QStringLiteral("n.id"),
                                                      searched, pageStatement);

    Json list = Json::array();
    for (const SqlRow &r : rows)
        list.push_back(RowConverter<ZorvTask>::fromRow(r).toJson());
    ZorvResponse response;
    response.code = 200;
    response.data = Json{{"list", list},
                         {"total", total},
                         {"page", page},
                         {"pageTotal", total == 0 ? 0 : (total - 1) / pageSize + 1}};
    co_return response;
}

QCoro::Task<ZorvResponse> LocalZorvTaskService::queryPageFilter() {
    ZorvResponse response;
    response.code = 200;
    response.data = Json{{"list", Json::array()}};
    co_return response;
}

} // namespace zorv

#pragma once
// A screen's first reads of a space database in one job of its worker.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zorv {

class SqlSteps;

// Runs `reads` on the database's worker in one job and returns once they ran. While the file is
// not open yet, they run in the very job that opens it (after its settings, before the keyword
// index is attached, which reads do not need), so that a first screen's lists wait for no turn of
// this thread between the opening's steps; the opening itself goes on as LocalDatabase::getInstance
// does it, and getInstance hands out the handle once it is done. An opening that fails throws here
// as getInstance throws it, and so does a failure of the reads themselves.
QCoro::Task<> readLocalDatabase(QString path, std::function<void(SqlSteps &)> reads);

} // namespace zorv

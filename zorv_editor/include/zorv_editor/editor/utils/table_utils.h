#pragma once
// The insert-table dialog's rules: the fields' texts it hands back become a table at the
// caret when both are whole numbers within 1 to the maxima (200 columns, 1000 rows).
#include <QString>

#include <optional>
#include <utility>

namespace zorv::editor {

class YsEditController;

struct TableUtils {
    // The field texts the dialog starts with.
    static inline const QString kDefaultColumns = QStringLiteral("3");
    static inline const QString kDefaultRows = QStringLiteral("4");
    // Opens the dialog through the host; a confirmed size inserts the table.
    static void showAddTableDialog(YsEditController &controller);
    // Rows and columns of confirmed field texts, or none when either is no whole number in range.
    static std::optional<std::pair<int, int>> parseTableSize(const QString &columns, const QString &rows);
};

} // namespace zorv::editor

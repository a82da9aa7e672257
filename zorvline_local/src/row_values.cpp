#include "zorvline_local/row_values.h"

namespace zorv {

Json rowToJson(const SqlRow &row) {
    Json out = Json::object();
    const QStringList &columns = row.columns();
    for (int i = 0; i < row.size(); ++i) {
        const SqlValue &v = row.at(i);
        const std::string key = columns.at(i).toStdString();
        if (v.isNull())
            out[key] = nullptr;
        else if (v.isInt())
            out[key] = v.toInt();
        else if (v.isReal())
            out[key] = *v.toOptReal();
        else if (v.isText())
            out[key] = v.toText();
        else
            out[key] = v.toBlob().toBase64().toStdString();
    }
    return out;
}

SqlValue jsonToSqlValue(const Json &value) {
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return SqlValue(value.get<bool>());
    if (value.is_number_integer())
        return SqlValue(static_cast<long long>(value.get<std::int64_t>()));
    if (value.is_number())
        return SqlValue(value.get<double>());
    if (value.is_string())
        return SqlValue(value.get<QString>());
    return SqlValue(QString::fromStdString(value.dump()));
}

} // namespace zorv

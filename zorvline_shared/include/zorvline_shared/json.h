#pragma once
// Ordered JSON used for every stored and wire format: it keeps key order and
// tells integers from doubles.
#include <QString>
#include <nlohmann/json.hpp>

namespace zorv {
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string &s) { return QString::fromStdString(s); }
inline std::string toStdString(const QString &s) { return s.toStdString(); }
} // namespace zorv

NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<QString> {
    template <typename BasicJson>
    static void to_json(BasicJson &j, const QString &s) { j = s.toStdString(); }
    template <typename BasicJson>
    static void from_json(const BasicJson &j, QString &s) {
        s = QString::fromStdString(j.template get_ref<const std::string &>());
    }
};
NLOHMANN_JSON_NAMESPACE_END

/*
 * Turns caught exceptions into message text or an HTTP status, rethrowing a stored pointer so that
 * the catch clauses sort it by type.
 */
#include "zorvkeep/zorvkeep_error.h"

namespace zorvkeep {

QString errorText(const std::exception &error) {
    if (auto *e = dynamic_cast<const ZorvkeepError *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

std::optional<int> httpStatusOf(std::exception_ptr error) {
    try {
        // The pointer must not be null: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return e.statusCode();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace zorvkeep

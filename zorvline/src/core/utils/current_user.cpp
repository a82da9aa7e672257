/*
 * Keeps two process-wide provider slots and calls the one in place at each request, so no answer
 * is cached here.
 */
#include "core/utils/current_user.h"

namespace zorv {
namespace {
CurrentUser::Provider &provider() {
    static CurrentUser::Provider p;
    return p;
}
CurrentUser::ClientProvider &clientProvider() {
    static CurrentUser::ClientProvider p;
    return p;
}
} // namespace

void CurrentUser::setClientProvider(ClientProvider p) { clientProvider() = std::move(p); }

std::shared_ptr<Client> CurrentUser::client() {
    const ClientProvider &p = clientProvider();
    // Calling an empty std::function would throw std::bad_function_call, so an empty slot gives
    // null instead.
    return p ? p() : nullptr;
}

void CurrentUser::setProvider(Provider p) { provider() = std::move(p); }

std::optional<QString> CurrentUser::idText() {
    const Provider &p = provider();
    if (!p)
        return std::nullopt;
    return p();
}

} // namespace zorv

#pragma once
// The signed-in user as the services see it: the id they write into deleteBy
// and updateBy, and the server client of the share queries. The account
// service fills the slots when a user signs in; while they are empty nobody
// is signed in, those fields stay null and nothing is asked of a server.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class Client;

class CurrentUser {
public:
    // The signed-in user's id as text, or nothing.
    using Provider = std::function<std::optional<QString>()>;

    // An empty provider means nobody is signed in.
    static void setProvider(Provider provider);
    static std::optional<QString> idText();

    // The signed-in user's server client, or none.
    using ClientProvider = std::function<std::shared_ptr<Client>()>;
    static void setClientProvider(ClientProvider provider);
    static std::shared_ptr<Client> client();
};

} // namespace zorv

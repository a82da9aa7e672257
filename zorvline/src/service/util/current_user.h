#pragma once
// The signed-in user as the services write it into deleteBy and updateBy. The
// account service fills the slot when a user signs in; while it is empty
// nobody is signed in and those fields stay null.
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class CurrentUser {
public:
    // The signed-in user's id as text, or nothing.
    using Provider = std::function<std::optional<QString>()>;

    // An empty provider means nobody is signed in.
    static void setProvider(Provider provider);
    static std::optional<QString> idText();
};

} // namespace zorv

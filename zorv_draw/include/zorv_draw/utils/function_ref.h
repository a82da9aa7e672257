#pragma once
// A non-owning reference to a callable, for visitors that walk a sequence without building
// it: cheaper than std::function and never allocates. The callable must outlive the call.
#include <memory>
#include <type_traits>
#include <utility>

namespace zorv::draw {

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F &, Args...>)
    FunctionRef(F &&f) // NOLINT: implicit like std::function
        : _object(const_cast<void *>(static_cast<const void *>(std::addressof(f)))),
          _call([](void *object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F> *>(object))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return _call(_object, std::forward<Args>(args)...); }

private:
    void *_object;
    R (*_call)(void *, Args...);
};

} // namespace zorv::draw

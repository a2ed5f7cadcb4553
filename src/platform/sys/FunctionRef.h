#pragma once
// A reference to a callable, for parameters that are called during the call
// and never kept: two pointers, one indirect call, no allocation. The
// callable must outlive the call it is passed to; never store a TFunctionRef.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <class Signature>
class TFunctionRef;

template <class R, class... A>
class TFunctionRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TFunctionRef> && std::is_invocable_r_v<R, F&, A...>)
    TFunctionRef(F&& f) noexcept  // NOLINT: converts implicitly, like a function pointer
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, A... args) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(o), std::forward<A>(args)...);
          }) {}

    R operator()(A... args) const { return call_(object_, std::forward<A>(args)...); }

private:
    void* object_;
    R (*call_)(void*, A...);
};

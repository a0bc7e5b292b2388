#pragma once
// The action of a target-action pair: a member function of a class derived from Object, taking no argument, a
// `const Value&`, or a shared pointer to an Object class A (the argument's object is dynamic_pointer_cast to A, so
// the member gets nullptr when the argument holds no A).
//
// Two selectors are equal when they wrap the same member of the same class. A selector is called on a target only
// when the target is of that class ("implements" it); otherwise perform() does nothing. Selectors are immutable
// values, safe to copy and compare on any thread.
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

class Selector {
public:
    Selector() = default;

    // `name` only labels the selector in logs and descriptions.
    template <class T>
    Selector(void (T::*m)(), std::string_view name = {}) : _impl(make<T>(m, Arity::None, name)) {}
    template <class T>
    Selector(void (T::*m)(const Value&), std::string_view name = {}) : _impl(make<T>(m, Arity::Value, name)) {}
    template <class T, class A>
    Selector(void (T::*m)(std::shared_ptr<A>), std::string_view name = {}) : _impl(makeWithObject<T, A>(m, name)) {}
    template <class T, class A>
    Selector(void (T::*m)(const std::shared_ptr<A>&), std::string_view name = {}) : _impl(makeWithObject<T, A>(m, name)) {}

    bool isNull() const { return !_impl; }
    explicit operator bool() const { return !isNull(); }

    // The target is of the member's class.
    bool implementedBy(const Object& target) const { return _impl && _impl->implementedBy(target); }
    // Calls the member on the target; nothing happens for a null selector or a target that does not implement it.
    void perform(Object& target, const Value& argument = {}) const {
        if (_impl) _impl->perform(target, argument);
    }
    // Whether the member takes an argument.
    bool takesArgument() const { return _impl && _impl->takesArgument(); }

    bool operator==(const Selector& other) const {
        if (_impl == other._impl) return true;
        return _impl && other._impl && _impl->equals(*other._impl);
    }
    std::size_t hash() const { return _impl ? _impl->hash() : 0; }
    // "Class::name" ("Class::?" when the selector was made without a name); "(null)" for a null selector.
    std::string name() const;

private:
    enum class Arity { None, Value, Object };

    struct Impl {
        virtual ~Impl() = default;
        virtual bool implementedBy(const Object& target) const = 0;
        virtual void perform(Object& target, const Value& argument) const = 0;
        virtual bool equals(const Impl& other) const = 0;
        virtual std::size_t hash() const = 0;
        virtual std::string className() const = 0;
        virtual bool takesArgument() const = 0;
        std::string label;
    };

    template <class T, class M, class Call>
    struct MemberImpl final : Impl {
        M member;
        Call call;
        bool argument;
        MemberImpl(M m, Call c, bool takes) : member(m), call(c), argument(takes) {}
        bool implementedBy(const Object& target) const override {
            return dynamic_cast<const T*>(&target) != nullptr;
        }
        void perform(Object& target, const Value& value) const override {
            if (auto typed = dynamic_cast<T*>(&target)) call(*typed, member, value);
        }
        bool equals(const Impl& other) const override {
            auto same = dynamic_cast<const MemberImpl*>(&other);
            return same && same->member == member;
        }
        std::size_t hash() const override {
            // Member pointers have no std::hash; their representation is stable within one program.
            unsigned char bytes[sizeof(M)];
            std::memcpy(bytes, &member, sizeof(M));
            std::size_t h = typeid(T).hash_code();
            for (unsigned char b : bytes) h = h * 1099511628211ull ^ b;
            return h;
        }
        std::string className() const override { return demangledClassName(typeid(T).name()); }
        bool takesArgument() const override { return argument; }
    };

    template <class T, class M>
    static std::shared_ptr<const Impl> make(M m, Arity arity, std::string_view name) {
        static_assert(std::is_base_of_v<Object, T>, "a selector's class derives from base::Object");
        auto call = [](T& target, M member, const Value& value) {
            if constexpr (std::is_same_v<M, void (T::*)()>) {
                (void)value;
                (target.*member)();
            } else {
                (target.*member)(value);
            }
        };
        auto impl = std::make_shared<MemberImpl<T, M, decltype(call)>>(m, call, arity != Arity::None);
        impl->label = std::string(name);
        return impl;
    }

    template <class T, class A, class M>
    static std::shared_ptr<const Impl> makeWithObject(M m, std::string_view name) {
        static_assert(std::is_base_of_v<Object, T>, "a selector's class derives from base::Object");
        static_assert(std::is_base_of_v<Object, A>, "a selector's argument class derives from base::Object");
        auto call = [](T& target, M member, const Value& value) {
            (target.*member)(std::dynamic_pointer_cast<A>(value.object()));
        };
        auto impl = std::make_shared<MemberImpl<T, M, decltype(call)>>(m, call, true);
        impl->label = std::string(name);
        return impl;
    }

    std::shared_ptr<const Impl> _impl;
};

inline std::string Selector::name() const {
    if (!_impl) return "(null)";
    return _impl->className() + "::" + (_impl->label.empty() ? std::string("?") : _impl->label);
}

}  // namespace base

template <>
struct std::hash<base::Selector> {
    std::size_t operator()(const base::Selector& s) const { return s.hash(); }
};

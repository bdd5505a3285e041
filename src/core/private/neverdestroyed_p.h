// The one way the libraries keep an object for the whole process: a table, lock or category that a
// host thread may still use while the process exits. The exit runs static destructors in any
// order, with any thread still running, so such an object is built once and never destroyed.
// Constant tables of plain values need none of this: they are constexpr arrays. An object whose
// contents must still end in order at exit (the singleton registry) keeps to the rule as well: the
// object stays, and an exit handler empties it.
#pragma once

#include <new>
#include <utility>

namespace Kov {

// Holds a T built in place; being trivially destructible itself, it registers no destructor, so
// the T lives until the process is gone. Use it at namespace scope for what must exist when the
// library has loaded, or as a function-local static for what is built on first use. A table given
// as a list is passed whole: NeverDestroyed<QHash<int, int>> table(QHash<int, int>{{1, 2}}).
template <typename T>
class NeverDestroyed
{
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args)
    {
        new (m_storage) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    // Through void*: the storage is aligned for T, which a cast from the byte array would hide
    // from the compiler (it warns where T needs more alignment than a byte, as on 32-bit ARM).
    T& get() { return *std::launder(static_cast<T*>(static_cast<void*>(m_storage))); }
    const T& get() const { return *std::launder(static_cast<const T*>(static_cast<const void*>(m_storage))); }
    T& operator*() { return get(); }
    const T& operator*() const { return get(); }
    T* operator->() { return &get(); }
    const T* operator->() const { return &get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace Kov

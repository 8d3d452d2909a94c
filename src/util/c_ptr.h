#pragma once
// The one owner of a handle from a C library: a unique_ptr whose deleter is
// the library's own release function, given as a template argument, so every
// kind of handle is released the same way and a null one never reaches it.
#include <memory>

namespace sormavine {

template <auto Release>
struct CRelease {
    template <typename T>
    void operator()(T* handle) const noexcept {
        if (handle) Release(handle);
    }
};

template <typename T, auto Release>
using CPtr = std::unique_ptr<T, CRelease<Release>>;

}  // namespace sormavine

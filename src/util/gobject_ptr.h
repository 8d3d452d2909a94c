#pragma once
// Owners for GLib and GObject references.
#include <glib-object.h>

#include "util/c_ptr.h"

namespace sormavine {

template <typename T>
using GObjectPtr = CPtr<T, g_object_unref>;

// Takes ownership of a new reference.
template <typename T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference and owns it.
template <typename T>
GObjectPtr<T> retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr<T>(object);
}

using GCharPtr = CPtr<char, g_free>;
// Errors are only ever checked, never shown: their detail may name a file or
// a stored item.
using GErrorPtr = CPtr<GError, g_error_free>;
using GBytesPtr = CPtr<GBytes, g_bytes_unref>;
using GVariantPtr = CPtr<GVariant, g_variant_unref>;
using GHashTablePtr = CPtr<GHashTable, g_hash_table_unref>;

}  // namespace sormavine

#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace platform::glib {

// Owners of GLib's references, so that every way out of a function gives them back.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

template <typename T> using Object = std::unique_ptr<T, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using String = std::unique_ptr<gchar, Free>;
using Error = std::unique_ptr<GError, ErrorFree>;

// The error's message, or `fallback` when GLib gave none.
inline std::string Message(const GError* error, const std::string& fallback)
{
    return error != nullptr && error->message != nullptr ? std::string(error->message) : fallback;
}

} // namespace platform::glib

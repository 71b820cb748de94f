#include "platform/linux/XfceDesktopSettings.h"

#include "platform/linux/GlibHandles.h"

#include <gio/gio.h>
#include <xfconf/xfconf.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kChannel = "xfce4-desktop";
constexpr const char* kBackdrop = "/backdrop";
constexpr const char* kLastImage = "last-image";
constexpr const char* kImageStyle = "image-style";
constexpr int kStretched = 3;

// One use of the xfconf daemon's connection; false when the session has none.
class XfconfUse {
public:
    XfconfUse()
    {
        GError* rawError = nullptr;
        ok_ = xfconf_init(&rawError) != FALSE;
        const glib::Error error(rawError);
        error_ = glib::Message(error.get(), "xfconf did not answer");
    }
    ~XfconfUse()
    {
        if (!ok_) {
            return;
        }
        // libxfconf may send a change without waiting for the answer: what was sent leaves
        // before this returns, so that a program ending right after has still written it.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        xfconf_shutdown();
    }
    XfconfUse(const XfconfUse&) = delete;
    XfconfUse& operator=(const XfconfUse&) = delete;
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }

private:
    bool ok_ = false;
    std::string error_;
};

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0
        && text[text.size() - end.size() - 1] == '/';
}

// Every property under /backdrop, and the folders among them that hold a picture setting, each
// ending in '/' and sorted, so that the saved values come in a fixed order.
struct Backdrops {
    HashTable all; // property name to GValue; null when there is none
    std::set<std::string> folders;
};

Backdrops ListBackdrops(XfconfChannel* channel)
{
    // Null both for a channel with nothing under /backdrop and for a daemon that did not answer.
    Backdrops backdrops { HashTable(xfconf_channel_get_properties(channel, kBackdrop)), {} };
    if (!backdrops.all) {
        return backdrops;
    }
    GHashTableIter iter;
    gpointer key = nullptr;
    g_hash_table_iter_init(&iter, backdrops.all.get());
    while (g_hash_table_iter_next(&iter, &key, nullptr) != FALSE) {
        const std::string name = static_cast<const char*>(key);
        for (const std::string leaf : { kLastImage, kImageStyle }) {
            if (EndsWith(name, leaf)) {
                backdrops.folders.insert(name.substr(0, name.size() - leaf.size()));
            }
        }
    }
    return backdrops;
}

// The value as GVariant text with its type; nothing for a kind of value the mode never writes.
std::optional<std::string> PrintValue(const GValue* value)
{
    GVariant* raw = nullptr;
    const GType type = G_VALUE_TYPE(value);
    if (type == G_TYPE_STRING) {
        const char* text = g_value_get_string(value);
        raw = g_variant_new_string(text != nullptr ? text : "");
    } else if (type == G_TYPE_INT) {
        raw = g_variant_new_int32(g_value_get_int(value));
    } else {
        return std::nullopt;
    }
    const glib::Variant variant(g_variant_ref_sink(raw));
    const glib::String printed(g_variant_print(variant.get(), TRUE));
    return std::string(printed.get());
}

// The type of a property of a backdrop folder that the mode writes; nothing for any other.
const GVariantType* PictureSettingType(const std::string& name)
{
    if (name.rfind(std::string(kBackdrop) + "/", 0) != 0) {
        return nullptr;
    }
    if (EndsWith(name, kLastImage)) {
        return G_VARIANT_TYPE_STRING;
    }
    return EndsWith(name, kImageStyle) ? G_VARIANT_TYPE_INT32 : nullptr;
}

} // namespace

XfceDesktopSettings::XfceDesktopSettings(DesktopSession session)
    : session_(std::move(session))
{
}

bool XfceDesktopSettings::Present() const
{
    if (!session_.IsDesktop("XFCE")) {
        return false;
    }
    const XfconfUse use;
    if (!use.Ok()) {
        return false;
    }
    gchar** channels = xfconf_list_channels();
    const bool answered = channels != nullptr;
    g_strfreev(channels);
    return answered;
}

std::string XfceDesktopSettings::Unavailable()
{
    return Present() ? std::string() : "XFCE's background settings are not in use";
}

std::optional<SavedDesktop> XfceDesktopSettings::Read()
{
    const XfconfUse use;
    if (!use.Ok()) {
        return std::nullopt;
    }
    const Backdrops backdrops = ListBackdrops(xfconf_channel_get(kChannel));
    if (backdrops.folders.empty()) {
        return std::nullopt; // xfdesktop has kept no background to replace
    }
    SavedDesktop saved { kKind, {} };
    for (const std::string& folder : backdrops.folders) {
        for (const std::string leaf : { kLastImage, kImageStyle }) {
            const std::string name = folder + leaf;
            const auto* value = static_cast<const GValue*>(
                g_hash_table_lookup(backdrops.all.get(), name.c_str()));
            if (value == nullptr) {
                saved.values.emplace_back(name, ""); // did not exist: removed on restore
                continue;
            }
            const auto text = PrintValue(value);
            if (!text) {
                return std::nullopt; // a value that could not be put back exactly
            }
            saved.values.emplace_back(name, *text);
        }
    }
    return saved;
}

Result XfceDesktopSettings::ShowPicture(const std::string& picturePath)
{
    const XfconfUse use;
    if (!use.Ok()) {
        return Result::Failure(use.Error());
    }
    XfconfChannel* channel = xfconf_channel_get(kChannel);
    const Backdrops backdrops = ListBackdrops(channel);
    if (backdrops.folders.empty()) {
        return Result::Failure("XFCE keeps no background settings");
    }
    for (const std::string& folder : backdrops.folders) {
        const std::string image = folder + kLastImage;
        const std::string style = folder + kImageStyle;
        if (xfconf_channel_set_string(channel, image.c_str(), picturePath.c_str()) == FALSE
            || xfconf_channel_set_int(channel, style.c_str(), kStretched) == FALSE) {
            return Result::Failure("xfconf did not take " + folder);
        }
    }
    return {};
}

Result XfceDesktopSettings::Restore(const SavedDesktop& saved)
{
    // Everything is checked before anything is written: the values come from a file.
    struct Write {
        std::string name;
        GValue value = G_VALUE_INIT; // unset: remove the property
    };
    std::vector<Write> writes;
    writes.reserve(saved.values.size()); // the GValues stay where they were made
    const auto clear = [&writes] {
        for (Write& write : writes) {
            if (G_IS_VALUE(&write.value)) {
                g_value_unset(&write.value);
            }
        }
    };
    for (const auto& [name, text] : saved.values) {
        const GVariantType* type = PictureSettingType(name);
        if (type == nullptr) {
            clear();
            return Result::Failure("Not a background setting: " + name);
        }
        Write& write = writes.emplace_back(Write { name });
        if (text.empty()) {
            continue;
        }
        GError* rawError = nullptr;
        // Parsed as the type the setting has, so that text of another type is refused.
        const glib::Variant variant(
            g_variant_parse(type, text.c_str(), nullptr, nullptr, &rawError));
        const glib::Error error(rawError);
        if (!variant) {
            clear();
            return Result::Failure(name + ": " + glib::Message(error.get(), "not a value"));
        }
        g_dbus_gvariant_to_gvalue(variant.get(), &write.value);
    }

    const XfconfUse use;
    if (!use.Ok()) {
        clear();
        return Result::Failure(use.Error());
    }
    XfconfChannel* channel = xfconf_channel_get(kChannel);
    Result written;
    for (Write& write : writes) {
        if (!G_IS_VALUE(&write.value)) {
            xfconf_channel_reset_property(channel, write.name.c_str(), FALSE);
        } else if (xfconf_channel_set_property(channel, write.name.c_str(), &write.value) == FALSE
            && written.ok()) {
            written = Result::Failure("xfconf did not take " + write.name);
        }
    }
    clear();
    return written;
}

} // namespace platform

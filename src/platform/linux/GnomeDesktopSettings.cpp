#include "platform/linux/GnomeDesktopSettings.h"

#include "platform/linux/GlibHandles.h"

#include <gio/gio.h>

#include <array>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.background";
constexpr const char* kPictureUri = "picture-uri";
constexpr const char* kPictureUriDark = "picture-uri-dark"; // GNOME 42 and later
constexpr const char* kPictureOptions = "picture-options";
constexpr std::array kKeys { kPictureUri, kPictureUriDark, kPictureOptions };

// Sessions whose background is drawn from this schema. Cinnamon and MATE keep their own.
constexpr std::array kDesktops { "GNOME", "Unity", "Budgie", "Pantheon" };

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct SchemaKeyUnref {
    void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using SchemaKey = std::unique_ptr<GSettingsSchemaKey, SchemaKeyUnref>;

// The installed schema; looked up rather than assumed, since GSettings ends the program when
// asked for a schema that is not installed.
Schema LookUpSchema()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    return Schema(g_settings_schema_source_lookup(source, kSchema, TRUE));
}

// The keys of the schema that the mode writes.
std::vector<const char*> KeysOf(GSettingsSchema* schema)
{
    std::vector<const char*> keys;
    for (const char* key : kKeys) {
        if (g_settings_schema_has_key(schema, key)) {
            keys.push_back(key);
        }
    }
    return keys;
}

glib::Object<GSettings> Open(GSettingsSchema* schema)
{
    return glib::Object<GSettings>(g_settings_new_full(schema, nullptr, nullptr));
}

// Writes the changes made since g_settings_delay as one, and waits until the backend has them,
// so that a program that ends right after has still written them.
Result Apply(GSettings* settings)
{
    g_settings_apply(settings);
    g_settings_sync();
    return g_settings_get_has_unapplied(settings)
        ? Result::Failure("The background settings were not written")
        : Result::Success();
}

} // namespace

GnomeDesktopSettings::GnomeDesktopSettings(DesktopSession session)
    : session_(std::move(session))
{
}

bool GnomeDesktopSettings::Present() const
{
    bool gnomeLike = false;
    for (const char* desktop : kDesktops) {
        gnomeLike = gnomeLike || session_.IsDesktop(desktop);
    }
    return gnomeLike && LookUpSchema() != nullptr;
}

std::string GnomeDesktopSettings::Unavailable()
{
    return Present() ? std::string() : "GNOME's background settings are not in use";
}

std::optional<SavedDesktop> GnomeDesktopSettings::Read()
{
    const Schema schema = LookUpSchema();
    if (!schema) {
        return std::nullopt;
    }
    const auto settings = Open(schema.get());
    SavedDesktop saved { kKind, {} };
    for (const char* key : KeysOf(schema.get())) {
        // Only what the user set: a key at its default stays at its default afterwards.
        const glib::Variant value(g_settings_get_user_value(settings.get(), key));
        std::string text;
        if (value) {
            const glib::String printed(g_variant_print(value.get(), TRUE));
            text = printed.get();
        }
        saved.values.emplace_back(key, std::move(text));
    }
    return saved;
}

Result GnomeDesktopSettings::ShowPicture(const std::string& picturePath)
{
    const Schema schema = LookUpSchema();
    if (!schema) {
        return Result::Failure("The schema " + std::string(kSchema) + " is not installed");
    }
    GError* rawError = nullptr;
    const glib::String uri(g_filename_to_uri(picturePath.c_str(), nullptr, &rawError));
    const glib::Error error(rawError);
    if (!uri) {
        return Result::Failure(glib::Message(error.get(), "Not a file name: " + picturePath));
    }
    const auto settings = Open(schema.get());
    const std::vector<const char*> keys = KeysOf(schema.get());
    for (const char* key : keys) {
        if (!g_settings_is_writable(settings.get(), key)) {
            return Result::Failure("The setting " + std::string(key) + " cannot be changed");
        }
    }
    g_settings_delay(settings.get());
    for (const char* key : keys) {
        const bool isPicture = std::string(key) != kPictureOptions;
        g_settings_set_string(settings.get(), key, isPicture ? uri.get() : "stretched");
    }
    return Apply(settings.get());
}

Result GnomeDesktopSettings::Restore(const SavedDesktop& saved)
{
    const Schema schema = LookUpSchema();
    if (!schema) {
        return Result::Failure("The schema " + std::string(kSchema) + " is not installed");
    }
    const std::vector<const char*> keys = KeysOf(schema.get());
    // Everything is checked before anything is written: the values come from a file, and a
    // half-restored background is worse than none.
    std::vector<std::pair<const char*, glib::Variant>> writes;
    for (const auto& [name, text] : saved.values) {
        const char* key = nullptr;
        for (const char* known : keys) {
            key = name == known ? known : key;
        }
        if (key == nullptr) {
            if (text.empty()) {
                continue; // a key this schema does not have, which was at its default
            }
            return Result::Failure("Not a background setting: " + name);
        }
        if (text.empty()) {
            writes.emplace_back(key, nullptr); // back to the default
            continue;
        }
        const SchemaKey schemaKey(g_settings_schema_get_key(schema.get(), key));
        GError* rawError = nullptr;
        glib::Variant value(g_variant_parse(g_settings_schema_key_get_value_type(schemaKey.get()),
            text.c_str(), nullptr, nullptr, &rawError));
        const glib::Error error(rawError);
        if (!value) {
            return Result::Failure(name + ": " + glib::Message(error.get(), "not a value"));
        }
        if (!g_settings_schema_key_range_check(schemaKey.get(), value.get())) {
            return Result::Failure(name + ": " + text + " is not one of its values");
        }
        writes.emplace_back(key, std::move(value));
    }
    const auto settings = Open(schema.get());
    for (const auto& write : writes) {
        if (!g_settings_is_writable(settings.get(), write.first)) {
            return Result::Failure(
                "The setting " + std::string(write.first) + " cannot be changed");
        }
    }
    g_settings_delay(settings.get());
    for (const auto& [key, value] : writes) {
        if (value) {
            g_settings_set_value(settings.get(), key, value.get());
        } else {
            g_settings_reset(settings.get(), key);
        }
    }
    return Apply(settings.get());
}

} // namespace platform

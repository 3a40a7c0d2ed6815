// The Secret Service side of the keychain store. GLib stays inside this file.

#include "core/vault/Keychain.h"

#include <libsecret/secret.h>
#include <memory>

namespace didid {

namespace {

struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct ValueDeleter {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

struct ItemList {
    GList* list = nullptr;
    ~ItemList() { g_list_free_full(list, g_object_unref); }
};

struct Error {
    GError* error = nullptr;
    ~Error() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

const SecretSchema* schema() {
    static SecretSchema* s = secret_schema_new(
        "com.didid.Keychain", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "accessible", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return s;
}

Attributes attributes(const std::string& service, std::string_view account) {
    Attributes a(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(a.get(), g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(a.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
    return a;
}

// A fresh connection to the Secret Service for each operation, so a service that
// starts or restarts later is found. The session bus must not end the process when it
// goes away, which is GLib's default for its shared bus connection.
GObjectPtr<SecretService> connect(std::string& why) {
    Error err;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out())) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    } else {
        why = "No session bus: " + err.text();
        return nullptr;
    }
    GObjectPtr<SecretService> service(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, err.out()));
    if (!service) why = "No secret service: " + err.text();
    return service;
}

} // namespace

LibsecretStore::LibsecretStore(std::string service) : service_(std::move(service)) {}

SecretLookup LibsecretStore::lookup(std::string_view account) {
    std::string why;
    auto service = connect(why);
    if (!service) return SecretLookup::failed(why);
    auto attrs = attributes(service_, account);
    Error err;
    ItemList items{secret_service_search_sync(
        service.get(), schema(), attrs.get(),
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        err.out())};
    if (err) return SecretLookup::failed("Search failed: " + err.text());
    if (!items.list) {
        // Some services hide the items of a locked collection, so absence is only
        // certain when the collection new items go to is open.
        GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, err.out()));
        if (err) return SecretLookup::failed("Couldn't check the keyring: " + err.text());
        if (collection && secret_collection_get_locked(collection.get()))
            return SecretLookup::failed("The keyring is locked");
        return SecretLookup::notFound();
    }
    auto* item = static_cast<SecretItem*>(items.list->data);
    // A locked item exists: its absence must not be assumed.
    if (secret_item_get_locked(item)) return SecretLookup::failed("The keyring is locked");
    ValuePtr value(secret_item_get_secret(item));
    if (!value) return SecretLookup::failed("The secret couldn't be loaded");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return SecretLookup::found(std::string(bytes, length));
}

bool LibsecretStore::write(std::string_view account, std::string_view value, bool deviceOnly) {
    std::string why;
    auto service = connect(why);
    if (!service) return false;
    auto attrs = attributes(service_, account);
    Error err;
    // Update else add: an existing item keeps its class and only takes the new value.
    ItemList items{secret_service_search_sync(service.get(), schema(), attrs.get(),
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, err.out())};
    if (err) return false;
    ValuePtr secret(secret_value_new(value.data(), gssize(value.size()), "text/plain"));
    if (items.list) {
        auto* item = static_cast<SecretItem*>(items.list->data);
        if (secret_item_get_locked(item)) return false;
        return secret_item_set_secret_sync(item, secret.get(), nullptr, err.out()) && !err;
    }
    g_hash_table_insert(attrs.get(), g_strdup("accessible"),
                        g_strdup(deviceOnly ? "afterFirstUnlockThisDeviceOnly" : "afterFirstUnlock"));
    std::string label = "Didid (" + std::string(account) + ")";
    return secret_service_store_sync(service.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                     label.c_str(), secret.get(), nullptr, err.out()) &&
           !err;
}

void LibsecretStore::remove(std::string_view account) {
    std::string why;
    auto service = connect(why);
    if (!service) return;
    auto attrs = attributes(service_, account);
    Error err;
    secret_service_clear_sync(service.get(), schema(), attrs.get(), nullptr, err.out());
}

} // namespace didid

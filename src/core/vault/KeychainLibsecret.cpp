// The Secret Service side of the keychain store. GLib stays inside this file. libsecret
// (with GIO and GObject, which it brings) is opened with the first keyring call: a start
// does not map it.

#include "core/vault/Keychain.h"

#include "core/runtime/OffGuiThread.h"
#include "core/util/SharedLibrary.h"

#include <libsecret/secret.h>

#include <memory>

namespace didid {

namespace {

// The functions of libsecret and of the GLib libraries it loads that the store calls.
struct SecretFunctions {
    // decltype takes only the type from the headers and does not use the function, so these fields
    // create no link-time dependency on libsecret or GLib.
    decltype(&::g_free) gFree;
    decltype(&::g_strdup) gStrdup;
    decltype(&::g_strndup) gStrndup;
    decltype(&::g_str_hash) gStrHash;
    decltype(&::g_str_equal) gStrEqual;
    decltype(&::g_hash_table_new_full) gHashTableNewFull;
    decltype(&::g_hash_table_insert) gHashTableInsert;
    decltype(&::g_hash_table_unref) gHashTableUnref;
    decltype(&::g_list_free_full) gListFreeFull;
    decltype(&::g_error_free) gErrorFree;
    decltype(&::g_object_unref) gObjectUnref;
    decltype(&::g_bus_get_sync) gBusGetSync;
    decltype(&::g_dbus_connection_set_exit_on_close) gDbusConnectionSetExitOnClose;
    decltype(&::secret_schema_new) schemaNew;
    decltype(&::secret_service_get_type) serviceGetType;
    decltype(&::secret_service_open_sync) serviceOpenSync;
    decltype(&::secret_service_search_sync) serviceSearchSync;
    decltype(&::secret_service_store_sync) serviceStoreSync;
    decltype(&::secret_service_clear_sync) serviceClearSync;
    decltype(&::secret_collection_for_alias_sync) collectionForAliasSync;
    decltype(&::secret_collection_get_locked) collectionGetLocked;
    decltype(&::secret_item_get_locked) itemGetLocked;
    decltype(&::secret_item_get_secret) itemGetSecret;
    decltype(&::secret_item_set_secret_sync) itemSetSecretSync;
    decltype(&::secret_value_new) valueNew;
    decltype(&::secret_value_get) valueGet;
    decltype(&::secret_value_unref) valueUnref;
    // Made while the table is filled and then used by each search, store and clear, so they all
    // agree on the attribute names.
    SecretSchema* schema = nullptr;
};

// Opened once per library; a failed load is tried again with the next call.
const SecretFunctions& secretFunctions(const std::string& library) {
    return SharedLibrary::tableOf<SecretFunctions>(library, [](const SharedLibrary& lib, SecretFunctions& f) {
        // The compiler cannot check that a string names the function its field was typed from, so
        // keep the two in step when adding a line.
        lib.resolve(f.gFree, "g_free");
        lib.resolve(f.gStrdup, "g_strdup");
        lib.resolve(f.gStrndup, "g_strndup");
        lib.resolve(f.gStrHash, "g_str_hash");
        lib.resolve(f.gStrEqual, "g_str_equal");
        lib.resolve(f.gHashTableNewFull, "g_hash_table_new_full");
        lib.resolve(f.gHashTableInsert, "g_hash_table_insert");
        lib.resolve(f.gHashTableUnref, "g_hash_table_unref");
        lib.resolve(f.gListFreeFull, "g_list_free_full");
        lib.resolve(f.gErrorFree, "g_error_free");
        lib.resolve(f.gObjectUnref, "g_object_unref");
        lib.resolve(f.gBusGetSync, "g_bus_get_sync");
        lib.resolve(f.gDbusConnectionSetExitOnClose, "g_dbus_connection_set_exit_on_close");
        lib.resolve(f.schemaNew, "secret_schema_new");
        lib.resolve(f.serviceGetType, "secret_service_get_type");
        lib.resolve(f.serviceOpenSync, "secret_service_open_sync");
        lib.resolve(f.serviceSearchSync, "secret_service_search_sync");
        lib.resolve(f.serviceStoreSync, "secret_service_store_sync");
        lib.resolve(f.serviceClearSync, "secret_service_clear_sync");
        lib.resolve(f.collectionForAliasSync, "secret_collection_for_alias_sync");
        lib.resolve(f.collectionGetLocked, "secret_collection_get_locked");
        lib.resolve(f.itemGetLocked, "secret_item_get_locked");
        lib.resolve(f.itemGetSecret, "secret_item_get_secret");
        lib.resolve(f.itemSetSecretSync, "secret_item_set_secret_sync");
        lib.resolve(f.valueNew, "secret_value_new");
        lib.resolve(f.valueGet, "secret_value_get");
        lib.resolve(f.valueUnref, "secret_value_unref");
        // Needs schemaNew, so it stays after the resolve calls. The attribute names must match the
        // keys that attributes() and write() insert, and the nullptr ends the variadic list. With
        // SECRET_SCHEMA_NONE the schema name takes part in matching as well, so renaming it would
        // hide items already stored.
        f.schema = f.schemaNew("com.didid.Keychain", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
                               "account", SECRET_SCHEMA_ATTRIBUTE_STRING, "accessible",
                               SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    });
}

// The deleters carry the function table because the release functions are known only once the
// library has been loaded. unique_ptr skips its deleter for null, so a failed call that returned
// null needs no special care.
struct GObjectDeleter {
    const SecretFunctions* f;
    void operator()(gpointer p) const { f->gObjectUnref(p); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct HashTableDeleter {
    const SecretFunctions* f;
    void operator()(GHashTable* t) const { f->gHashTableUnref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct ValueDeleter {
    const SecretFunctions* f;
    void operator()(SecretValue* v) const { f->valueUnref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

// Owns both the list nodes and one reference to each item in them. An item pointer taken from the
// list is borrowed and is valid only while this object lives. A null list is GLib's empty list, so
// freeing it does nothing.
struct ItemList {
    const SecretFunctions& f;
    GList* list = nullptr;
    ~ItemList() { f.gListFreeFull(list, f.gObjectUnref); }
};

// Holds the GError of a call and frees it at scope end. GLib expects the error slot to be null on
// entry, so one object may serve several calls only if each earlier one left it unset; the callers
// below return as soon as it is set.
struct Error {
    const SecretFunctions& f;
    GError* error = nullptr;
    ~Error() {
        if (error) f.gErrorFree(error);
    }
    GError** out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

// Builds the search key for one account. The table frees its keys and values with g_free, so each
// string put in must be a GLib copy. The class is left out on purpose: a search then finds the
// item whichever class it was created with.
Attributes attributes(const SecretFunctions& f, const std::string& service, std::string_view account) {
    Attributes a(f.gHashTableNewFull(f.gStrHash, f.gStrEqual, f.gFree, f.gFree), {&f});
    f.gHashTableInsert(a.get(), f.gStrdup("service"), f.gStrdup(service.c_str()));
    // The account is a view that need not end in a NUL, hence the copy by length.
    f.gHashTableInsert(a.get(), f.gStrdup("account"), f.gStrndup(account.data(), account.size()));
    return a;
}

// A fresh connection to the Secret Service for each operation, so a service that
// starts or restarts later is found. The session bus must not end the process when it
// goes away, which is GLib's default for its shared bus connection.
GObjectPtr<SecretService> connect(const SecretFunctions& f, std::string& why) {
    Error err{f};
    // The setting belongs to GLib's shared connection, so it is applied before the service is
    // opened over the session bus. The unref gives back only the reference obtained here.
    if (GDBusConnection* bus = f.gBusGetSync(G_BUS_TYPE_SESSION, nullptr, err.out())) {
        f.gDbusConnectionSetExitOnClose(bus, FALSE);
        f.gObjectUnref(bus);
    } else {
        why = "No session bus: " + err.text();
        return GObjectPtr<SecretService>(nullptr, {&f});
    }
    // Opening the session now means that a failure to agree on secret transfer shows up here, with
    // its reason in why, and not in a later call.
    GObjectPtr<SecretService> service(
        f.serviceOpenSync(f.serviceGetType(), nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, err.out()), {&f});
    if (!service) why = "No secret service: " + err.text();
    return service;
}

} // namespace

// Only keeps the names; the library is opened by the first operation.
LibsecretStore::LibsecretStore(std::string service, std::string library)
    : service_(std::move(service)), library_(std::move(library)) {}

// Each step that cannot give a definite answer returns failed with its reason. notFound is left
// for one case: an error-free empty search with no locked default collection.
SecretLookup LibsecretStore::lookup(std::string_view account) {
    checkOffGuiThread("keyring");
    const SecretFunctions* lib;
    try {
        // The load error is turned into a result here, so a machine without libsecret gets a
        // failed look-up and not an exception.
        lib = &secretFunctions(library_);
    } catch (const SharedLibraryError& e) {
        return SecretLookup::failed(e.what());
    }
    const auto& f = *lib;
    std::string why;
    auto service = connect(f, why);
    if (!service) return SecretLookup::failed(why);
    auto attrs = attributes(f, service_, account);
    Error err{f};
    // UNLOCK may prompt the user, so this call can block for as long as the prompt stays open.
    // LOAD_SECRETS fetches the values along with the items; without it the secret read below would
    // be null.
    ItemList items{f, f.serviceSearchSync(service.get(), f.schema, attrs.get(),
                                          SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                            SECRET_SEARCH_LOAD_SECRETS),
                                          nullptr, err.out())};
    // Tested before the list, because a failed search also yields a null list and would otherwise
    // pass for an empty one.
    if (err) return SecretLookup::failed("Search failed: " + err.text());
    if (!items.list) {
        // Some services hide the items of a locked collection, so absence is only
        // certain when the collection new items go to is open.
        GObjectPtr<SecretCollection> collection(
            f.collectionForAliasSync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                     err.out()),
            {&f});
        if (err) return SecretLookup::failed("Couldn't check the keyring: " + err.text());
        // A null collection without an error means that no default collection exists, so there is
        // nothing locked that could hide the item.
        if (collection && f.collectionGetLocked(collection.get()))
            return SecretLookup::failed("The keyring is locked");
        return SecretLookup::notFound();
    }
    // With several matches the first one is used, as in write().
    auto* item = static_cast<SecretItem*>(items.list->data);
    // A locked item exists: its absence must not be assumed.
    if (f.itemGetLocked(item)) return SecretLookup::failed("The keyring is locked");
    // The getter hands over a reference, which ValuePtr releases.
    ValuePtr value(f.itemGetSecret(item), {&f});
    if (!value) return SecretLookup::failed("The secret couldn't be loaded");
    gsize length = 0;
    const gchar* bytes = f.valueGet(value.get(), &length);
    // Copied by length, so bytes after an embedded NUL are kept, and copied before value releases
    // the buffer.
    return SecretLookup::found(std::string(bytes, length));
}

// Searches first, then either updates the first match or creates a new item. A failure at any step
// returns false without a reason.
bool LibsecretStore::write(std::string_view account, std::string_view value, bool deviceOnly) {
    checkOffGuiThread("keyring");
    const SecretFunctions* lib;
    try {
        lib = &secretFunctions(library_);
    } catch (const SharedLibraryError&) {
        // Without libsecret there is no keychain; available() says so.
        return false;
    }
    const auto& f = *lib;
    std::string why;
    auto service = connect(f, why);
    if (!service) return false;
    auto attrs = attributes(f, service_, account);
    Error err{f};
    // Update else add: an existing item keeps its class and only takes the new value.
    ItemList items{f, f.serviceSearchSync(service.get(), f.schema, attrs.get(),
                                          SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
                                          err.out())};
    if (err) return false;
    // libsecret copies the bytes, and the explicit length means that the view needs no terminator.
    ValuePtr secret(f.valueNew(value.data(), gssize(value.size()), "text/plain"), {&f});
    if (items.list) {
        auto* item = static_cast<SecretItem*>(items.list->data);
        // Still locked after the unlock request, for example because the prompt was declined.
        if (f.itemGetLocked(item)) return false;
        return f.itemSetSecretSync(item, secret.get(), nullptr, err.out()) && !err;
    }
    // Added only after the search. Had it been in the table earlier, writing with the other class
    // would miss the existing item and create a second one for the same account.
    f.gHashTableInsert(attrs.get(), f.gStrdup("accessible"),
                       f.gStrdup(deviceOnly ? "afterFirstUnlockThisDeviceOnly" : "afterFirstUnlock"));
    // The name a keyring manager shows for the item, such as "Didid (vault-key)". Look-ups go by
    // the attributes, not by this label.
    std::string label = "Didid (" + std::string(account) + ")";
    return f.serviceStoreSync(service.get(), f.schema, attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                              secret.get(), nullptr, err.out()) &&
           !err;
}

// Clears by service and account without the class, so an item is matched whichever class it was
// stored with.
bool LibsecretStore::remove(std::string_view account) {
    checkOffGuiThread("keyring");
    const SecretFunctions* lib;
    try {
        lib = &secretFunctions(library_);
    } catch (const SharedLibraryError&) {
        // Without libsecret there is no keychain; available() says so.
        return false;
    }
    const auto& f = *lib;
    std::string why;
    auto service = connect(f, why);
    if (!service) return false;
    auto attrs = attributes(f, service_, account);
    Error err{f};
    // False with no error set means nothing matched: the item is gone all the same.
    f.serviceClearSync(service.get(), f.schema, attrs.get(), nullptr, err.out());
    // Only the error decides; the call's own result would report a missing item as false.
    return !err;
}

} // namespace didid

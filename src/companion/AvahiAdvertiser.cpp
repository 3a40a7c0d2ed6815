/*
 * Puts one service on the local network through the Avahi client library, which is loaded at run
 * time and called through a table of function pointers. advertise() ends what ran before, creates
 * the poll and the client, then starts the event thread. From there the client's state leads to
 * publish(), and the entry group's state leads either to the `registered` callback or to a new
 * name and another publish(). The client is used before the thread starts, on that thread, or
 * after it has stopped, so the members need no lock.
 */
#include "companion/CompanionAdvertiser.h"

#include "core/util/SharedLibrary.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <map>
#include <memory>

namespace didid {

namespace {

// The functions of avahi-client and of avahi-common, which it loads, that the advertiser
// calls.
struct AvahiFunctions {
    // decltype takes each signature from Avahi's headers without using the function itself, so
    // these fields don't make the program link against the library.
    decltype(&::avahi_threaded_poll_new) threadedPollNew;
    decltype(&::avahi_threaded_poll_get) threadedPollGet;
    decltype(&::avahi_threaded_poll_start) threadedPollStart;
    decltype(&::avahi_threaded_poll_stop) threadedPollStop;
    decltype(&::avahi_threaded_poll_free) threadedPollFree;
    decltype(&::avahi_alternative_service_name) alternativeServiceName;
    decltype(&::avahi_free) free;
    decltype(&::avahi_string_list_add_pair) stringListAddPair;
    decltype(&::avahi_string_list_free) stringListFree;
    decltype(&::avahi_client_new) clientNew;
    decltype(&::avahi_client_free) clientFree;
    decltype(&::avahi_entry_group_new) entryGroupNew;
    decltype(&::avahi_entry_group_reset) entryGroupReset;
    decltype(&::avahi_entry_group_add_service_strlst) entryGroupAddServiceStrlst;
    decltype(&::avahi_entry_group_commit) entryGroupCommit;
};

// Opened once per library; a failed load is tried again with the next announcement.
const AvahiFunctions& avahiFunctions(const std::string& library) {
    // The compiler cannot check that a string names the function its field was typed from, so the
    // two have to be changed together.
    return SharedLibrary::tableOf<AvahiFunctions>(library, [](const SharedLibrary& lib, AvahiFunctions& f) {
        lib.resolve(f.threadedPollNew, "avahi_threaded_poll_new");
        lib.resolve(f.threadedPollGet, "avahi_threaded_poll_get");
        lib.resolve(f.threadedPollStart, "avahi_threaded_poll_start");
        lib.resolve(f.threadedPollStop, "avahi_threaded_poll_stop");
        lib.resolve(f.threadedPollFree, "avahi_threaded_poll_free");
        lib.resolve(f.alternativeServiceName, "avahi_alternative_service_name");
        lib.resolve(f.free, "avahi_free");
        lib.resolve(f.stringListAddPair, "avahi_string_list_add_pair");
        lib.resolve(f.stringListFree, "avahi_string_list_free");
        lib.resolve(f.clientNew, "avahi_client_new");
        lib.resolve(f.clientFree, "avahi_client_free");
        lib.resolve(f.entryGroupNew, "avahi_entry_group_new");
        lib.resolve(f.entryGroupReset, "avahi_entry_group_reset");
        lib.resolve(f.entryGroupAddServiceStrlst, "avahi_entry_group_add_service_strlst");
        lib.resolve(f.entryGroupCommit, "avahi_entry_group_commit");
    });
}

// Avahi's callbacks run on its own event thread, which withdraw() stops and joins; every
// call into the client is made there or with the thread locked.
class AvahiAdvertiser final : public CompanionAdvertiser {
public:
    explicit AvahiAdvertiser(std::string library) : library_(std::move(library)) {}
    // This may still call `registered` with nothing, so whatever that callback captured has to be
    // alive when the advertiser is destroyed.
    ~AvahiAdvertiser() override { stop(); }

    void advertise(const std::string& name, const std::string& type, uint16_t port,
                   const std::map<std::string, std::string>& txt,
                   std::function<void(std::optional<std::string>)> registered) override {
        // Comes before the new callback is stored, so that the previous one hears that its own
        // announcement has ended.
        stop();
        name_ = name;
        type_ = type;
        port_ = port;
        txt_ = txt;
        registered_ = std::move(registered);
        try {
            f_ = &avahiFunctions(library_);
        } catch (const SharedLibraryError&) {
            // Without the library nothing can be announced; the server keeps listening.
            if (registered_) registered_(std::nullopt);
            return;
        }
        poll_ = f_->threadedPollNew();
        if (!poll_) return;
        int error = 0;
        // With no flags the call fails when the daemon isn't running; AVAHI_CLIENT_NO_FAIL would
        // make it wait for one.
        client_ = f_->clientNew(f_->threadedPollGet(poll_), AvahiClientFlags(0),
                                &AvahiAdvertiser::clientChanged, this, &error);
        // clientChanged() may already have set client_ during the call; the null result overwrites
        // that, so no stale pointer is left for stop().
        if (!client_) { // no daemon or no D-Bus: nothing is announced
            f_->threadedPollFree(poll_);
            poll_ = nullptr;
            return;
        }
        // The thread starts last, when client_ is settled, so callbacks cannot race with the
        // assignments above.
        if (f_->threadedPollStart(poll_) < 0) stop();
    }

    void withdraw() override { stop(); }

private:
    // The order is fixed: the thread ends first so that no callback sees a freed client, and the
    // client goes before the poll its watches belong to. A non-null poll_ implies that f_ is set.
    void stop() {
        if (poll_) f_->threadedPollStop(poll_);
        if (client_) f_->clientFree(client_); // frees the entry group too
        client_ = nullptr;
        group_ = nullptr;
        if (poll_) f_->threadedPollFree(poll_);
        // True for an announcement that got as far as a poll, even if no name was registered. The
        // callback runs last, with the pointers cleared, and a second stop() stays silent.
        const bool wasRegistered = poll_ != nullptr;
        poll_ = nullptr;
        if (wasRegistered && registered_) registered_(std::nullopt);
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* self) {
        auto* a = static_cast<AvahiAdvertiser*>(self);
        // publish() hands client_ to Avahi, and the running state can be reported before clientNew
        // has returned the pointer.
        if (!a->client_) a->client_ = client; // the first call comes from within avahi_client_new
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (!a->group_) a->publish();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            if (a->group_) a->f_->entryGroupReset(a->group_);
            break;
        case AVAHI_CLIENT_FAILURE:
            // Only reports: the event thread must not stop itself, so the client stays until the
            // next stop().
            if (a->registered_) a->registered_(std::nullopt);
            break;
        default:
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
        auto* a = static_cast<AvahiAdvertiser*>(self);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            if (a->registered_) a->registered_(a->name_);
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // The name turned out to be taken after the commit, so the whole group is registered
            // again under the next one.
            a->rename();
            a->publish();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            if (a->registered_) a->registered_(std::nullopt);
            break;
        default:
            break;
        }
    }

    void rename() {
        // Avahi counts up, as in "Office", "Office #2", "Office #3", and returns a string that its
        // own avahi_free must release. On null the name stays as it was.
        char* next = f_->alternativeServiceName(name_.c_str());
        if (next) {
            name_ = next;
            f_->free(next);
        }
    }

    void publish() {
        if (!group_) group_ = f_->entryGroupNew(client_, &AvahiAdvertiser::groupChanged, this);
        if (!group_) return;
        // Empties a group used before, so that the service isn't also left under its former name.
        f_->entryGroupReset(group_);
        AvahiStringList* txt = nullptr;
        // Each call returns the new head of the list, which has to replace the old one.
        for (const auto& [k, v] : txt_) txt = f_->stringListAddPair(txt, k.c_str(), v.c_str());
        // A collision the client notices at once comes back as a return value, not through
        // groupChanged(). Ten tries keep the event thread from looping for good.
        for (int tries = 0; tries < 10; ++tries) {
            int r = f_->entryGroupAddServiceStrlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                   AvahiPublishFlags(0), name_.c_str(), type_.c_str(),
                                                   nullptr, nullptr, port_, txt);
            if (r == AVAHI_ERR_COLLISION) {
                rename();
                continue;
            }
            // The commit only begins the registration; its outcome arrives in groupChanged().
            if (r >= 0) f_->entryGroupCommit(group_);
            break;
        }
        f_->stringListFree(txt);
    }

    const std::string library_;
    // Set by the first advertise(); the library stays open.
    const AvahiFunctions* f_ = nullptr;
    // name_ follows the renames, so it is what `registered` reports and may differ from the name
    // given to advertise().
    std::string name_, type_;
    uint16_t port_ = 0;
    std::map<std::string, std::string> txt_;
    std::function<void(std::optional<std::string>)> registered_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    // Owned by the client, which is why stop() clears it without freeing it.
    AvahiEntryGroup* group_ = nullptr;
};

} // namespace

std::unique_ptr<CompanionAdvertiser> makeAvahiAdvertiser(std::string library) {
    return std::make_unique<AvahiAdvertiser>(std::move(library));
}

} // namespace didid

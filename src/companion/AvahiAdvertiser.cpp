#include "companion/CompanionAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace didid {

namespace {

// Avahi's callbacks run on its own event thread, which withdraw() stops and joins; every
// call into the client is made there or with the thread locked.
class AvahiAdvertiser final : public CompanionAdvertiser {
public:
    ~AvahiAdvertiser() override { stop(); }

    void advertise(const std::string& name, const std::string& type, uint16_t port,
                   const std::map<std::string, std::string>& txt,
                   std::function<void(std::optional<std::string>)> registered) override {
        stop();
        name_ = name;
        type_ = type;
        port_ = port;
        txt_ = txt;
        registered_ = std::move(registered);
        poll_ = avahi_threaded_poll_new();
        if (!poll_) return;
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &AvahiAdvertiser::clientChanged,
                                   this, &error);
        if (!client_) { // no daemon or no D-Bus: nothing is announced
            avahi_threaded_poll_free(poll_);
            poll_ = nullptr;
            return;
        }
        if (avahi_threaded_poll_start(poll_) < 0) stop();
    }

    void withdraw() override { stop(); }

private:
    void stop() {
        if (poll_) avahi_threaded_poll_stop(poll_);
        if (client_) avahi_client_free(client_); // frees the entry group too
        client_ = nullptr;
        group_ = nullptr;
        if (poll_) avahi_threaded_poll_free(poll_);
        const bool wasRegistered = poll_ != nullptr;
        poll_ = nullptr;
        if (wasRegistered && registered_) registered_(std::nullopt);
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* self) {
        auto* a = static_cast<AvahiAdvertiser*>(self);
        if (!a->client_) a->client_ = client; // the first call comes from within avahi_client_new
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (!a->group_) a->publish();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            if (a->group_) avahi_entry_group_reset(a->group_);
            break;
        case AVAHI_CLIENT_FAILURE:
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
        char* next = avahi_alternative_service_name(name_.c_str());
        if (next) {
            name_ = next;
            avahi_free(next);
        }
    }

    void publish() {
        if (!group_) group_ = avahi_entry_group_new(client_, &AvahiAdvertiser::groupChanged, this);
        if (!group_) return;
        avahi_entry_group_reset(group_);
        AvahiStringList* txt = nullptr;
        for (const auto& [k, v] : txt_) txt = avahi_string_list_add_pair(txt, k.c_str(), v.c_str());
        for (int tries = 0; tries < 10; ++tries) {
            int r = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                         name_.c_str(), type_.c_str(), nullptr, nullptr, port_, txt);
            if (r == AVAHI_ERR_COLLISION) {
                rename();
                continue;
            }
            if (r >= 0) avahi_entry_group_commit(group_);
            break;
        }
        avahi_string_list_free(txt);
    }

    std::string name_, type_;
    uint16_t port_ = 0;
    std::map<std::string, std::string> txt_;
    std::function<void(std::optional<std::string>)> registered_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
};

} // namespace

std::unique_ptr<CompanionAdvertiser> makeAvahiAdvertiser() { return std::make_unique<AvahiAdvertiser>(); }

} // namespace didid

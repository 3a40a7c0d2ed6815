/*
 * Asks PAM's "login" service whether a typed password fits the account of the process's real user
 * id, and folds the PAM result into confirmed, refused or unavailable. The one-argument check runs
 * the two-argument one and logs the reason it leaves behind. That one loads the library, looks up
 * the account name, then goes through start, authenticate and end in that order. While
 * authenticating, PAM calls back into answerPam, which takes the name and password from the
 * checking call's own frame.
 */
#include "ui/services/OwnerCheck.h"

#include "core/util/SharedLibrary.h"

#include <QtGlobal>

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace didid {

namespace {

// The functions of libpam, opened with the first check: a start does not map it.
struct PamFunctions {
    decltype(&::pam_start) start;
    decltype(&::pam_authenticate) authenticate;
    decltype(&::pam_end) end;
};

// Opened once per library; a failed load is tried again with the next check.
const PamFunctions& pamFunctions(const std::string& library) {
    return SharedLibrary::tableOf<PamFunctions>(library, [](const SharedLibrary& lib, PamFunctions& f) {
        lib.resolve(f.start, "pam_start");
        lib.resolve(f.authenticate, "pam_authenticate");
        lib.resolve(f.end, "pam_end");
    });
}

// Borrowed pointers, good only during the check that set them up; PAM hands them back as the
// conversation's data.
struct PamAnswers {
    const std::string* user;
    const std::string* password;
};

// Answers the password prompt with the typed password and a name prompt with the account;
// other messages get an empty reply.
int answerPam(int count, const struct pam_message** messages, struct pam_response** replies, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    auto* answers = static_cast<PamAnswers*>(data);
    // Zeroed, so a message that gets no text keeps a null reply. It comes from the C heap because
    // PAM releases the array and its strings with free.
    auto* out = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!out) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char* text = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: text = answers->password->c_str(); break;
        case PAM_PROMPT_ECHO_ON: text = answers->user->c_str(); break;
        default: break;
        }
        if (text) {
            out[i].resp = strdup(text);
            if (!out[i].resp) {
                // A failed copy at reply 2 wipes and frees replies 0 and 1, as they may hold the
                // password, and leaves the caller's pointer unset.
                for (int j = 0; j < i; ++j)
                    if (out[j].resp) {
                        explicit_bzero(out[j].resp, std::strlen(out[j].resp));
                        std::free(out[j].resp);
                    }
                std::free(out);
                return PAM_BUF_ERR;
            }
        }
    }
    *replies = out;
    return PAM_SUCCESS;
}

std::string accountName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

} // namespace

OwnerCheck::Answer PamOwnerCheck::check(const std::string& password) {
    std::string why;
    Answer answer = check(password, why);
    // Only a failed load sets the reason, so a missing account or a PAM error gives unavailable
    // without this line.
    if (!why.empty()) qWarning("The owner's password can't be checked: %s", why.c_str());
    return answer;
}

OwnerCheck::Answer PamOwnerCheck::check(const std::string& password, std::string& why) {
    why.clear();
    const PamFunctions* pam = nullptr;
    try {
        pam = &pamFunctions(library_);
    } catch (const SharedLibraryError& e) {
        why = e.what();
        return Answer::unavailable;
    }
    std::string user = accountName();
    if (user.empty()) return Answer::unavailable;
    PamAnswers answers{&user, &password};
    pam_conv conversation{answerPam, &answers};
    pam_handle_t* handle = nullptr;
    if (pam->start("login", user.c_str(), &conversation, &handle) != PAM_SUCCESS || !handle) return Answer::unavailable;
    // The second flag keeps an account with an empty password from being confirmed.
    int result = pam->authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam->end(handle, result);
    switch (result) {
    case PAM_SUCCESS: return Answer::confirmed;
    case PAM_AUTH_ERR:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED: return Answer::refused;
    // Codes that don't judge the password end here, such as PAM_USER_UNKNOWN or
    // PAM_AUTHINFO_UNAVAIL.
    default: return Answer::unavailable;
    }
}

} // namespace didid

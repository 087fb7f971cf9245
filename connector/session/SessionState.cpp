#include "connector/session/SessionState.h"

#include <pthread.h>

#include "connector/data/cDAL.h"
#include "connector/data/cDBIni.h"
#include "connector/data/cDBUtil.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/cLangPack.h"
#include "connector/util/cUtil.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// The thread's session. A plain pointer: a thread_local with a destructor would pin the library in
// memory until the thread ends. The session is freed at thread end through a thread-specific key
// instead, whose destructor the library withdraws when it is unloaded.
thread_local SessionState* tlSession = nullptr;

void destroySession(void* p) {
    auto* s = static_cast<SessionState*>(p);
    if (tlSession == s) tlSession = nullptr;
    delete s;
}

struct SessionKey {
    pthread_key_t key{};
    bool made = false;
    SessionKey() { made = pthread_key_create(&key, &destroySession) == 0; }
    // The library goes: threads that end later must not call into its code. Sessions still held by
    // other threads stay as they are; the unloading thread's session stays reachable for the rest
    // of the process's exit.
    ~SessionKey() {
        if (made) pthread_key_delete(key);
    }
};

SessionKey& sessionKey() {
    static SessionKey k;
    return k;
}

}  // namespace

SessionState::SessionState() = default;

SessionState::~SessionState() {
    // The thread's translation hook belongs to the session that installed it.
    if (langPack_) setThreadLanguagePack(nullptr);
}

void SessionState::setLangPack(Ptr<cLangPack> pack) {
    langPack_ = std::move(pack);
    setThreadLanguagePack(langPack_);
}

Ptr<clBenutzer> SessionState::gBenutzer() {
    if (!benutzer_) benutzer_ = make<clBenutzer>();
    return benutzer_;
}

SessionState& session() {
    if (!tlSession) {
        tlSession = new SessionState();  // owned by the thread-specific key (freed at thread end)
        if (sessionKey().made) pthread_setspecific(sessionKey().key, tlSession);
    }
    return *tlSession;
}

void endSession() {
    SessionState* s = tlSession;
    if (!s) return;
    tlSession = nullptr;
    if (sessionKey().made) pthread_setspecific(sessionKey().key, nullptr);
    delete s;
}

}  // namespace kx::connector

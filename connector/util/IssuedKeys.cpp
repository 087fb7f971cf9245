#include "connector/util/IssuedKeys.h"

#include <deque>
#include <mutex>
#include <unordered_set>

#include "platform/text/Strings.h"

namespace kx::connector {

namespace {

// Enough for any batch a program builds before saving it; a few megabytes at most.
constexpr size_t kRemembered = 65536;

struct Registry {
    std::mutex lock;
    std::unordered_set<std::string> keys;
    std::deque<std::string> order;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void rememberIssuedKey(const std::string& key) {
    Registry& r = registry();
    std::string k = text::uCase(key);
    std::lock_guard guard(r.lock);
    if (!r.keys.insert(k).second) return;
    r.order.push_back(std::move(k));
    if (r.order.size() > kRemembered) {
        r.keys.erase(r.order.front());
        r.order.pop_front();
    }
}

bool wasIssuedHere(const std::string& key) {
    if (key.empty()) return false;
    Registry& r = registry();
    const std::string k = text::uCase(key);
    std::lock_guard guard(r.lock);
    return r.keys.count(k) != 0;
}

}  // namespace kx::connector

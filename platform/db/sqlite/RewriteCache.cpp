#include "platform/db/sqlite/RewriteCache.h"

#include <pthread.h>

#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace kx::db::sqlite {

namespace {

// The bytes an entry holds, as far as they grow with the text: the key and every statement's
// texts.
size_t weight(const std::string& key, const RewriteCache::Entry& e) {
    size_t n = key.size();
    for (const BatchStatement& s : e.batch) n += s.sent.size() + s.sql.size();
    return n;
}

struct Store {
    using Item = std::pair<std::string, std::shared_ptr<const RewriteCache::Entry>>;
    std::mutex lock;
    std::list<Item> order;  // most recently used first
    std::unordered_map<std::string_view, std::list<Item>::iterator> index;
    size_t bytes = 0;

    void drop(std::list<Item>::iterator it) {
        bytes -= weight(it->first, *it->second);
        index.erase(it->first);
        order.erase(it);
    }
};

Store& store() {
    static Store s;
    // A fork while another thread looks an entry up would leave the child a lock nobody lets go:
    // the forking thread holds it across the fork, and parent and child each let it go.
    static const bool heldOverFork = [] {
        return ::pthread_atfork([] { store().lock.lock(); }, [] { store().lock.unlock(); },
                                [] { store().lock.unlock(); }) == 0;
    }();
    (void)heldOverFork;
    return s;
}

// The database's file and the text, apart by a byte that neither holds.
std::string keyOf(std::string_view database, std::string_view text) {
    std::string key;
    key.reserve(database.size() + 1 + text.size());
    key.append(database).push_back('\0');
    key.append(text);
    return key;
}

}  // namespace

std::shared_ptr<const RewriteCache::Entry> RewriteCache::find(std::string_view database, std::string_view text) {
    if (text.size() > kMaxTextBytes) return nullptr;
    const std::string key = keyOf(database, text);
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.index.find(key);
    if (it == s.index.end()) return nullptr;
    s.order.splice(s.order.begin(), s.order, it->second);
    return it->second->second;
}

void RewriteCache::keep(std::string_view database, std::string_view text, std::shared_ptr<const Entry> entry) {
    if (!entry || text.size() > kMaxTextBytes) return;
    std::string key = keyOf(database, text);
    const size_t w = weight(key, *entry);
    if (w > kMaxBytes) return;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (const auto it = s.index.find(key); it != s.index.end()) s.drop(it->second);
    while (!s.order.empty() && (s.order.size() >= kMaxEntries || s.bytes + w > kMaxBytes))
        s.drop(std::prev(s.order.end()));
    s.order.emplace_front(std::move(key), std::move(entry));
    s.index.emplace(s.order.front().first, s.order.begin());
    s.bytes += w;
}

size_t RewriteCache::size() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.order.size();
}

}  // namespace kx::db::sqlite

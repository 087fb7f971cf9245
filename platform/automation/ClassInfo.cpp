#include "platform/automation/ClassInfo.h"

#include "platform/text/Unicode.h"

namespace kx::automation {

namespace {

// Folds a member name for lookup. Plain ASCII names (nearly all of them) are folded here without
// the detour through ICU; for ASCII, simple Unicode case folding is exactly a-z.
std::string foldName(std::string_view name) {
    for (unsigned char c : name)
        if (c >= 0x80) return kx::text::fold(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

namespace detail {

Slot slotFor(std::span<Variant> args, int i, const Member& m) {
    Slot s;
    if (static_cast<size_t>(i) < args.size() && !args[i].isMissing()) {
        s.arg = &args[i];
        return s;
    }
    const int firstOptional = m.requiredArgs();
    if (i < firstOptional) throw AutomationError::runtime(449);  // a required argument passed as missing
    s.def = &m.defaults()[static_cast<size_t>(i - firstOptional)];
    return s;
}

}  // namespace detail

Variant Member::call(Object& self, std::span<Variant> args) const {
    const int n = static_cast<int>(args.size());
    // Trailing missing markers count as left out.
    if (n < requiredArgs() || (n > params_ && !paramArray_)) throw AutomationError::runtime(450);
    return thunk_(self, args, *this);
}

ClassInfo::ClassInfo(std::string name, std::initializer_list<Member> members)
    : name_(std::move(name)), members_(members) {
    index();
}

ClassInfo::ClassInfo(std::string name, const ClassInfo& base, std::initializer_list<Member> members)
    : name_(std::move(name)), members_(base.members_) {
    members_.insert(members_.end(), members.begin(), members.end());
    index();
}

ClassInfo::ClassInfo(std::string name, std::vector<Member> members)
    : name_(std::move(name)), members_(std::move(members)) {
    index();
}

void ClassInfo::index() {
    DispId item = -1;
    for (size_t k = 0; k < members_.size(); ++k) {
        const Member& m = members_[k];
        std::string key = foldName(m.name());
        auto [it, inserted] = byFolded_.emplace(key, static_cast<DispId>(groups_.size()));
        if (inserted) groups_.push_back(Group{m.name(), {}});
        Group& g = groups_[static_cast<size_t>(it->second)];
        for (uint16_t other : g.members)
            if (members_[other].kind() == m.kind())
                throw std::logic_error("class " + name_ + ": member " + m.name() + " bound twice");
        g.members.push_back(static_cast<uint16_t>(k));
        if (m.isDefault()) default_ = it->second;
        if (key == "item") item = it->second;
    }
    if (default_ < 0) default_ = item;
}

DispId ClassInfo::dispId(std::string_view name) const {
    if (name.empty()) return default_;
    auto it = byFolded_.find(foldName(name));
    return it == byFolded_.end() ? -1 : it->second;
}

const std::string& ClassInfo::memberName(DispId id) const {
    if (id < 0 || static_cast<size_t>(id) >= groups_.size()) throw AutomationError::runtime(438);
    return groups_[static_cast<size_t>(id)].name;
}

const Member* ClassInfo::find(DispId id, CallKind kind) const {
    if (id < 0 || static_cast<size_t>(id) >= groups_.size()) return nullptr;
    const Group& g = groups_[static_cast<size_t>(id)];
    // Prefer the exact kind in the order method, get, let, set.
    for (CallKind k : {CallKind::Method, CallKind::Get, CallKind::Let, CallKind::Set}) {
        if (!any(kind, k)) continue;
        for (uint16_t idx : g.members)
            if (members_[idx].kind() == k) return &members_[idx];
    }
    return nullptr;
}

Variant ClassInfo::invoke(Object& self, DispId id, CallKind kind, std::span<Variant> args) const {
    const Member* m = find(id, kind);
    if (!m) throw AutomationError::runtime(438);
    return m->call(self, args);
}

}  // namespace kx::automation

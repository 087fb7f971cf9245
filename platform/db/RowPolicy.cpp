#include "platform/db/RowPolicy.h"

namespace kx::db {
namespace {

thread_local std::shared_ptr<const RowPolicy> active;

}  // namespace

RowPolicyScope::RowPolicyScope(std::shared_ptr<const RowPolicy> policy) : previous_(std::move(active)) {
    active = std::move(policy);
}

RowPolicyScope::~RowPolicyScope() {
    active = std::move(previous_);
}

const std::shared_ptr<const RowPolicy>& RowPolicyScope::current() {
    return active;
}

}  // namespace kx::db

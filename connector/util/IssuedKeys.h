#pragma once
// The record keys this process has handed out (cUtil.NewGUID) and not yet seen saved.
//
// A record is sometimes given its links and detail rows before its own row is saved (a copy hands
// out the new key, copies the links, and the caller saves the rows later). The rights layer must
// then tell "a record that does not exist yet" from "a record the user may not see", without
// answering differently for a hidden key the caller chose: a missing record counts as pending only
// when its key was issued here. A key chosen by a caller was not, so a hidden record and a missing
// one are refused alike.
//
// The registry is bounded (the oldest keys are forgotten first) and safe across threads. A key
// forgotten before its record is saved makes the link save fail with a clear refusal, never pass.
#include <string>

namespace kx::connector {

void rememberIssuedKey(const std::string& key);
bool wasIssuedHere(const std::string& key);

}  // namespace kx::connector

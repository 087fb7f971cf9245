#pragma once
// The scrambled form of the users' login passwords (column PAßWORT of table BEN).
//
// Every character of a plain password is looked up in the plain alphabet and replaced by a
// character of the code alphabet, shifted by its position and by the key's offset (the key's
// remainder modulo 41, without sign); a check character from the plain alphabet closes the text.
// A plain text of n characters therefore scrambles to n + 1 characters.
//
// The two alphabets and the key are fixed settings of the system: every tool that writes users'
// passwords must use the same values as the libraries, else no stored password can be read back.
// Each has a built-in default that a deployment may replace through an environment variable, read
// once per process:
//   KX_PASSWORD_SCRAMBLER_KEY      the key, a whole number that fits 32 bits (sign allowed)
//   KX_PASSWORD_PLAIN_ALPHABET     41 distinct characters
//   KX_PASSWORD_CODE_ALPHABET      41 distinct characters, each with a Windows-1252 code
// Tests replace them with the setters below. A setting without the required form is refused with
// error 5 when it is first used; the refusal names the setting, never its value. These values are
// secrets of the installation, and so are the passwords that pass through here: nothing may write
// either to a log, an error text or a message.
//
// The built-in plain alphabet holds lower-case letters only. Logon compares the unscrambled
// password without regard to case, so a password is scrambled in lower case
// (scrambleLoginPassword); an upper-case letter scrambled as it is would come back as the last
// character of the plain alphabet.
#include <cstdint>
#include <optional>
#include <string>

namespace kx::connector {

// The number of characters of each alphabet, and the modulus of the position arithmetic.
inline constexpr int32_t kPasswordAlphabetLength = 41;

struct PasswordAlphabets {
    std::string plain;  // the characters a plain password may hold; supplies the check character
    std::string code;   // the characters of the scrambled form (all but its last)
};

int32_t passwordScramblerKey();
PasswordAlphabets passwordAlphabets();

// Replace a value for this process (tests); nothing goes back to the environment or the default.
// Invalid values are refused with error 5.
void setPasswordScramblerKey(std::optional<int32_t> key);
void setPasswordAlphabets(std::optional<PasswordAlphabets> alphabets);

// Both directions with the configured alphabets: a non-zero direction scrambles, 0 unscrambles.
// Unscrambling a text that is shorter than two characters or whose check character does not match
// gives "". Raises nothing for any text (only a malformed setting raises, see above).
std::string CryptPassword(const std::string& text, int32_t& key, int16_t& direction);

// For callers that must tell a damaged stored value from a stored empty password: the plain text,
// or nothing when the scrambled text is invalid (CryptPassword turns that into ""). The scrambled
// form of the empty password (its check character alone) gives ""; an empty text is invalid.
std::optional<std::string> unscramblePassword(const std::string& scrambled, int32_t key);
std::string scramblePassword(const std::string& plain, int32_t key);

// A user's password as tools store it: lower-cased, then scrambled with the configured key.
std::string scrambleLoginPassword(const std::string& plain);

}  // namespace kx::connector

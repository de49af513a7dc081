#pragma once
// Secrets and ids, all from libsodium. A token is 32 random bytes, given to the client once as
// unpadded base64url (43 characters) and never stored: the server keeps a lookup key (a hash of
// its first half) and a verifier (a hash of all of it), and compares the verifier in constant time.
// A device id is the device's secret too, so only its hash is stored.
#include <optional>
#include <string>

namespace server {

// Must run once before any other call here (libsodium's own initialisation). False if it failed.
bool initCredentials();

struct IssuedToken {
  std::string token;     // for the client, base64url
  std::string selector;  // lookup key, 32 hex digits
  std::string verifier;  // 64 hex digits
};
IssuedToken issueToken();

struct PresentedToken {
  std::string selector;
  std::string verifier;
};
// The selector and verifier of a token as a client presents it; nullopt if it is not 43 characters of
// base64url that decode to 32 bytes.
std::optional<PresentedToken> readToken(const std::string& token);

// Constant-time comparison of two verifiers (hex of equal length); false when the lengths differ.
bool sameVerifier(const std::string& a, const std::string& b);

// 64 hex digits.
std::string deviceHash(const std::string& deviceId);

// A fresh player id: 10 characters of lowercase Crockford base32 (0-9, a-z without i l o u), short
// enough to read out as a friend code.
std::string newPlayerId();

}  // namespace server

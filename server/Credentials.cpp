/*
 * Turns random bytes into bearer tokens and player ids, and turns secrets into the hex digests
 * that can be stored in their place. Issuing and reading a token both end in the same split, so a
 * token read back gives the selector and verifier it was issued with. The caller looks a record up
 * by selector, then passes both verifiers to sameVerifier. Nothing here keeps state apart from
 * libsodium's own.
 */
#include "server/Credentials.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace server {

namespace {

constexpr size_t kTokenBytes = 32;

// Domain-separated BLAKE2b: the same bytes hashed for two purposes give unrelated results.
std::string hashHex(const char* domain, const unsigned char* data, size_t len, size_t outLen) {
  crypto_generichash_state st;
  // No key is used. BLAKE2b mixes the output length into its state, so a 16-byte digest is not a
  // prefix of the 32-byte one.
  crypto_generichash_init(&st, nullptr, 0, outLen);
  // The + 1 hashes the terminating NUL too, which marks where the domain ends and the data begins.
  crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(domain), std::strlen(domain) + 1);
  crypto_generichash_update(&st, data, len);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> out{};
  crypto_generichash_final(&st, out.data(), outLen);
  // sodium_bin2hex also writes a NUL: 16 bytes need 33 characters, and pop_back leaves 32.
  std::string hex(outLen * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), out.data(), outLen);
  hex.pop_back();
  return hex;
}

PresentedToken split(const unsigned char* raw) {
  return {hashHex("gobble token selector", raw, kTokenBytes / 2, 16),
          hashHex("gobble token verifier", raw, kTokenBytes, 32)};
}

}  // namespace

bool initCredentials() { return sodium_init() >= 0; }

IssuedToken issueToken() {
  std::array<unsigned char, kTokenBytes> raw{};
  randombytes_buf(raw.data(), raw.size());
  std::string b64(sodium_base64_ENCODED_LEN(kTokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(b64.data(), b64.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length counts the NUL, so 44 characters shrink to 43.
  b64.resize(std::strlen(b64.c_str()));
  const PresentedToken parts = split(raw.data());
  sodium_memzero(raw.data(), raw.size());
  return {b64, parts.selector, parts.verifier};
}

std::optional<PresentedToken> readToken(const std::string& token) {
  if (token.size() != 43) return std::nullopt;
  std::array<unsigned char, kTokenBytes> raw{};
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at a foreign character without failing, so the check
  // on end is what rejects trailing junk.
  if (sodium_base642bin(raw.data(), raw.size(), token.data(), token.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      len != kTokenBytes || end != token.data() + token.size())
    return std::nullopt;
  PresentedToken parts = split(raw.data());
  sodium_memzero(raw.data(), raw.size());
  return parts;
}

bool sameVerifier(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string deviceHash(const std::string& deviceId) {
  return hashHex("gobble device", reinterpret_cast<const unsigned char*>(deviceId.data()), deviceId.size(), 32);
}

std::string newPlayerId() {
  static const char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
  std::string id(10, '0');
  // The bound of 32 matches the alphabet and leaves out its NUL. Uniqueness is not checked here;
  // claimDevice reports an id that is taken.
  for (char& c : id) c = kAlphabet[randombytes_uniform(32)];
  return id;
}

}  // namespace server

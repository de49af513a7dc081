// The small pieces the API is made of: names, device ids, tokens, the rate bucket, query strings.
#include <gtest/gtest.h>

#include <set>

#include "server/Credentials.h"
#include "server/QueryString.h"
#include "server/ServerOptions.h"
#include "server/TokenBucket.h"
#include "server/Validation.h"

namespace server {
namespace {

// Lengths run from 16 to 128. The bad-character cases have at least 17 characters, so it is the
// character and not the length that fails them, and a trailing space is refused rather than
// trimmed.
TEST(Validation, DeviceIds) {
  struct Case {
    std::string id;
    bool ok;
  };
  const Case cases[] = {
      {std::string(16, 'a'), true},   {std::string(15, 'a'), false}, {std::string(128, 'Z'), true},
      {std::string(129, 'Z'), false}, {"abcDEF0123456789-_", true},  {"abcdefghijklmnop ", false},
      {"abcdefghijklmnop+", false},   {"abcdefghijklmnop\xC3\xA9", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validDeviceId(c.id), c.ok) << c.id;
}

// kept is the name after trimming, or nullopt where it is refused. The limit is 24 characters, not
// bytes, and bytes that are not valid UTF-8 are refused rather than repaired.
TEST(Validation, NamesAreTrimmedCountedInCharactersAndFreeOfControls) {
  struct Case {
    std::string raw;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"Ann", "Ann"},
      {"  Ann Lee  ", "Ann Lee"},
      {std::string(24, 'x'), std::string(24, 'x')},
      {std::string(25, 'x'), std::nullopt},
      {"\xC3\xA9" + std::string(23, 'e'), "\xC3\xA9" + std::string(23, 'e')},  // 24 characters, 25 bytes
      {"\xE2\x80\x83", std::nullopt},                                           // only an em space
      {"a\x7F", std::nullopt},
      {"a\xE2\x80\xA8z", std::nullopt},  // line separator
      {"a\xE2\x81\xA6z", std::nullopt},  // left-to-right isolate
      {"a\xE2\x80\x8Dz", "a\xE2\x80\x8Dz"},  // a zero-width joiner holds emoji together: allowed
      {"\xC0\xAF", std::nullopt},            // overlong
      {"\xED\xA0\x80", std::nullopt},        // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},    // past U+10FFFF
      {"\xE2\x82", std::nullopt},            // cut short
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(normalizeName(c.raw, &why), c.kept) << c.raw;
    if (!c.kept) {
      EXPECT_FALSE(why.empty());
    }
  }
}

// An empty or blank body counts as an object without fields, so a call with nothing to send
// passes, while a literal null, an unknown field or text after the object does not.
TEST(Validation, BodiesAreOneObjectOfKnownFieldsEachOnce) {
  std::string why;
  EXPECT_TRUE(parseObject("", {"a"}, &why).has_value());
  EXPECT_TRUE(parseObject(" \r\n", {}, &why).has_value());
  EXPECT_EQ(parseObject("{\"a\": 1}", {"a", "b"}, &why).value_or(nullptr), (nlohmann::json{{"a", 1}}));
  // A plain nlohmann parse would silently keep one of the two values, so duplicates need a check
  // of their own.
  EXPECT_FALSE(parseObject("{\"a\": 1, \"a\": 2}", {"a"}, &why).has_value());
  EXPECT_EQ(why, "field 'a' is given twice");
  EXPECT_FALSE(parseObject("{\"c\": 1}", {"a"}, &why).has_value());
  EXPECT_FALSE(parseObject("null", {"a"}, &why).has_value());
  EXPECT_FALSE(parseObject("{\"a\": 1} x", {"a"}, &why).has_value());
  // A nested object may repeat an outer key; only its own keys must differ.
  EXPECT_TRUE(parseObject("{\"a\": {\"a\": 1, \"b\": 2}}", {"a"}, &why).has_value());
  EXPECT_FALSE(parseObject("{\"a\": {\"b\": 1, \"b\": 2}}", {"a"}, &why).has_value());
}

TEST(Credentials, TokensVerifyOnlyAsIssued) {
  ASSERT_TRUE(initCredentials());
  const IssuedToken t = issueToken();
  // 43 characters are what 32 bytes take in unpadded base64: ten groups of four, then three.
  EXPECT_EQ(t.token.size(), 43u);
  EXPECT_EQ(t.selector.size(), 32u);
  EXPECT_EQ(t.verifier.size(), 64u);
  const auto back = readToken(t.token);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->selector, t.selector);
  EXPECT_TRUE(sameVerifier(back->verifier, t.verifier));
  // The selector comes from the first half only: a token with the same first half but another
  // second half finds the record and fails the verifier.
  std::string other = t.token;
  // The swap picks a letter that differs from the one there, so the token does change; index 30 of
  // 43 lies in the second half.
  other[30] = other[30] == 'A' ? 'B' : 'A';
  const auto forged = readToken(other);
  ASSERT_TRUE(forged.has_value());
  EXPECT_EQ(forged->selector, t.selector);
  EXPECT_FALSE(sameVerifier(forged->verifier, t.verifier));
  // In turn: empty, 42 characters, 44 characters, and the right length made of a character that
  // tokens do not use.
  for (const std::string& bad : {std::string(), t.token.substr(1), t.token + "A", std::string(43, '*')})
    EXPECT_FALSE(readToken(bad).has_value()) << bad;
  EXPECT_NE(issueToken().token, t.token);
  EXPECT_NE(t.token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), 0u);
}

TEST(Credentials, DeviceHashesAndPlayerIds) {
  ASSERT_TRUE(initCredentials());
  EXPECT_EQ(deviceHash("device-one-aaaaaaaa"), deviceHash("device-one-aaaaaaaa"));
  EXPECT_NE(deviceHash("device-one-aaaaaaaa"), deviceHash("device-one-aaaaaaab"));
  EXPECT_EQ(deviceHash("x").size(), 64u);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = newPlayerId();
    ASSERT_EQ(id.size(), 10u);
    // These are 32 symbols: the digits and the lower-case letters without i, l, o and u. Ten of
    // them allow 2^50 ids, so a repeat among 200 random ones is practically ruled out.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz"), std::string::npos) << id;
    // One id has 10 characters, under the 16 a device id needs, so it is doubled.
    EXPECT_TRUE(validDeviceId(id + id) && plausiblePlayerId(id));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// take() returns 0 when it grants a token and otherwise the milliseconds until one is there. The
// limit is 5 per second with a store of 20. After 20 calls at 1000 the store is empty; by 1100
// half a token is back and the other half needs 100 ms; at 1200 it is whole. Refused calls cost
// nothing, or the one at 1200 would fail.
TEST(TokenBucket, BurstThenSteadyRate) {
  const RateLimit limit{5.0, 20.0};
  TokenBucket b;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(b.take(1000, limit), 0) << i;
  EXPECT_EQ(b.take(1000, limit), 200) << "one report refills in 200 ms";
  EXPECT_EQ(b.take(1100, limit), 100);
  EXPECT_EQ(b.take(1200, limit), 0);
  EXPECT_EQ(b.take(500, limit), 200) << "a clock that steps back refills nothing";
  EXPECT_FALSE(b.full(1200, limit));
  // 4000 ms at 5 per second bring back the full 20.
  EXPECT_TRUE(b.full(1200 + 4000, limit));
  EXPECT_TRUE(TokenBucket().full(0, limit));
  TokenBucket slow;
  EXPECT_EQ(slow.take(0, {0.5, 1.0}), 0);
  EXPECT_EQ(slow.take(0, {0.5, 1.0}), 2000);
}

TEST(QueryString, DecodesPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A bad escape such as %zz stays as it is, the empty piece between && is dropped, and a key
  // without = gets an empty value.
  EXPECT_EQ(parseQueryString("a=1&b=two+words&c=%2F%zz&&d"), (Pairs{{"a", "1"}, {"b", "two words"}, {"c", "/%zz"}, {"d", ""}}));
  EXPECT_EQ(parseQueryString(""), Pairs{});
  std::string path;
  Pairs q;
  splitTarget("/v1/friends/a%20b?x=%41", &path, &q);
  EXPECT_EQ(path, "/v1/friends/a b");
  EXPECT_EQ(q, (Pairs{{"x", "A"}}));
  splitTarget("/a+b", &path, &q);
  EXPECT_EQ(path, "/a+b") << "'+' is a space only in the query";
  EXPECT_EQ(percentDecode("%4", false), "%4");
}

TEST(ServerOptions, DefaultsAndValues) {
  const char* none[] = {"gobble-server"};
  ParseResult d = parseOptions(1, none);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.options.port, 8080);
  EXPECT_EQ(d.options.maxScore, 2147483647);
  EXPECT_EQ(d.options.rate, 5.0);
  EXPECT_EQ(d.options.burst, 20.0);
  EXPECT_TRUE(d.options.redis.empty());

  const char* some[] = {"gobble-server", "--redis", "127.0.0.1:6380", "--port", "0", "--rate", "2.5", "--max-score",
                        "9007199254740992"};
  ParseResult r = parseOptions(9, some);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.redisHost, "127.0.0.1");
  EXPECT_EQ(r.options.redisPort, 6380);
  EXPECT_EQ(r.options.port, 0);
  EXPECT_EQ(r.options.rate, 2.5);
  // The value given is 2^53, the highest the option takes; up to there a double holds every
  // integer exactly.
  EXPECT_EQ(r.options.maxScore, kMaxScoreCeiling);
}

}  // namespace
}  // namespace server

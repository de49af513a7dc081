/*
 * Two ways to make a player's name fit for display: normalizeName refuses a bad one and gives the
 * reason, while clipName repairs what it can and never fails. Both decode the bytes to code
 * points, trim and check those, then encode them again, so the length limit counts code points and
 * not bytes.
 */
#include "boards/DisplayName.h"

#include <cstdint>
#include <vector>

namespace boards {

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF). With `lenient`
// a bad byte is skipped instead of failing the whole text.
bool decodeUtf8(const std::string& s, std::vector<uint32_t>* out, bool lenient = false) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  bool clean = true;
  while (i < n) {
    const unsigned char b = p[i];
    uint32_t cp = 0;
    size_t len = 0;
    // The smallest code point that needs this many bytes. The pair C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      len = 4;
      min = 0x10000;
    }
    // len is still 0 after a stray continuation byte or a lead byte of F8 and up. The second test
    // keeps the loop below from reading past the end of a cut-off sequence.
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok && len > 1 && cp < min) ok = false;
    if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      if (!lenient) return false;
      clean = false;
      // Skips one byte, not the whole sequence, so that in C3 41 the "A" after the broken lead
      // byte survives.
      ++i;
      continue;
    }
    out->push_back(cp);
    i += len;
  }
  return clean;
}

// Tab and newline are missing here because isControl covers them: normalizeName refuses a name
// that ends in one instead of trimming it.
bool isSpace(uint32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Besides the control codes, this covers the line and paragraph separators and the bidirectional
// marks that could reorder the text around a name.
bool isControl(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void encodeUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// `why` must not be null; it is written only on failure. Spaces at the ends are trimmed before the
// length is checked, so they don't count towards it.
std::optional<std::string> normalizeName(const std::string& raw, std::string* why) {
  std::vector<uint32_t> cps;
  if (!decodeUtf8(raw, &cps)) {
    *why = "name is not valid UTF-8";
    return std::nullopt;
  }
  size_t b = 0, e = cps.size();
  while (b < e && isSpace(cps[b])) ++b;
  while (e > b && isSpace(cps[e - 1])) --e;
  if (b == e) {
    *why = "name is empty";
    return std::nullopt;
  }
  if (e - b > kMaxNameChars) {
    *why = "name is longer than 24 characters";
    return std::nullopt;
  }
  std::string out;
  for (size_t i = b; i < e; ++i) {
    if (isControl(cps[i])) {
      *why = "name contains a control character";
      return std::nullopt;
    }
    encodeUtf8(cps[i], &out);
  }
  return out;
}

// Control characters go before the trim, so spaces hidden behind them are trimmed too. The result
// is empty when nothing printable is left.
std::string clipName(const std::string& raw) {
  std::vector<uint32_t> cps;
  decodeUtf8(raw, &cps, true);
  std::vector<uint32_t> kept;
  for (uint32_t c : cps)
    if (!isControl(c)) kept.push_back(c);
  size_t b = 0, e = kept.size();
  while (b < e && isSpace(kept[b])) ++b;
  // Cutting before the end is trimmed also removes a space that the cut leaves last.
  if (e - b > kMaxNameChars) e = b + kMaxNameChars;
  while (e > b && isSpace(kept[e - 1])) --e;
  std::string out;
  for (size_t i = b; i < e; ++i) encodeUtf8(kept[i], &out);
  return out;
}

}  // namespace boards

#include "engine/render/GlyphMetrics.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/store/AtomicFile.h"

namespace eng {

namespace {

// Room for kMaxLines lines of about 250 bytes each, written in hex; the build's own file is some
// 16 KB.
constexpr size_t kMaxFileBytes = 512 * 1024;
constexpr const char* kMagic = "gobble glyph metrics";

bool printable(char c) { return c >= GlyphMetrics::kFirst && c <= GlyphMetrics::kLast; }

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Everything of the file but its checksum line: the header naming the font as it is now, then one
// line per glyph. Empty when the font cannot be looked at (or its path cannot be written down).
std::string body(const std::string& fontFile, int px) {
  struct stat st {};
  if (fontFile.empty() || fontFile.find('\n') != std::string::npos || stat(fontFile.c_str(), &st) != 0) return "";
  const long long mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  std::ostringstream out;
  out << kMagic << ' ' << GlyphMetrics::kFormatVersion << '\n'
      << "font " << fontFile << '\n'
      << "bytes " << static_cast<long long>(st.st_size) << " mtime " << mtimeNs << '\n'
      << "px " << px << '\n';
  return out.str();
}

std::string sumLine(std::string_view content) {
  char line[32];
  std::snprintf(line, sizeof line, "sum %016llx\n", static_cast<unsigned long long>(fnv1a(content)));
  return line;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool GlyphMetrics::composable(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), printable); }

bool GlyphMetrics::width(std::string_view s, int& w) const {
  if (!composable(s)) {
    auto it = lines.find(s);
    if (it == lines.end()) return false;
    w = it->second;
    return true;
  }
  // From the first pen position: the line's leftmost and rightmost glyph pixels.
  int pen = 0, left = 0, right = 0;
  for (const char c : s) {
    const Glyph& g = glyphs[c - kFirst];
    if (!g.kept) return false;
    left = std::min(left, pen - g.origin);
    right = std::max(right, pen - g.origin + g.w);
    pen += g.advance;
  }
  w = right - left;
  return true;
}

bool GlyphMetrics::load(const std::string& file, const std::string& fontFile, int px) {
  const std::string header = body(fontFile, px);
  std::string content;
  if (header.empty() || !readSmallFile(file, kMaxFileBytes, content)) return false;
  // The checksum line is the last one, covering every byte before it.
  const size_t sumAt = content.rfind("sum ");
  if (sumAt == std::string::npos || content.compare(0, header.size(), header) != 0) return false;
  const std::string_view covered(content.data(), sumAt);
  if (content.compare(sumAt, std::string::npos, sumLine(covered)) != 0) return false;
  std::istringstream in(std::string(covered.substr(header.size())));
  GlyphMetrics read;
  for (int c = kFirst; c <= kLast; ++c) {
    int code = 0, kept = 0;
    Glyph& g = read.glyphs[c - kFirst];
    if (!(in >> code >> kept >> g.w >> g.origin >> g.advance) || code != c || (kept != 0 && kept != 1)) return false;
    g.kept = kept == 1;
  }
  // Then the kept lines, as "text <width> <the text's bytes in hex>".
  std::string word, hex;
  int w = 0;
  while (in >> word) {
    if (word != "text" || !(in >> w >> hex) || w < 0 || hex.empty() || hex.size() % 2 != 0 || read.lines.size() >= kMaxLines) return false;
    std::string text;
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return false;
      text += static_cast<char>(hi * 16 + lo);
    }
    read.lines[text] = w;
  }
  *this = read;
  return true;
}

bool GlyphMetrics::store(const std::string& file, const std::string& fontFile, int px) const {
  std::string content = body(fontFile, px);
  if (content.empty()) return false;
  for (int c = kFirst; c <= kLast; ++c) {
    const Glyph& g = glyphs[c - kFirst];
    content += std::to_string(c) + ' ' + (g.kept ? '1' : '0') + ' ' + std::to_string(g.w) + ' ' + std::to_string(g.origin) + ' ' +
               std::to_string(g.advance) + '\n';
  }
  static const char* const kHex = "0123456789abcdef";
  for (const auto& [text, w] : lines) {
    if (text.empty()) continue;
    content += "text " + std::to_string(w) + ' ';
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      content += kHex[b >> 4];
      content += kHex[b & 15];
    }
    content += '\n';
  }
  content += sumLine(content);
  return writeFileAtomically(file, content);
}

}  // namespace eng

/*
 * Checks and normalises the services setting, which is either the word "embedded" or a server URL,
 * and keeps it in a small JSON file. parseServerUrl() splits the text and hands scheme, host, port
 * and path to helpers that fill one ServerUrl, stopping at the first that refuses with a reason.
 * Loading and saving both go through that parser, so a URL is stored and returned in its
 * normalised form. The file helpers at the end read with a size limit and write by replacing the
 * whole file.
 */
#include "services/ServicesSetting.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

namespace services {

namespace fs = std::filesystem;

namespace {

// Returns false so that a check can record its reason and fail in one statement. Callers that need
// no reason pass null.
bool setWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool isHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// Lets '%' through as a single character; checkPath() then looks at the two digits after it.
bool isPathChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  static const std::string kAllowed = "-._~/!$&'()*+,;=:@%";
  return kAllowed.find(c) != std::string::npos;
}

// Applies the DNS limits of 253 characters in all and 63 per label. A v4 address passes as four
// labels of digits.
bool validHostName(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  size_t start = 0;
  // The <= gives a trailing dot its own empty label, which is refused: for "a." start becomes 2,
  // equal to the size, and the label is "". For "a" start becomes 2, past the size of 1, and the
  // loop ends.
  while (start <= h.size()) {
    size_t dot = h.find('.', start);
    if (dot == std::string::npos) dot = h.size();
    const std::string label = h.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!isHostChar(c) || c == '.') return false;
    start = dot + 1;
  }
  return true;
}

// write() may take only part of the data, so it goes on from what was accepted. A return of 0
// counts as failure, since retrying could loop forever.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool checkCharacters(const std::string& url, std::string* why) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
      return setWhy(why, "the server URL may hold no spaces, control or non-ASCII characters");
  return true;
}

// The scheme, lower-cased into u->scheme: http, or https when this build can speak it.
bool parseScheme(const std::string& text, ServerUrl* u, std::string* why) {
  u->scheme = text;
  for (char& c : u->scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Refused while parsing, so a stored https URL also reads as no setting in a build without TLS.
  if (u->scheme == "https" && !httpsSupported())
    return setWhy(why, "https is not available in this build; use http://");
  if (u->scheme != "http" && u->scheme != "https")
    return setWhy(why, "unsupported scheme '" + u->scheme + "': the server URL must start with http://");
  return true;
}

// "[v6 address]" or "[v6 address]:port"; the port's text goes to *portText.
bool parseBracketedHost(const std::string& authority, ServerUrl* u, std::string* portText, std::string* why) {
  // For "[::1]:8080" the bracket closes at 4, the host becomes "::1" and the port text "8080". The
  // host is kept without brackets; origin() puts them back.
  const size_t close = authority.find(']');
  if (close == std::string::npos) return setWhy(why, "unclosed '[' in the server URL's host");
  u->host = authority.substr(1, close - 1);
  in6_addr addr{};
  if (inet_pton(AF_INET6, u->host.c_str(), &addr) != 1)
    return setWhy(why, "'" + u->host + "' is not an IPv6 address");
  const std::string after = authority.substr(close + 1);
  if (!after.empty()) {
    if (after.front() != ':') return setWhy(why, "unexpected text after the server URL's host");
    *portText = after.substr(1);
    if (portText->empty()) return setWhy(why, "the server URL has ':' but no port");
  }
  return true;
}

// "host" or "host:port", the host a name or v4 address, lower-cased; the port's text goes to *portText.
bool parseNamedHost(const std::string& authority, ServerUrl* u, std::string* portText, std::string* why) {
  // Splits at the first colon, so any further one ends up in the port text. An unbracketed v6
  // address is therefore refused: "fe80::1" gives host "fe80" and port ":1", which is not a
  // number.
  const size_t colon = authority.find(':');
  u->host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    *portText = authority.substr(colon + 1);
    if (portText->empty()) return setWhy(why, "the server URL has ':' but no port");
  }
  for (char& c : u->host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (u->host.empty()) return setWhy(why, "the server URL has no host");
  if (!validHostName(u->host)) return setWhy(why, "'" + u->host + "' is not a host name or address");
  return true;
}

// The port given, or the scheme's own when none is.
bool parsePort(const std::string& portText, ServerUrl* u, std::string* why) {
  // The default depends on u->scheme, so parseScheme() must have run before.
  if (portText.empty()) {
    u->port = u->scheme == "https" ? 443 : 80;
    return true;
  }
  // Length and digits are tested first because std::stoi throws on text that is no number or does
  // not fit an int. Five digits always fit, and the range test then drops 0 and values such as
  // 70000.
  if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(portText) < 1 || std::stoi(portText) > 65535)
    return setWhy(why, "port '" + portText + "' is not a number from 1 to 65535");
  u->port = std::stoi(portText);
  return true;
}

bool checkPath(const std::string& path, std::string* why) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (!isPathChar(path[i])) return setWhy(why, std::string("the server URL's path may not hold '") + path[i] + "'");
    // The length test comes first so that the digits are not read past the end: in "/a%2" the '%'
    // is at 2, and 2 + 2 reaches the size of 4, so it is refused.
    if (path[i] == '%' && (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
                           !std::isxdigit(static_cast<unsigned char>(path[i + 2]))))
      return setWhy(why, "a '%' in the server URL's path must start an escape such as %20");
  }
  return true;
}

}  // namespace

bool httpsSupported() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return true;
#else
  return false;
#endif
}

// The port is written even when it is the scheme's default, so a URL with and without ":80" gives
// the same text. Only a v6 host can contain a colon, as parseNamedHost() cuts at the first one.
std::string ServerUrl::origin() const {
  const bool v6 = host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string ServerUrl::text() const { return origin() + base; }

std::optional<ServerUrl> parseServerUrl(const std::string& url, std::string* why) {
  if (!checkCharacters(url, why)) return std::nullopt;
  const size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) {
    setWhy(why, "the server URL must start with http:// (for example http://127.0.0.1:8080)");
    return std::nullopt;
  }
  ServerUrl u;
  if (!parseScheme(url.substr(0, sep), &u, why)) return std::nullopt;
  if (url.find_first_of("?#") != std::string::npos) {
    setWhy(why, "the server URL may have no query (?) or fragment (#)");
    return std::nullopt;
  }
  const std::string rest = url.substr(sep + 3);
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  // Only the part before the first slash is tested; an '@' in the path is allowed.
  if (authority.find('@') != std::string::npos) {
    setWhy(why, "the server URL may hold no user name or password");
    return std::nullopt;
  }
  std::string portText;
  const bool bracketed = !authority.empty() && authority.front() == '[';
  const bool hostOk = bracketed ? parseBracketedHost(authority, &u, &portText, why)
                                : parseNamedHost(authority, &u, &portText, why);
  if (!hostOk) return std::nullopt;
  if (!parsePort(portText, &u, why) || !checkPath(path, why)) return std::nullopt;
  while (!path.empty() && path.back() == '/') path.pop_back();
  // The base is either empty or starts with a slash and does not end with one; a path of just "/"
  // becomes empty.
  u.base = path;
  return u;
}

std::string servicesSettingPath(const std::string& dataDir) { return (fs::path(dataDir) / "services.json").string(); }

// A file that is absent, unreadable, not JSON, of another shape or holding a refused URL gives
// nullopt, so the caller cannot tell these cases apart.
std::optional<std::string> loadServicesSetting(const std::string& dataDir) {
  const std::optional<std::string> text = readSmallFile(servicesSettingPath(dataDir));
  if (!text) return std::nullopt;
  // With exceptions turned off, broken JSON yields a discarded value, which fails the is_object()
  // test below.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  // contains() must come before the lookup: on a const json object, operator[] with a missing key
  // is undefined behaviour.
  if (!j.is_object() || !j.contains("services") || !j["services"].is_string()) return std::nullopt;
  const std::string value = j["services"].get<std::string>();
  if (value == "embedded") return value;
  if (std::optional<ServerUrl> u = parseServerUrl(value, nullptr)) return u->text();
  return std::nullopt;
}

// A URL that does not parse returns false before the file is touched, so the earlier setting
// stays.
bool saveServicesSetting(const std::string& dataDir, const std::string& value) {
  std::string kept = value;
  if (value != "embedded") {
    std::optional<ServerUrl> u = parseServerUrl(value, nullptr);
    if (!u) return false;
    kept = u->text();
  }
  const nlohmann::json j = {{"services", kept}};
  return writeFileAtomically(servicesSettingPath(dataDir), j.dump() + "\n", 0644);
}

// An empty file gives an empty string; nullopt is for a failed open or read, or for more than 1
// MiB. A read error also discards what was read so far.
std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // These files hold a few hundred bytes; anything huge is not ours.
    if (out.size() > (1u << 20)) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return out;
}

// Readers of `path` see the old content or the new, not a mix: the data goes to a temporary file
// that is renamed over the target. On false the target has not been replaced.
bool writeFileAtomically(const std::string& path, const std::string& content, mode_t mode) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  // The error is not looked at here; if the folder is still missing, the open below fails.
  fs::create_directories(dir, ec);
  std::random_device rd;
  // Placed in the target's own folder because rename() cannot cross file systems. Process id and
  // random number keep writers apart, and O_EXCL makes the open fail rather than reuse an existing
  // file.
  const std::string tmp =
      (dir / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd())))
          .string();
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // The umask may have taken bits away; the kept file gets exactly `mode`.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
  // close() stands first in the expression so that it runs even when an earlier step failed. Its
  // own error counts too, as it can report a failed write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk only with its folder.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place by now, so a failure to sync the folder does not change the
  // result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace services

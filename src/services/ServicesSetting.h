#pragma once
// Which provider the game uses, as kept in the data dir, and the form of a leaderboard server's
// address. Also the small-file writes the network provider shares: a kept file is always either
// the old or the new content, never a torn one.
#include <optional>
#include <string>
#include <sys/types.h>

namespace services {

// A leaderboard server's address: http://host[:port][/base], or https://... when the linked HTTP
// library has TLS (httpsSupported()). No user info, query or fragment.
struct ServerUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // name, IPv4, or IPv6 without its brackets
  int port = 0;        // 80 / 443 when the URL names none
  std::string base;    // "" or a path prefix such as "/games/gobble" (no trailing '/')
  std::string origin() const;  // "http://host:port", IPv6 in brackets
  std::string text() const;    // origin() + base: the one spelling used to compare servers
};

bool httpsSupported();
// The parsed address, or nullopt with a one-line reason in *why (when why is not null).
std::optional<ServerUrl> parseServerUrl(const std::string& url, std::string* why);

// The kept choice: "embedded" or a server URL in its canonical spelling; nullopt when nothing
// valid is kept (no file, unreadable, or a value that is neither).
std::optional<std::string> loadServicesSetting(const std::string& dataDir);
// Keeps "embedded" or a valid server URL (kept in its canonical spelling). False, with nothing
// changed, for any other value or when the file cannot be written.
bool saveServicesSetting(const std::string& dataDir, const std::string& value);
// DATA/services.json
std::string servicesSettingPath(const std::string& dataDir);

// Whole content of a small file, or nullopt when it cannot be read.
std::optional<std::string> readSmallFile(const std::string& path);
// Replaces `path` with `content`: a temporary file beside it with permissions `mode`, written and
// flushed to disk, renamed over the old one, then the folder flushed. Creates missing folders.
bool writeFileAtomically(const std::string& path, const std::string& content, mode_t mode);

}  // namespace services

#pragma once
// One input of the store loader's fuzz target: the bytes become a store file (and, by the first
// byte, a rollback journal beside it) in a scratch directory, and the store opens it. Whatever the
// file holds, the store must end up usable, keep a file it puts aside byte for byte, take a write,
// and open cleanly the next time. Returns null, or the rule the input broke.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/store/Store.h"

namespace fuzz {

// A private directory in memory where there is one, removed when the process ends normally.
inline const std::string& storeScratchDir() {
  struct Scratch {
    std::string dir;
    Scratch() {
      namespace fs = std::filesystem;
      std::string tmpl = (fs::is_directory("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                         "/gobble-fuzz-store-XXXXXX";
      if (mkdtemp(tmpl.data())) dir = tmpl;
    }
    ~Scratch() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  };
  static const Scratch scratch;
  return scratch.dir;
}

inline std::string storeFileBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline const char* storeLoaderOne(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string& dir = storeScratchDir();
  if (dir.empty()) return "no scratch directory";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  const std::string path = dir + "/store.db";

  std::string db(reinterpret_cast<const char*>(data), size), journal;
  const bool withJournal = size >= 3 && (data[0] & 1);
  if (withJournal) {
    const size_t rest = size - 3;
    const size_t cut = (static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8) % (rest + 1);
    db = std::string(reinterpret_cast<const char*>(data) + 3, cut);
    journal = std::string(reinterpret_cast<const char*>(data) + 3 + cut, rest - cut);
    std::ofstream(path + "-journal", std::ios::binary) << journal;
  }
  std::ofstream(path, std::ios::binary) << db;

  {
    eng::Store s;
    s.setBusyTimeoutMs(0);
    if (!s.open(path)) return "no usable store in a writable directory";
    if (s.recoveredFromCorruption()) {
      if (!fs::exists(s.movedAsidePath())) return "the file put aside is gone";
      // A journal may be played into the file before it is judged; without one it is kept as it was.
      if (!withJournal && storeFileBytes(s.movedAsidePath()) != db) return "the file put aside was changed";
    }
    std::map<std::string, int32_t> rows;
    if (!s.readAll(rows)) return "an open store that cannot be read";
    s.keys();
    s.get("maxScoreAchieved", -1);
    if (!s.writable()) return "a store in a writable directory that takes no writes";
    if (!s.setAll({{"maxScoreAchieved", 4321}, {"timesGamePlayed", 7}})) return "a writable store refused a write";
    rows.clear();
    if (!s.readAll(rows) || rows["maxScoreAchieved"] != 4321) return "a write that did not read back";
  }
  eng::Store again;
  again.setBusyTimeoutMs(0);
  if (!again.open(path)) return "the store left behind does not open";
  if (again.recoveredFromCorruption()) return "the store left behind is not a good store";
  if (again.get("maxScoreAchieved", -1) != 4321) return "the written value did not last";
  return nullptr;
}

}  // namespace fuzz

// Every input the fuzzer ever broke the handler with (fuzz/server/regressions/), and the seed
// corpus, replayed through the same checks the fuzzer makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/server/FuzzTarget.h"

namespace server::fuzz {
namespace {

namespace fs = std::filesystem;

// Replays stored byte files through one FuzzTarget, in sorted path order so that a failure repeats
// the same way, and counts an empty string from run() as a pass.
std::vector<fs::path> inputsIn(const std::string& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

void replay(const std::string& dir, size_t atLeast) {
  const std::vector<fs::path> inputs = inputsIn(dir);
  // A directory that can't be opened gives an empty list instead of an exception, so this minimum
  // is what turns a wrong path into a failure.
  ASSERT_GE(inputs.size(), atLeast) << dir;
  FuzzTarget target;
  ASSERT_EQ(target.setupError(), "");
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    // Binary mode and a buffer iterator keep each byte, including whitespace and zeros, that
    // formatted reading would drop.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << p.filename();
  }
}

TEST(FuzzRegressions, EveryKeptCaseStillPasses) { replay(GOBBLE_SOURCE_DIR "/fuzz/server/regressions", 1); }

TEST(FuzzRegressions, EverySeedPasses) { replay(GOBBLE_SOURCE_DIR "/fuzz/server/corpus", 20); }

}  // namespace
}  // namespace server::fuzz

// Every input kept for the fuzz targets, run through the very code the targets run: the inputs
// that once broke something (fuzz/*/regressions) and the seed corpora (fuzz/*/corpus).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../../fuzz/replay_file/ReplayFileFuzz.h"
#include "../../fuzz/script_parser/ScriptParserFuzz.h"
#include "../../fuzz/store_loader/StoreLoaderFuzz.h"
#include "../../fuzz/string_table/StringTableFuzz.h"
#include "engine/core/BuildInfo.h"

namespace {

namespace fs = std::filesystem;

// One row of the suite. `name` is both the folder under fuzz/ and the test's name suffix, so it
// must keep to letters, digits and underscores. `one` returns null for an input that passes, else
// the text of what broke.
struct Target {
  const char* name;
  std::function<const char*(const uint8_t*, size_t)> one;
};

class FuzzInputs : public testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, KeptInputsPass) {
  const fs::path root = fs::path(eng::sourceAssetDir()).parent_path() / "fuzz" / GetParam().name;
  int replayed = 0, regressions = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    // Iterating over a folder that does not exist would throw; skipping it leaves the counts after
    // the loop to report the lack as a plain failure.
    if (!fs::is_directory(root / kind)) continue;
    for (const auto& e : fs::directory_iterator(root / kind)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      const char* broken = GetParam().one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      // EXPECT rather than ASSERT, so one failing input does not hide the ones after it.
      EXPECT_EQ(broken, nullptr) << e.path() << ": " << (broken ? broken : "");
      ++replayed;
      if (std::string(kind) == "regressions") ++regressions;
    }
  }
  EXPECT_GT(regressions, 0) << "each target keeps the inputs that once broke it";
  // `replayed` counts both folders, so it exceeds `regressions` only if the corpus gave a file:
  // with 3 regressions and no corpus, 3 > 3 fails.
  EXPECT_GT(replayed, regressions) << "and a seed corpus";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs,
                         testing::Values(Target{"script_parser", fuzz::scriptParserOne},
                                         Target{"store_loader", fuzz::storeLoaderOne},
                                         Target{"string_table", fuzz::stringTableOne},
                                         Target{"replay_file", fuzz::replayFileOne}),
                         [](const testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

}  // namespace

// The glyph numbers kept in the data directory: widths from a kept file are SDL_ttf's own for each
// weight, and a file that does not fit the font as it is now, or is damaged, is not read.
#include <gtest/gtest.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/BuildInfo.h"
#include "engine/render/Assets.h"
#include "engine/render/GlyphMetrics.h"
#include "engine/store/AtomicFile.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Compares GlyphMetrics with SDL_ttf: glyph numbers are measured from a font, stored to a file,
// loaded back, and their widths checked against TTF_SizeUTF8. The KeptGlyphs fixture works on its
// own copy of the regular font with a kept file beside it, and its tests spoil one or the other
// and expect load to return false. The font path and pixel size given to load have to match those
// given to store. The shipped files go through the same checks, at GlyphMetrics::kMeasuringPx and
// with the fonts of this machine.
constexpr int kPx = 100;

// Opened in binary so that the edits below work on the exact bytes. A file that cannot be opened
// gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The members are public because the lambdas that spoil a case get a KeptGlyphs& and reach file
// and font through it; protected members would not be open to them that way.
class KeptGlyphs : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory;
    // remove_all clears what an earlier process with the same id may have left.
    dir = fs::temp_directory_path() / ("gobble-glyph-metrics-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A copy of the font, so that the test can edit it as an update of the system would.
    font = (dir / "font.ttf").string();
    fs::copy_file(Assets::fontPath(false), font);
    file = (dir / "kept.txt").string();
    ASSERT_TRUE(sdlTextMeasurer()->glyphMetrics(font, kPx, measured));
    // 321 is a made-up width. The string has characters beyond ASCII, so its width can only come
    // from lines, and ReadBackAsWritten can tell that the file gave it back.
    measured.lines["caf\xc3\xa9 \xc2\xb7 5:00"] = 321;
    ASSERT_TRUE(measured.store(file, font, kPx));
  }
  void TearDown() override { fs::remove_all(dir); }
  // Loads into a new object each time, so numbers from an earlier successful load cannot hide a
  // failed one.
  bool loads() {
    GlyphMetrics m;
    return m.load(file, font, kPx);
  }
  fs::path dir;
  std::string font, file;
  GlyphMetrics measured;
};

TEST(GlyphMetrics, KeptWidthsAreSdlTtfsForEachWeight) {
  const fs::path dir = fs::temp_directory_path() / ("gobble-glyph-widths-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The test opens fonts through SDL_ttf itself for the expected widths, so it has to initialise
  // the library itself.
  ASSERT_EQ(TTF_Init(), 0);
  const char* const lines[] = {"0", "Score: 1234", "GOBBLE", "  two  spaces  ", "jumpy (~) [x]", "WAVE 7/12", "i", "_", "Lv.99!"};
  for (const bool bold : {false, true}) {
    const std::string fontFile = Assets::fontPath(bold);
    GlyphMetrics fresh, kept;
    ASSERT_TRUE(sdlTextMeasurer()->glyphMetrics(fontFile, kPx, fresh));
    const std::string file = (dir / (bold ? "bold.txt" : "regular.txt")).string();
    ASSERT_TRUE(fresh.store(file, fontFile, kPx));
    ASSERT_TRUE(kept.load(file, fontFile, kPx));
    TTF_Font* f = TTF_OpenFont(fontFile.c_str(), kPx);
    ASSERT_NE(f, nullptr) << TTF_GetError();
    for (const char* line : lines) {
      // The two widths start at -1, which no measured line gives, so a call that reports success
      // without setting its result shows up.
      int expected = -1, h = 0, w = -1;
      ASSERT_EQ(TTF_SizeUTF8(f, line, &expected, &h), 0);
      ASSERT_TRUE(kept.width(line, w)) << line;
      EXPECT_EQ(w, expected) << "'" << line << "' bold " << bold;
      EXPECT_EQ(sdlTextMeasurer()->width(fontFile, kPx, line), expected) << line;
    }
    TTF_CloseFont(f);
  }
  TTF_Quit();
  fs::remove_all(dir);
}

TEST(GlyphMetrics, LinesBeyondAsciiAreOnlyWhatWasKept) {
  GlyphMetrics m;
  m.lines["\xc2\xb7"] = 12;
  int w = -1;
  EXPECT_TRUE(m.width("\xc2\xb7", w));
  EXPECT_EQ(w, 12);
  // A character that was not kept is refused, with no estimate in its place.
  EXPECT_FALSE(m.width("\xc3\xa9", w));
  // Printable ASCII comes only from the glyphs: none kept here.
  EXPECT_FALSE(m.width("A", w));
  EXPECT_FALSE(m.width("", w));
}

TEST_F(KeptGlyphs, ReadBackAsWritten) {
  GlyphMetrics m;
  ASSERT_TRUE(m.load(file, font, kPx));
  for (int c = GlyphMetrics::kFirst; c <= GlyphMetrics::kLast; ++c) {
    const auto& a = m.glyphs[c - GlyphMetrics::kFirst];
    const auto& b = measured.glyphs[c - GlyphMetrics::kFirst];
    // The kept flag is compared too: a glyph the font did not give must come back as not kept, not
    // as one with zero numbers.
    EXPECT_TRUE(a.kept == b.kept && a.w == b.w && a.origin == b.origin && a.advance == b.advance) << "glyph " << c;
  }
  EXPECT_EQ(m.lines, measured.lines);
}

TEST_F(KeptGlyphs, FileThatDoesNotFitIsIgnored) {
  struct Case {
    const char* what;
    std::function<void(KeptGlyphs&)> spoil;
  };
  // Builds a spoiler that passes the whole kept file through edit and writes it back. The edit is
  // captured by value because the returned lambda is called long after rewrite has returned.
  const auto rewrite = [](const std::function<std::string(std::string)>& edit) {
    return [edit](KeptGlyphs& t) { ASSERT_TRUE(writeFileAtomically(t.file, edit(slurp(t.file)))); };
  };
  const Case cases[] = {
      {"cut short", rewrite([](std::string s) { return s.substr(0, s.size() / 2); })},
      {"empty", rewrite([](std::string) { return std::string(); })},
      {"a glyph's number changed", rewrite([](std::string s) {
         // The searched text is 6 characters long, so at is the first digit of the number after it
         // in the record of glyph 65, 'A'. A 9 becomes 8 and anything else 9: the line stays well
         // formed and only its value is wrong.
         const size_t at = s.find("\n65 1 ") + 6;
         s[at] = s[at] == '9' ? '8' : '9';
         return s;
       })},
      {"the checksum changed", rewrite([](std::string s) {
         // The last byte stays; the one before it becomes a different digit, so the length of the
         // file does not change.
         s[s.size() - 2] = s[s.size() - 2] == '0' ? '1' : '0';
         return s;
       })},
      {"bytes after the checksum", rewrite([](std::string s) { return s + "text 5 41\n"; })},
      {"another format version", rewrite([](std::string s) {
         s.replace(s.find(" 1\n"), 3, " 9\n");
         return s;
       })},
      {"the font edited since", [](KeptGlyphs& t) {
         std::ofstream(t.font, std::ios::app | std::ios::binary) << '\0';
       }},
      {"the font touched since", [](KeptGlyphs& t) {
         // Bytes and size stay the same and only the modification time moves, so load has to
         // notice the time by itself.
         fs::last_write_time(t.font, fs::last_write_time(t.font) + std::chrono::seconds(5));
       }},
      {"the font gone", [](KeptGlyphs& t) { fs::remove(t.font); }},
      {"the file gone", [](KeptGlyphs& t) { fs::remove(t.file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have changed or removed the font, and copy_file throws if its target
    // exists, so the copy is removed first. The store must follow the copy, since it describes the
    // font as it is at that moment; the load before the spoiling proves that the refusal comes
    // from the spoiling.
    fs::remove(font);
    fs::copy_file(Assets::fontPath(false), font);
    ASSERT_TRUE(measured.store(file, font, kPx));
    ASSERT_TRUE(loads());
    c.spoil(*this);
    EXPECT_FALSE(loads());
  }
  // Another pixel size, or another font file, is not this file's either.
  fs::remove(font);
  fs::copy_file(Assets::fontPath(false), font);
  ASSERT_TRUE(measured.store(file, font, kPx));
  GlyphMetrics m;
  EXPECT_FALSE(m.load(file, font, kPx + 1));
  EXPECT_FALSE(m.load(file, Assets::fontPath(true), kPx));
}

// The numbers the build ships for a first start: SDL_ttf's own, for the font this machine has.
std::string shipped(bool bold) { return std::string(GOBBLE_GLYPH_SEED_DIR) + "/" + GlyphMetrics::fileName(bold); }

// Walks the tree depth first and appends each string value to out, keeping what is there already.
// Object keys, numbers, booleans and nulls are left out: {"a": ["x", {"b": "y"}], "n": 3} adds x
// and y.
void collectStrings(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_string()) out.push_back(j.get<std::string>());
  else if (j.is_structured())
    for (const auto& v : j) collectStrings(v, out);
}

TEST(ShippedGlyphs, WidthsAreSdlTtfsForTheGamesLines) {
  // Lines put together in code, words of the lesson, and ASCII, besides every text of the table.
  std::vector<std::string> lines = {"Timed Play  \u00B7  5:00", "Contre la montre  \u00B7  5:00", "\u2013", "\u2715",
                                    "\u203A", "\u2026", "arco\u00EDris:", "Score: 1234", "GOBBLE", "Lv.99!"};
  std::ifstream in(std::string(sourceAssetDir()) + "/strings/GTStringTable.json", std::ios::binary);
  // With exceptions turned off, a missing or malformed file gives a discarded value, which the
  // next line turns into a test failure.
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(table.is_discarded());
  collectStrings(table, lines);
  // Ten lines come from the list above, so at least 191 have to come from the table; a nearly
  // empty table would make the comparison below mean little.
  ASSERT_GT(lines.size(), 200u);
  ASSERT_EQ(TTF_Init(), 0);
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    const std::string fontFile = Assets::fontPath(bold);
    GlyphMetrics seed;
    ASSERT_TRUE(seed.load(shipped(bold), fontFile, GlyphMetrics::kMeasuringPx)) << shipped(bold);
    TTF_Font* f = TTF_OpenFont(fontFile.c_str(), GlyphMetrics::kMeasuringPx);
    ASSERT_NE(f, nullptr) << TTF_GetError();
    for (const std::string& line : lines) {
      // GlyphMetrics::width refuses an empty line, so an empty text in the table would fail the
      // check below without any number being wrong.
      if (line.empty()) continue;
      int expected = -1, h = 0, w = -1;
      ASSERT_EQ(TTF_SizeUTF8(f, line.c_str(), &expected, &h), 0) << line;
      ASSERT_TRUE(seed.width(line, w)) << "'" << line << "' is not in the shipped numbers";
      EXPECT_EQ(w, expected) << "'" << line << "'";
    }
    TTF_CloseFont(f);
  }
  TTF_Quit();
}

TEST_F(KeptGlyphs, ShippedNumbersAreOnlyForTheFontTheyWereMeasuredWith) {
  for (const bool bold : {false, true}) {
    GlyphMetrics m;
    EXPECT_TRUE(m.load(shipped(bold), Assets::fontPath(bold), GlyphMetrics::kMeasuringPx));
    // The same bytes at another path (another font as far as anyone can tell), the other weight.
    EXPECT_FALSE(m.load(shipped(bold), font, GlyphMetrics::kMeasuringPx));
    EXPECT_FALSE(m.load(shipped(bold), Assets::fontPath(!bold), GlyphMetrics::kMeasuringPx));
  }
}

TEST_F(KeptGlyphs, NothingIsWrittenWhereTheFontCannotBeSeen) {
  // SetUp has already stored this file; without removing it, the check that nothing was written
  // could not hold.
  fs::remove(file);
  EXPECT_FALSE(measured.store(file, (dir / "no-such-font.ttf").string(), kPx));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(measured.store((dir / "no-such-dir" / "kept.txt").string(), font, kPx));
}

}  // namespace

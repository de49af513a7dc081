// Measures at build time what a first start would otherwise open SDL_ttf for: the glyph numbers of
// both weights of the font the game finds, and the width of every line beyond printable ASCII the
// game can show from its own tables and its fixed texts. Writes them in the data directory's format
// (GlyphMetrics.h) to OUT_DIR, and a depfile naming the fonts and tables, so that a font updated on
// the build machine measures again.
//
// Usage: gobble-glyph-seed OUT_DIR DEPFILE TABLE.json...
// Needs no display: SDL_ttf opens the font files alone.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/Assets.h"
#include "engine/render/GlyphMetrics.h"

namespace {

using Lines = std::set<std::string>;

// Texts the game puts together in code rather than reading from a table. What changes at run time
// (scores in French with their narrow spaces, players' names, a cut label's "…" after its head, a
// text box's lines as the width breaks them) cannot be listed; it is measured when first shown.
const char* const kFixedTexts[] = {
    "\u2013",  // a leaderboard's empty rank and score
    "\u2715",  // the close buttons' cross
    "\u2039",  // the previous and next arrows
    "\u203A",
    "\u2026",  // all that is left of a label cut to nothing
};
// The main menu's timed-play caption: the table's "timed_play" in each language, then this.
const char* const kTimedCaptionKey = "timed_play";
const char* const kTimedCaptionSuffix = "  \u00B7  5:00";

void addWithParts(Lines& out, const std::string& text) {
  // A label may show one line of a text, and a text box measures each word on its own.
  out.insert(text);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    out.insert(line);
    std::istringstream words(line);
    for (std::string word; std::getline(words, word, ' ');) out.insert(word);
  }
}

void collect(const nlohmann::json& j, Lines& out) {
  if (j.is_string()) addWithParts(out, j.get<std::string>());
  else if (j.is_structured())
    for (const auto& v : j) collect(v, out);
}

bool readTable(const std::string& file, Lines& out) {
  std::ifstream in(file, std::ios::binary);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) return false;
  collect(j, out);
  if (j.contains("entries") && j["entries"].contains(kTimedCaptionKey))
    for (const auto& v : j["entries"][kTimedCaptionKey])
      if (v.is_string()) out.insert(v.get<std::string>() + kTimedCaptionSuffix);
  return true;
}

std::string escaped(const std::string& path) {
  std::string s;
  for (const char c : path) {
    if (c == ' ' || c == '#' || c == '\\') s += '\\';
    if (c == '$') s += '$';
    s += c;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: gobble-glyph-seed OUT_DIR DEPFILE TABLE.json...\n";
    return 2;
  }
  const std::string outDir = argv[1], depfile = argv[2];
  const std::vector<std::string> tables(argv + 3, argv + argc);
  Lines texts(std::begin(kFixedTexts), std::end(kFixedTexts));
  for (const std::string& t : tables) {
    if (!readTable(t, texts)) {
      std::cerr << "gobble-glyph-seed: " << t << " is not a JSON string table\n";
      return 1;
    }
  }
  std::vector<std::string> outputs, fonts;
  for (const bool bold : {false, true}) {
    const std::string font = eng::Assets::fontPath(bold);
    eng::GlyphMetrics m;
    if (!eng::sdlTextMeasurer()->glyphMetrics(font, eng::GlyphMetrics::kMeasuringPx, m)) {
      std::cerr << "gobble-glyph-seed: SDL_ttf cannot open the font " << font << "\n";
      return 1;
    }
    for (const std::string& text : texts) {
      if (text.empty() || eng::GlyphMetrics::composable(text)) continue;
      const int w = eng::sdlTextMeasurer()->width(font, eng::GlyphMetrics::kMeasuringPx, text);
      if (w < 0) {
        std::cerr << "gobble-glyph-seed: SDL_ttf cannot measure '" << text << "' in " << font << "\n";
        return 1;
      }
      m.lines[text] = w;
    }
    if (m.lines.size() > eng::GlyphMetrics::kMaxLines) {
      std::cerr << "gobble-glyph-seed: " << m.lines.size() << " lines beyond ASCII, more than the "
                << eng::GlyphMetrics::kMaxLines << " a file holds\n";
      return 1;
    }
    const std::string file = outDir + "/" + eng::GlyphMetrics::fileName(bold);
    if (!m.store(file, font, eng::GlyphMetrics::kMeasuringPx)) {
      std::cerr << "gobble-glyph-seed: " << file << " could not be written\n";
      return 1;
    }
    outputs.push_back(file);
    fonts.push_back(font);
  }
  std::ofstream dep(depfile, std::ios::trunc);
  for (const std::string& o : outputs) dep << escaped(o) << ' ';
  dep << ':';
  for (const std::string& f : fonts) dep << ' ' << escaped(f);
  for (const std::string& t : tables) dep << ' ' << escaped(t);
  dep << '\n';
  return dep ? 0 : 1;
}

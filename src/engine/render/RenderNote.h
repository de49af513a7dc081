#pragma once
// What the renderer last resolved a picture or label to, kept on the component so that a frame
// finds it without a lookup by name. The renderer's business only: it checks `renderer` and
// `generation` before trusting the rest, and rewrites the note when the watched field's stamp moves.
#include <cstdint>

namespace eng {

struct RenderNote {
  uint64_t renderer = 0;            // the serial of the renderer whose note this is (0: none yet)
  uint64_t generation = 0;         // that renderer's cache generation when it was written
  uint32_t stamp = 0;              // the watched field's stamp (WatchedString::stamp) then
  void* entry = nullptr;           // the renderer's entry for it
  int key[5] = {0, 0, 0, 0, 0};    // what else chose the entry (sizes, style)
  // A picture's drawn size in pixels as of the previous frame, and for how many frames in a row
  // it has been drawn at that size.
  int lastW = 0, lastH = 0, steadyFrames = 0;
};

}  // namespace eng

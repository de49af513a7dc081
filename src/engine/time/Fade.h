#pragma once
// Panel fades as routines. Await one from a routine (`co_await eng::fade(g, 0.9f, 0.3f);`) or start
// it and keep its handle, so that a newer fade of the same panel cancels the older one.
#include "engine/time/Routine.h"

namespace eng {

class CanvasGroup;

// Which clock drives a fade. Game: stands still while the game speed is 0. Real: runs regardless.
enum class FadeClock { Game, Real };

// Moves group's alpha towards `to` at 1/secondsPerUnit alpha per second, one step per frame, the
// first at once. A target in the upper half (to >= 0.5) fades in: alpha only rises; one in the
// lower half fades out: alpha only falls. The fade ends on the first frame after alpha has reached
// or passed `to`, at once if it already has (a panel closed while it barely began coming in is not
// first brought up to the fade-out's end). The last step is not trimmed: alpha may end a little
// beyond `to` (panels fading to 0.9 and 0.1 always have). A null group, or one whose object is
// destroyed meanwhile, ends it.
Routine fade(CanvasGroup* group, float to, float secondsPerUnit, FadeClock clock = FadeClock::Game);

// One frame of the same fade, for a routine that does more each frame than fading:
//   while (eng::fadeStep(g, 0.9f, 0.5f)) { ...; co_await eng::NextFrame{}; }
// False, with alpha unchanged, once alpha has reached or passed `to` (or for a null group); else it
// takes one step and answers true.
bool fadeStep(CanvasGroup* group, float to, float secondsPerUnit, FadeClock clock = FadeClock::Game);

}  // namespace eng

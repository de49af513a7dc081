#pragma once
// SIGINT, SIGTERM and SIGHUP end the game the way closing its window does: the runners finish the
// frame, the run in play ends and is saved, and the game shuts down with status 0. A second signal
// of the same kind takes its default action, so a game that hangs can still be stopped.
namespace app {

void installQuitSignals();
bool quitSignalled();

}  // namespace app

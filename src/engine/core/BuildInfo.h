#pragma once
// What the build recorded: the version and the source tree's asset folder. They live in one
// generated source, so that a version bump or a moved checkout recompiles that file alone.

namespace eng {

// The project version, "MAJOR.MINOR.PATCH".
const char* buildVersion();
// The assets/ folder of the source tree this binary was built from (absolute path).
const char* sourceAssetDir();

}  // namespace eng

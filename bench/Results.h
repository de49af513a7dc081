#pragma once
// Figures the benchmarks hand to the summary printed after the run (BenchMain.cpp), where they are
// set side by side as ratios.
#include <map>
#include <string>

namespace bench {

// The figure under that name (the last one written wins).
void report(const std::string& name, double value);
const std::map<std::string, double>& reported();

}  // namespace bench

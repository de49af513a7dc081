/*
 * Sends each JSON record to a file, an in-memory list or both, through state shared by all
 * callers.
 */
#include "engine/core/Trace.h"

#include <fstream>
#include <memory>

namespace eng {

namespace {
std::unique_ptr<std::ofstream> g_file;
bool g_memory = false;
std::vector<nlohmann::json> g_records;
}  // namespace

bool Trace::open(const std::string& path) {
  auto f = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  // Returning before the swap leaves a trace that is already open in place.
  if (!*f) return false;
  g_file = std::move(f);
  return true;
}

void Trace::close() {
  if (g_file) g_file->flush();
  g_file.reset();
}

bool Trace::enabled() { return g_file != nullptr || g_memory; }

void Trace::write(const nlohmann::json& record) {
  if (g_memory) g_records.push_back(record);
  if (g_file) *g_file << record.dump() << '\n';
}

void Trace::captureInMemory(bool on) {
  g_memory = on;
  // Switching capture off discards the records, so read captured() first.
  if (!on) g_records.clear();
}

std::vector<nlohmann::json>& Trace::captured() { return g_records; }

}  // namespace eng

/*
 * Maps each name block's address, not its text, to its open stream under one mutex; a record's own
 * pointer counts only while the map agrees.
 */
#include "foundation/streams.h"

#include <mutex>
#include <unordered_map>

namespace {

std::mutex guard;
std::unordered_map<const void *, FILE *> &open_streams() {
  static std::unordered_map<const void *, FILE *> streams;
  return streams;
}

}  // namespace

void stream_opened(const a_file &f) {
  if (f.name_pointer == nullptr || f.pointer == nullptr) return;
  std::lock_guard<std::mutex> lock(guard);
  open_streams()[f.name_pointer] = f.pointer;
}

FILE *live_stream(const a_file &f) {
  if (f.name_pointer == nullptr || f.pointer == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(guard);
  auto it = open_streams().find(f.name_pointer);
  // A stale copy, whose name now has a different stream, fails this comparison and counts as
  // closed.
  return it != open_streams().end() && it->second == f.pointer ? f.pointer : nullptr;
}

bool close_stream(a_file &f) {
  FILE *stream = nullptr;
  if (f.name_pointer != nullptr && f.pointer != nullptr) {
    std::lock_guard<std::mutex> lock(guard);
    auto it = open_streams().find(f.name_pointer);
    if (it != open_streams().end() && it->second == f.pointer) {
      stream = f.pointer;
      // Erasing under the lock leaves one caller holding the stream to close.
      open_streams().erase(it);
    }
  }
  f.pointer = nullptr;
  // Nothing left to close counts as success.
  return stream == nullptr || std::fclose(stream) == 0;
}

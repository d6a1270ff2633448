/*
 * Appends script lines to a linked list and packs their texts one after another into character
 * chunks.
 */
#include "script/script_line.h"

#include <cstring>

namespace tvx::script {

namespace {
constexpr size_t kTextChunk = 64 * 1024;
}

char* ScriptLines::StoreText(std::string_view text) {
  const size_t need = text.size() + 1;
  // A text that does not fit leaves the rest of the chunk unused; one above 64 KB gets a chunk of
  // its own size.
  if (chunks_.empty() || chunkSize_ - chunkUsed_ < need) {
    chunkSize_ = need > kTextChunk ? need : kTextChunk;
    chunks_.push_back(std::make_unique<char[]>(chunkSize_));
    chunkUsed_ = 0;
  }
  char* p = chunks_.back().get() + chunkUsed_;
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  chunkUsed_ += need;
  return p;
}

ScriptLine& ScriptLines::Append(std::string_view text) {
  // Growing a deque at its end keeps references to its elements valid, which next and tail rely
  // on.
  ScriptLine& line = records_.emplace_back();
  if (!text.empty()) {
    line.text = StoreText(text);
    line.length = static_cast<uint16_t>(text.size());
  }
  line.lineNumber = physicalCount++;
  if (tail) tail->next = &line;
  else head = &line;
  tail = &line;
  return line;
}

}  // namespace tvx::script

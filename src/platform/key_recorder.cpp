#include "platform/key_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/key_script.h"

namespace tvx::display {

namespace {

constexpr size_t kCommentColumn = 16;  // where the comments line up
constexpr size_t kMostWordBytes = 60;

// Blanks, NUL, shading and the frame glyphs (0xB0 … 0xDF): no part of a word.
bool Separates(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF || (ch >= 0xB0 && ch <= 0xDF); }

}  // namespace

bool KeyRecorder::Open(const std::string& path) {
  Close();
  // Only the user may read it: it holds whatever was typed, a serial number
  // or a password given in a dialog among it. Not inherited by child programs.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  fchmod(fd, 0600);  // a file that was there keeps no wider mode
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  WriteLine("# tarvenix: keys recorded from the terminal; replay with TARVENIX_KEYS_FILE");
  return true;
}

void KeyRecorder::Close() {
  if (file_ == nullptr) return;
  FlushDropped();
  std::fclose(file_);
  file_ = nullptr;
}

void KeyRecorder::WriteLine(const std::string& line) {
  if (file_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void KeyRecorder::Dropped(uint16_t code) {
  if (file_ != nullptr) pending_.push_back("~" + KeyName(code));
}

void KeyRecorder::Note(std::string token) {
  if (file_ != nullptr) pending_.push_back(std::move(token));
}

void KeyRecorder::Waited(const KeyPress& key, std::string_view words) {
  if (file_ == nullptr) return;
  pending_.push_back((key.typedAhead ? "~" : "") + KeyName(key.code));
  WriteLine(Line(pending_, words));
  pending_.clear();
}

void KeyRecorder::FlushDropped() {
  if (file_ == nullptr || pending_.empty()) return;
  WriteLine(Line(pending_, ""));
  pending_.clear();
}

std::string KeyRecorder::Line(const std::vector<std::string>& tokens, std::string_view words) {
  std::string line;
  for (const std::string& t : tokens) {
    if (!line.empty()) line += ' ';
    line += t;
  }
  if (words.empty()) return line;
  line.resize(std::max(line.size() + 1, kCommentColumn), ' ');
  line += "# ";
  line += words;
  return line;
}

std::string FirstWords(const Cell* cells, int column, int row, int width, int height, size_t maxWords) {
  std::string out;
  size_t words = 0;
  bool inWord = false;
  const int right = std::min(column + width, kColumns), bottom = std::min(row + height, kRows);
  for (int r = std::max(row, 0); r < bottom; ++r) {
    inWord = false;  // a row's end ends a word
    for (int c = std::max(column, 0); c < right; ++c) {
      const uint8_t ch = cells[r * kColumns + c].ch;
      if (Separates(ch)) {
        inWord = false;
        continue;
      }
      if (!inWord) {
        if (words == maxWords || out.size() >= kMostWordBytes) return out;
        if (!out.empty()) out += ' ';
        ++words;
        inWord = true;
      }
      const cp437::Utf8Glyph& g = cp437::Utf8Of(ch);
      out.append(g.bytes, g.length);
    }
  }
  return out;
}

}  // namespace tvx::display

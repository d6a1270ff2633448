// A text in a fixed buffer of 500 bytes (at most 499 characters), the
// working buffer of the expansion and the assignments. A step that would
// make the text longer is script error 199.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "script/errors.h"

namespace tvx::script {

inline constexpr size_t kTextBufferSize = 500;
inline constexpr size_t kMostTextCharacters = kTextBufferSize - 1;

class FixedText {
 public:
  FixedText() { data_[0] = '\0'; }
  // Takes at most 499 characters of the text.
  explicit FixedText(std::string_view text) { Assign(text.substr(0, kMostTextCharacters)); }

  std::string_view View() const { return {data_, size_}; }
  operator std::string_view() const { return View(); }
  std::string String() const { return std::string(View()); }
  const char* CString() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data_[i]; }
  char* Data() { return data_; }

  void Clear() { SetSize(0); }
  void Assign(std::string_view text) {
    if (text.size() > kMostTextCharacters) ScriptErrorHere(kErrTextTooLong);
    if (!text.empty()) std::memmove(data_, text.data(), text.size());
    SetSize(text.size());
  }
  void Append(std::string_view text) {
    if (size_ + text.size() > kMostTextCharacters) ScriptErrorHere(kErrTextTooLong);
    if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
    SetSize(size_ + text.size());
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  // Replaces `length` characters at `at` by `with` (which must not point
  // into this buffer).
  void Replace(size_t at, size_t length, std::string_view with) {
    if (size_ - length + with.size() > kMostTextCharacters) ScriptErrorHere(kErrTextTooLong);
    std::memmove(data_ + at + with.size(), data_ + at + length, size_ - at - length);
    if (!with.empty()) std::memcpy(data_ + at, with.data(), with.size());
    SetSize(size_ - length + with.size());
  }
  // Keeps at most n characters.
  void Cut(size_t n) {
    if (n < size_) SetSize(n);
  }
  void SetSize(size_t n) {
    size_ = uint16_t(n);
    data_[n] = '\0';
  }

 private:
  char data_[kTextBufferSize];
  uint16_t size_ = 0;
};

}  // namespace tvx::script

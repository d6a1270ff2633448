/*
 * Sends error lines to standard error, with control characters and undecodable bytes escaped,
 * decoding the text one UTF-8 character at a time so that each is kept or escaped whole.
 */
#include "pack/commands.h"

#include <cstdio>

#include "platform/cp437.h"

namespace tvx::pack {

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarvenix-pack: %s\n", Printable(message).c_str());
  return 1;
}

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const int32_t c = cp437::DecodeUtf8(text, i);
    if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
      out.append(text.substr(at, i - at));
      continue;
    }
    for (size_t k = at; k < i; ++k) {
      const auto b = static_cast<uint8_t>(text[k]);
      out += "\\x";
      // High half first: byte 0x1B becomes \x1B.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace tvx::pack

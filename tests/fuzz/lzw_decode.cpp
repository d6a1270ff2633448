// Fuzzes the dictionary-method decoder with arbitrary streams and chunkings.
#include "decode_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> grown = fuzz::GrownPrefix(tvx::codec::AgingLzwEncode);
  fuzz::RunDecoder(data, size, tvx::codec::PackMethod::Dictionary, tvx::codec::AgingLzwDecode, tvx::codec::AgingLzwInit,
                   tvx::codec::AgingLzwStateSize(), &grown);
  return 0;
}

// Fuzzes the tree-method decoder with arbitrary streams and chunkings.
#include "decode_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> grown = fuzz::GrownPrefix(tvx::codec::TreeLzEncode);
  fuzz::RunDecoder(data, size, tvx::codec::PackMethod::Tree, tvx::codec::TreeLzDecode, tvx::codec::TreeLzInit,
                   tvx::codec::TreeLzStateSize(), &grown);
  return 0;
}

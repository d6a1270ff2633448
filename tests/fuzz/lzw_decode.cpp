// Fuzzes the dictionary-method decoder with arbitrary streams and chunkings.
#include "decode_driver.h"
#include "install/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunDecoder(data, size, tvx::codec::AgingLzwDecode, tvx::codec::AgingLzwInit,
                   tvx::codec::AgingLzwStateSize());
  return 0;
}

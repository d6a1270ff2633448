/*
 * Holds a byte stream that is written in full, rewound and then read from the start. Bytes fill
 * memory up to the limit and the remainder goes to a temporary file, so the stream is always the
 * memory part followed by the file part. Write, Rewind and Read must come in that order, because
 * the file has one position for both writing and reading.
 */
#include "pack/spill.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace tvx::pack {

std::string UniqueSuffix() {
  static std::random_device rd;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", unsigned(rd()));
  return buf;
}

Spill::Spill(fs::path folder, size_t memoryLimit) : folder_(std::move(folder)), memoryLimit_(memoryLimit) {
  if (folder_.empty()) folder_ = ".";
}

Spill::~Spill() = default;

void Spill::OpenFile() {
  const fs::path path = folder_ / (".spill-" + UniqueSuffix() + ".partial");
  file_ = std::make_unique<std::fstream>(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!*file_) throw std::runtime_error("cannot create a temporary file in " + folder_.string());
  // The open file stays usable without its name.
  std::error_code ec;
  fs::remove(path, ec);
}

void Spill::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  size_ += bytes.size();
  // Once the file exists, everything goes there, which keeps the order. With a limit of 100, a
  // first write of 150 bytes puts 100 in memory and 50 in the file.
  if (!file_) {
    const size_t room = memory_.size() < memoryLimit_ ? memoryLimit_ - memory_.size() : 0;
    const size_t here = std::min(room, bytes.size());
    memory_.insert(memory_.end(), bytes.begin(), bytes.begin() + long(here));
    bytes = bytes.subspan(here);
    if (bytes.empty()) return;
    OpenFile();
  }
  file_->write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!*file_) throw std::runtime_error("writing a temporary file in " + folder_.string() + " failed");
}

void Spill::Rewind() {
  readAt_ = 0;
  if (file_) {
    file_->flush();
    file_->seekg(0);
    if (!*file_) throw std::runtime_error("reading a temporary file in " + folder_.string() + " failed");
  }
}

bool Spill::Read(std::span<uint8_t> bytes) {
  // A request for more than is left returns false before anything is copied, so the read position
  // stays put.
  if (size_ - readAt_ < bytes.size()) return false;
  // A read may straddle both parts: with 100 bytes in memory, reading 120 from the start takes 20
  // from the file.
  if (readAt_ < memory_.size()) {
    const size_t here = std::min(bytes.size(), size_t(memory_.size() - readAt_));
    std::memcpy(bytes.data(), memory_.data() + readAt_, here);
    readAt_ += here;
    bytes = bytes.subspan(here);
  }
  if (bytes.empty()) return true;
  file_->read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (size_t(file_->gcount()) != bytes.size()) return false;
  readAt_ += bytes.size();
  return true;
}

void Spill::CopyTo(std::ostream& out) {
  // This moves the shared file position, so a later Read needs its own Rewind.
  Rewind();
  if (!memory_.empty()) out.write(reinterpret_cast<const char*>(memory_.data()), std::streamsize(memory_.size()));
  if (!file_) return;
  std::vector<char> block(1 << 16);
  for (uint64_t left = size_ - memory_.size(); left > 0;) {
    const size_t n = size_t(std::min<uint64_t>(left, block.size()));
    file_->read(block.data(), std::streamsize(n));
    if (size_t(file_->gcount()) != n) throw std::runtime_error("reading a temporary file in " + folder_.string() + " failed");
    out.write(block.data(), std::streamsize(n));
    left -= n;
  }
}

}  // namespace tvx::pack

// A fixture that maps temporary host directories as DOS drives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/dos.h"
#include "support/harness.h"

namespace tvx::test {

class DosTest : public ::testing::Test {
 protected:
  TempDir tmp;

  void SetUp() override {
    fs::create_directories(tmp / "c");
    Map("C=" + (tmp / "c").string());
  }
  void TearDown() override {
    unsetenv("TARVENIX_DRIVES");
    dos::SetCriticalErrorHandler(nullptr);
  }
  // Maps drives as TARVENIX_DRIVES says and starts afresh.
  void Map(const std::string& drives, const std::string& program = "") {
    setenv("TARVENIX_DRIVES", drives.c_str(), 1);
    dos::InitDrives(program);
  }
  fs::path C(const std::string& rel = "") const { return rel.empty() ? tmp / "c" : tmp / "c" / rel; }

  // Writes a whole file through the DOS side.
  dos::Error Put(const std::string& path, const std::string& data, uint8_t attr = 0) {
    int h;
    if (dos::Error e = dos::Create(path, attr, h)) return e;
    uint32_t w = 0;
    dos::Error e = dos::Write(h, data.data(), static_cast<uint32_t>(data.size()), w);
    dos::Close(h);
    return e;
  }
  // Reads a whole file through the DOS side ("<error N>" when it fails).
  std::string Get(const std::string& path) {
    int h;
    if (dos::Error e = dos::Open(path, dos::Access::Read, h)) return "<error " + std::to_string(e) + ">";
    std::string out;
    char buf[4096];
    uint32_t got;
    while (dos::Read(h, buf, sizeof buf, got) == dos::kOk && got) out.append(buf, got);
    dos::Close(h);
    return out;
  }
};

}  // namespace tvx::test

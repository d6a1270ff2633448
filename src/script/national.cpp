/*
 * Upper-cases single characters and strings through one shared 256-entry table, built at start-up
 * from the built-in letters. Setting a country table rebuilds it, and a null pointer brings the
 * built-in letters back; conversions use whichever table was set last.
 */
#include "script/national.h"

#include <array>

namespace tvx::script {

namespace {

// Code page 437, characters 0x80 … 0xA5.
constexpr uint8_t kBuiltIn[38] = {
    0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45,  // 80 … 89
    0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F,  // 8A … 93
    0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D,  // 94 … 9D
    0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,              // 9E … A5
};

std::array<uint8_t, 256> BuildTable(const uint8_t* country) {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
  for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = uint8_t(c - 32);
  // Starts at 0x81, so 0x80 keeps itself with either source. The last index read is 0xFF - 0x80 =
  // 127, so a country table must hold 128 bytes.
  for (int c = 0x81; c < 256; ++c) {
    if (country) t[size_t(c)] = country[c - 0x80];
    else if (c <= 0xA5) t[size_t(c)] = kBuiltIn[c - 0x80];
  }
  return t;
}

std::array<uint8_t, 256> g_table = BuildTable(nullptr);
bool g_fromCountry = false;

}  // namespace

void SetUpNationalUpperCase(const uint8_t* countryTable) {
  g_table = BuildTable(countryTable);
  g_fromCountry = countryTable != nullptr;
}

bool NationalUpperCaseFromCountry() { return g_fromCountry; }

uint8_t NationalUpperCase(uint8_t c) { return g_table[c]; }

void NationalUpperCase(std::string& text) {
  // Where char is signed, the cast keeps characters from 0x80 up from becoming negative indexes.
  for (char& c : text) c = char(g_table[uint8_t(c)]);
}

void NationalUpperCase(char* text) {
  for (; *text; ++text) *text = char(g_table[uint8_t(*text)]);
}

}  // namespace tvx::script

/*
 * Upper-cases bytes through one 256-entry table, which set-up rebuilds as a whole.
 */
#include "program/national.h"

#include <array>

#include "platform/cp437.h"

namespace tvx::program {

namespace {

std::array<uint8_t, 256> BuildTable(const uint8_t* country) {
  std::array<uint8_t, 256> t{};
  // All 256 entries are filled first, so the values below 0x80 stay built-in when a country table
  // replaces upper-half ones.
  for (int c = 0; c < 256; ++c) t[size_t(c)] = cp437::UpperCase(uint8_t(c));
  if (country)
    for (int c = 0x81; c < 256; ++c) t[size_t(c)] = country[c - 0x80];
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
  // The cast keeps a byte from 0x80 up from becoming a negative index where char is signed.
  for (char& c : text) c = char(g_table[uint8_t(c)]);
}

void NationalUpperCase(char* text) {
  for (; *text; ++text) *text = char(g_table[uint8_t(*text)]);
}

}  // namespace tvx::program

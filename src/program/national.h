// Upper-casing with national characters: by the country's upper-case table
// when the system offers one, else by the built-in table for code page 437
// (accented letters without a capital in the code page lose the accent).
#pragma once

#include <cstdint>
#include <string>

namespace tvx::program {

// Chooses the table once at start. With a country table (128 upper-case
// values for 0x80 … 0xFF) that table is used; with none, the built-in one.
void SetUpNationalUpperCase(const uint8_t* countryTable = nullptr);

// True when the country table is in force.
bool NationalUpperCaseFromCountry();

uint8_t NationalUpperCase(uint8_t c);
inline char NationalUpperCase(char c) { return char(NationalUpperCase(uint8_t(c))); }
void NationalUpperCase(std::string& text);   // in place
void NationalUpperCase(char* text);          // NUL-terminated, in place

}  // namespace tvx::program

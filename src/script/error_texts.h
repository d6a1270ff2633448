// What each numbered error of the installer means, one plain sentence per
// number as it is shown: the compile and variable definition errors (the
// number plus 1000, printed before the screen is taken) and the run-time
// script errors (the number plus 2000, in the error box). The installer
// itself shows only the numbers; the building tool's check prints the
// sentence beside them, and the documentation's error table lists them.
#pragma once

#include <span>
#include <string_view>

namespace tvx::script {

struct ErrorText {
  int shown;               // 1025, 2010 …
  std::string_view text;   // a sentence without a final full stop
};

// The sentence of a shown number; empty for a number the installer never shows.
std::string_view ErrorMeaning(int shown);

// Every entry: the compile errors, the definition errors and the run-time
// errors, each group by shown number.
std::span<const ErrorText> ErrorTexts();

}  // namespace tvx::script

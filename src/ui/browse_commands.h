// BrowseFile: a text file of the distribution disk (a read-me, a licence)
// in the scrolling window, with its position, attribute, size and header
// options.
#pragma once

#include <string_view>

namespace tvx::ui {

// The file name of the current BrowseFile line as written: the first word
// of argument 1, expanded only when the file is opened (script error 11
// without an argument).
std::string_view BrowseFileArgument();

// Installs BrowseFile and its argument check.
void RegisterBrowseCommands();

}  // namespace tvx::ui

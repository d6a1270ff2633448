// BrowseFile: a text file of the distribution disk (a read-me, a licence)
// in the scrolling window, with its position, attribute, size and header
// options.
#pragma once

namespace tvx::ui {

void RegisterBrowseCommands();

}  // namespace tvx::ui

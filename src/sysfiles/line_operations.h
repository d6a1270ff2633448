// The line operations of a Modify block body. Each takes the text behind
// its keyword, works on g_sysFiles.buffer from its sectionStart, and ends
// the run with a script error for a malformed argument: 200 (quotes,
// parentheses, position words or WITH missing), 122 (a position on a
// section header), 117 (a BUFFERS or FILES minimum that is no number of the
// allowed length), 102 (a section without brackets).
#pragma once

#include <string_view>

#include "sysfiles/line_buffer.h"

namespace tvx::sysfiles {

void AddOrChangeLineWith(std::string_view argument);
void AddPathComponent(std::string_view argument);
void InsertAtLine(std::string_view argument);
void DeleteLine(std::string_view argument);
void SetBuffersToAtLeast(std::string_view argument);
void SetFilesToAtLeast(std::string_view argument);
void InSection(std::string_view argument);
void Replace(std::string_view argument);

// Whether a record is a section header: while a section is active, a line
// whose first non-blank character is "[" and that holds a "]".
bool IsHeaderLine(const LineRecord& record);

}  // namespace tvx::sysfiles

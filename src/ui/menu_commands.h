// GetMenuChoice … EndGetMenuChoice: the script's menu. Its options, its
// item, description and note lines, and the ChoiceTable it fills for the
// InCase branches that follow.
#pragma once

namespace tvx::ui {

void RegisterMenuCommands();

}  // namespace tvx::ui

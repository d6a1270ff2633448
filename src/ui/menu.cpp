/*
 * Shows a list in a window and moves a highlight bar over it until an item is chosen. RunMenu
 * prepares the choice flags, then makes a MenuView, whose constructor opens the window and whose
 * Run reads keys, redraws after each change and closes the window. The scroll position, highlight
 * and page-tick state live in RunMenu and are held by reference, so a menu shown again after an
 * unconfirmed empty choice resumes where it was. Item numbers are 1-based, also as flag indexes.
 */
#include "ui/menu.h"

#include <algorithm>

#include "base/exit.h"
#include "base/text_util.h"
#include "platform/journal.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

namespace {

constexpr int kMsgQuitConfirm = 44;
constexpr int kMsgCannotShowMenu = 65;
constexpr int kMsgSelectNone = 67;
constexpr int kMsgUnableToSetUpWindow = 152;
constexpr int kMsgDescription = 216;
constexpr uint8_t kCheckMark = 0xFB;
constexpr size_t kDescriptionPadding = 25;

[[noreturn]] void CannotShowMenu(int message) {
  RaiseProblemThenStop(program::FormatMessage(message));
}

// The width OpenWindow gives a box of these lines wrapped as ShowLines
// wraps them, with `header` on its top border.
int BoxWidth(const LineList& lines, std::string_view header) {
  int text = int(header.size());
  for (const std::string& line : lines) {
    for (const std::string& piece : WrapBoxLine(line.empty() ? std::string_view(" ") : std::string_view(line),
                                                PopupWrapWidth(), false)) {
      int length = int(piece.size());
      // A leading .C, .L or .R, in either case, is left out of the count, so ".CHello" measures 5.
      if (piece.size() >= 2 && piece[0] == '.') {
        const char a = base::AsciiUpper(piece[1]);
        if (a == 'C' || a == 'L' || a == 'R') length -= 2;
      }
      text = std::max(text, length);
    }
  }
  const bool bordered = g_settings.popupBorder != kBorderNone;
  return std::min(text + (bordered ? 4 : 2), kScreenColumns);
}

// One showing of the menu, from opening its window to the key that ends it.
class MenuView {
 public:
  MenuView(int row, int column, std::string_view attrName, const MenuItems& items, MenuChoices* choices, int& top,
           int& highlight, bool& pageTicked)
      : items_(items), choices_(choices), top_(top), highlight_(highlight), pageTicked_(pageTicked) {
    const int n = int(items.size());
    bordered_ = g_settings.popupBorder != kBorderNone;
    multiple_ = choices && choices->options.allowMultiple;
    checkColumn_ = choices && (g_switches.checkMarks || multiple_);
    const bool described = std::any_of(items.begin(), items.end(), [](const MenuItem& i) {
      return !i.descriptions.empty();
    });
    // Rows are set aside for a description box as soon as one item has a description, so the
    // window's size does not depend on which item is highlighted.
    const int d = described ? (bordered_ ? 8 : 6) : 0;
    lines_ = std::min(n, kScreenRows - d - 4 - (bordered_ ? 2 : 0));
    lines_ = std::min(lines_, 8);
    size_t longest = 0;
    for (const MenuItem& i : items) longest = std::max(longest, i.text.size());
    const int width = int(longest) + (checkColumn_ ? 1 : 0);
    attr_ = ResolveAttribute(attrName);

    // The page keeps the highlight on it.
    top_ = std::clamp(top_, std::max(1, highlight_ - lines_ + 1), std::min(highlight_, n - lines_ + 1));

    const LineList blank(size_t(lines_), std::string(size_t(width), ' '));
    OpenWindow(row == -1 ? (kScreenRows - lines_ - d) / 2 : row, column, blank, attr_);
    const WindowRecord& w = *InnermostWindow();
    window_ = {w.top, w.left, w.width};
    ownWindow_ = g_windows.depth;
    if (!g_windows.headerText.empty()) DrawHeader(g_windows.headerText);
  }

  // Reads keys until Enter or a selection letter; the window is closed.
  void Run() {
    Draw();
    for (;;) {
      const KeyCode key = ReadKey(false);
      // A button procedure ran and its screen was put back, so the menu needs no redraw.
      if (key == 0) continue;
      if (key == display::kKeyEnter) break;
      if (key == display::kKeyCtrlX) {
        if (g_switches.allowExit) QuitConfirmation();
        continue;
      }
      if (Move(key)) {
        Draw();
        continue;
      }
      if (SelectByLetter(key)) break;
    }
    // The description box was opened on top of the menu window, so it has to go first.
    CloseDescription();
    CloseWindow();
  }

 private:
  int N() const { return int(items_.size()); }
  int LastTop() const { return N() - lines_ + 1; }
  CellIndex LineCell(int line) const {
    return (window_.top + (bordered_ ? 1 : 0) + line) * kScreenColumns + window_.left;
  }
  bool Ticked(int item) const { return choices_ && (*choices_->flags)[size_t(item)] != 0; }

  // The keys that move the bar or change ticks; true when something changed.
  bool Move(KeyCode key) {
    int& t = top_;
    int& h = highlight_;
    const int l = lines_;
    switch (key) {
      case display::kKeyUp:
      case display::kKeyLeft:
        if (h == 1) {
          h = N();
          t = LastTop();
        } else {
          --h;
          if (h < t) t = h;
        }
        return true;
      case display::kKeyDown:
      case display::kKeyRight:
        if (h == N()) {
          h = t = 1;
        } else {
          ++h;
          if (h - t >= l) ++t;
        }
        return true;
      case display::kKeyPgUp: {
        const int kept = h - t;
        t = t == 1 ? LastTop() : std::max(1, t - l);
        h = t + kept;
        return true;
      }
      case display::kKeyPgDn: {
        const int kept = h - t;
        // Paging stops at the last full page before it wraps: 20 items on 8 lines go from top 1 to
        // 9, to 13 and back to 1. The bar keeps its line on the page.
        t = t == LastTop() ? 1 : std::min(t + l, LastTop());
        h = t + kept;
        return true;
      }
      case display::kKeySpace:
        if (!multiple_) return false;
        (*choices_->flags)[size_t(h)] ^= 1;
        return true;
      case display::kKeyF10:
        if (!multiple_) return false;
        // One switch serves all pages, and each press overwrites ticks set singly on the page
        // shown. The page is always full, so the loop stays within the items.
        pageTicked_ = !pageTicked_;
        for (int i = t; i < t + l; ++i) (*choices_->flags)[size_t(i)] = pageTicked_ ? 1 : 0;
        return true;
      default:
        return false;
    }
  }

  // A character key: the first item whose text begins with it, in either
  // case, becomes the choice.
  bool SelectByLetter(KeyCode key) {
    if (key <= display::kKeySpace || key > 0xFF) return false;
    const KeyCode upper = KeyUpper(key);
    for (int i = 0; i < N(); ++i) {
      const std::string& text = items_[size_t(i)].text;
      if (text.empty()) continue;
      // Goes through uint8_t because a plain char may be signed, and characters from 0x80 up would
      // then never match the key code.
      const KeyCode first = KeyCode(uint8_t(text[0]));
      if (first == key || KeyUpper(first) == upper) {
        highlight_ = i + 1;
        return true;
      }
    }
    return false;
  }

  void Draw() {
    CloseDescription();
    const int t = top_;
    for (int line = 0; line < lines_; ++line) {
      const int item = t + line;
      const std::string& text = items_[size_t(item - 1)].text;
      DrawWindowLine(LineCell(line), window_.width, checkColumn_ ? " " + text : text, attr_);
      const CellIndex mark = LineCell(line) + (bordered_ ? 1 : 0);
      if (multiple_) {
        WriteText(mark, 1, Ticked(item) ? "\xFB" : " ", attr_);
      } else if (checkColumn_ && item == highlight_) {
        WriteText(mark, 1, std::string(1, char(kCheckMark)), attr_);
      }
    }
    if (N() > lines_) {
      if (t == 1) DrawScrollMark(ScrollMark::kMoreBelow);
      else if (t + lines_ - 1 == N()) DrawScrollMark(ScrollMark::kMoreAbove);
      else DrawScrollMark(ScrollMark::kBoth);
    }
    const int inner = bordered_ ? 1 : 0;
    // The bar only recolours cells, so it must follow the text, which was drawn in the plain
    // attribute.
    SetRunAttr(LineCell(highlight_ - t) + inner, window_.width - 2 * inner, HighlightOf(attr_));
    OpenDescription();
    HintFocusItem(window_.left + inner, window_.top + inner + highlight_ - t, window_.width - 2 * inner, ownWindow_);
  }

  void OpenDescription() {
    const MenuItem& item = items_[size_t(highlight_ - 1)];
    if (item.descriptions.empty()) return;
    LineList lines = item.descriptions;
    // Padding the copy's first line to 25 characters sets a least width for the box.
    if (lines[0].size() < kDescriptionPadding) lines[0].resize(kDescriptionPadding, ' ');
    const std::string header = program::FormatMessage(kMsgDescription);
    const int row = window_.top + 1 + lines_ + (bordered_ ? 4 : 2);
    int column = window_.left + 1;
    const int width = BoxWidth(lines, header);
    if (width > window_.width) {
      // A box wider than the menu moves left by half the difference: widths 40 and 30 move column
      // 11 to 6. It stays put if that would go below column 1.
      const int shift = (width - window_.width) / 2;
      if (column - shift >= 1) column -= shift;
    }
    // The header is a shared setting, so the menu's own value is put aside while the box uses it.
    const std::string kept = g_windows.headerText;
    g_windows.headerText = header;
    ShowLines(row, column, lines, attr_);
    DrawHeader(g_windows.headerText);
    g_windows.headerText = kept;
    descriptionOpen_ = true;
  }

  void CloseDescription() {
    if (!descriptionOpen_) return;
    CloseWindow();
    descriptionOpen_ = false;
  }

  const MenuItems& items_;
  MenuChoices* choices_;
  int& top_;
  int& highlight_;
  bool& pageTicked_;
  bool bordered_ = true, multiple_ = false, checkColumn_ = false;
  bool descriptionOpen_ = false;
  int ownWindow_ = 0;  // the menu window's place on the window stack
  int lines_ = 0;
  AttributeWord attr_ = 0;
  struct {
    int top = 0, left = 0, width = 0;
  } window_;
};

bool AnyTicked(const MenuChoices& choices, int count) {
  for (int i = 1; i <= count; ++i)
    if ((*choices.flags)[size_t(i)]) return true;
  return false;
}

// Choosing none of the items of a multiple choice: the two questions in the
// attention colours; true when both are answered Yes.
bool ConfirmNone() {
  // YesNoBox is given no colour, so the pop-up attribute is swapped for both questions and put
  // back whatever the answers.
  const AttributeWord popup = g_settings.popupAttr;
  g_settings.popupAttr = g_settings.attentionAttr;
  // The second question appears only after Yes to the first.
  const bool none = YesNoBox(-1, -1, "NONE", program::MessageLines(kMsgSelectNone)) &&
                    YesNoBox(-1, -1, "NONE", program::MessageLines(kMsgQuitConfirm));
  g_settings.popupAttr = popup;
  return none;
}

}  // namespace

int RunMenu(int row, int column, std::string_view attrName, const MenuItems& items, int highlight,
            MenuChoices* choices) {
  const bool multiple = choices && choices->options.allowMultiple;
  // All 256 flags are set, also those past the last item, which is why AnyTicked looks no further
  // than the item count.
  if (choices) choices->flags->fill(multiple && choices->options.preselectAll ? 1 : 0);
  // Neither call returns, so the clamp below never sees an upper bound of 0.
  if (items.empty()) CannotShowMenu(kMsgUnableToSetUpWindow);
  if (items.size() > size_t(kMenuItemsMost)) CannotShowMenu(kMsgCannotShowMenu);

  const int n = int(items.size());
  int h = std::clamp(highlight, 1, n);
  int t = 1;
  bool pageTicked = multiple && choices->options.preselectAll;
  for (;;) {
    MenuView view(row, column, attrName, items, choices, t, h, pageTicked);
    view.Run();
    if (!multiple) {
      if (choices) (*choices->flags)[size_t(h)] = 1;
      return h;
    }
    // Without the confirmation an empty choice is accepted, and the highlighted item is returned
    // all the same.
    if (AnyTicked(*choices, n) || !choices->options.noneConfirm) return h;
    if (ConfirmNone()) {
      // The end is recorded as a quit before the exception leaves; the exit code is 0 unless the
      // script set one.
      journal::SetEnd(journal::EndHow::kQuit);
      const program::StartState& s = program::g_start;
      throw base::ExitProgram{s.exitCodeSet ? s.scriptExitCode : 0};
    }
  }
}

int RunMenu(int row, int column, std::string_view attrName, const LineList& items, int highlight) {
  MenuItems list;
  list.reserve(items.size());
  for (const std::string& text : items) list.push_back({text, {}, {}});
  return RunMenu(row, column, attrName, list, highlight);
}

}  // namespace tvx::ui

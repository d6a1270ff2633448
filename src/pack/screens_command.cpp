// tarvenix-pack screens LOG [-o PAGE] [--keys FILE] [--svg DIR]: a screen
// log (or a single screen dump) as one HTML page of pictures, and one SVG
// file per screen on request.
//
// The log is read twice, one screen at a time: first for what the page
// needs before its first screen (the count, the colours and glyphs used, the
// fault, which key went with which screen), then to draw the screens.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/commands.h"
#include "pack/screen_keys.h"
#include "pack/screen_log.h"
#include "pack/screen_page.h"
#include "pack/screen_svg.h"
#include "base/exit.h"
#include "platform/key_script.h"

namespace tvx::pack {

namespace {

namespace fs = std::filesystem;

// The exit status of a log that is not a screen log or is cut short: the
// screens before the fault are still drawn.
constexpr int kBadLog = 2;
// Typed-ahead keys named in a caption before "and N more".
constexpr size_t kDroppedShown = 5;
// Page text gathered before it is written.
constexpr size_t kWriteChunk = 1 << 20;

struct ScreensOptions {
  std::string log, output, keys, svgDir;
};

[[noreturn]] void Stop(const std::string& message) { throw CLI::RuntimeError(Fail(message)); }

std::string Reason() { return errno ? std::strerror(errno) : "input/output error"; }

// Feeds the log line by line; `each` gets every screen completed. Returns
// the reader at the end; reading stops after `most` screens.
template <class Each>
ScreenLogReader ReadLog(const std::string& path, int most, Each each) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) Stop("cannot read " + path + ": " + Reason());
  ScreenLogReader reader;
  std::string line;
  bool partial = false;
  while (reader.screensRead() < most && std::getline(in, line)) {
    if (in.eof()) {
      partial = true;   // no "\n" after it: the log is cut short
      break;
    }
    const ScreenLogReader::Step step = reader.Line(line);
    if (step == ScreenLogReader::Step::kFault) return reader;
    if (step == ScreenLogReader::Step::kScreen) each(reader.screen());
  }
  if (in.bad()) Stop("cannot read " + path + ": " + Reason());
  if (reader.screensRead() < most) reader.End(partial);
  return reader;
}

// What the first reading learns.
struct LogSurvey {
  std::vector<LoggedWait> waits;
  std::vector<int> runs;   // the run of each screen, from 1
  ScreenArt art;
  std::string fault;       // "LOG:LINE: message", empty when none
};

LogSurvey Survey(const std::string& path) {
  LogSurvey survey;
  auto previous = std::make_unique<LoggedScreen>();
  int run = 0;
  const ScreenLogReader reader = ReadLog(path, INT32_MAX, [&](const LoggedScreen& s) {
    LoggedWait w;
    w.kind = s.kind;
    w.startsRun = survey.waits.empty() || s.number != previous->number + 1;
    w.sameAsBefore = !survey.waits.empty() && s.SameView(*previous);
    if (w.startsRun) ++run;
    survey.waits.push_back(w);
    survey.runs.push_back(run);
    survey.art.Add(s);
    *previous = s;
  });
  if (!reader.fault().empty())
    survey.fault = path + ":" + std::to_string(reader.faultLine()) + ": " + reader.fault();
  return survey;
}

KeyNote NoteOf(const PairedKey& k, const KeyPresses& presses) {
  auto name = [&](uint64_t press) {
    const display::ScriptedKey& key = presses.At(press);
    return (key.typedAhead ? "~" : "") + display::KeyName(key.code);
  };
  KeyNote note;
  switch (k.kind) {
    case PairedKey::Kind::kNone: note.kind = KeyNote::Kind::kNone; break;
    case PairedKey::Kind::kPressed: note.kind = KeyNote::Kind::kPressed; note.key = name(k.press); break;
    case PairedKey::Kind::kOutOfKeys: note.kind = KeyNote::Kind::kOutOfKeys; break;
    case PairedKey::Kind::kNoneLeft: note.kind = KeyNote::Kind::kNoneLeft; break;
  }
  note.droppedCount = k.droppedTo - k.droppedFrom;
  for (uint64_t p = k.droppedFrom; p < k.droppedTo && note.dropped.size() < kDroppedShown; ++p)
    note.dropped.push_back(name(p));
  return note;
}

std::string DefaultOutput(const std::string& log) {
  fs::path out(log);
  out.replace_extension(".html");
  if (out == fs::path(log)) out += ".html";
  return out.string();
}

class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {
    errno = 0;
    out_.open(path_, std::ios::binary | std::ios::trunc);
    if (!out_) Stop("cannot write " + path_ + ": " + Reason());
  }
  void Write(const std::string& text) {
    out_.write(text.data(), std::streamsize(text.size()));
    if (!out_) Stop("cannot write " + path_ + ": " + Reason());
  }
  void Close() {
    out_.close();
    if (!out_) Stop("cannot write " + path_ + ": " + Reason());
  }

 private:
  std::string path_;
  std::ofstream out_;
};

std::string SvgName(const LoggedScreen& s, int run, bool showRun) {
  char name[48];
  if (showRun) std::snprintf(name, sizeof name, "run%d-screen-%04d.svg", run, s.number);
  else std::snprintf(name, sizeof name, "screen-%04d.svg", s.number);
  return name;
}

int Screens(const ScreensOptions& o) {
  std::optional<std::vector<display::ScriptedKey>> script;
  try {
    script = o.keys.empty() ? display::KeyScriptOfSettings() : display::ReadKeyScriptFile(o.keys, "--keys");
  } catch (const base::ConfigError& e) {
    Stop(e.what());
  }

  const LogSurvey survey = Survey(o.log);
  const int count = int(survey.waits.size());
  if (count == 0) {
    std::fprintf(stderr, "tarvenix-pack: %s\n", survey.fault.c_str());
    return kBadLog;
  }
  const bool showRun = survey.runs.back() > 1;

  std::vector<PairedKey> paired;
  std::optional<KeyPresses> presses;
  if (script) {
    presses.emplace(std::move(*script));
    bool fits = true;
    paired = PairKeys(*presses, survey.waits, fits);
    if (!fits)
      std::fprintf(stderr, "tarvenix-pack: warning: the key script has fewer keys than the log waits for\n");
  }

  if (!o.svgDir.empty()) {
    std::error_code ec;
    fs::create_directories(o.svgDir, ec);
    if (ec) Stop("cannot create " + o.svgDir + ": " + ec.message());
  }

  const std::string output = o.output.empty() ? DefaultOutput(o.log) : o.output;
  std::error_code ec;
  if (fs::equivalent(output, o.log, ec)) Stop(output + ": the page would overwrite the log");
  const std::string title = fs::path(o.log).filename().string();
  OutputFile page(output);
  std::string text;
  text.reserve(kWriteChunk + (1 << 16));
  AppendPageStart(text, "Screens of " + title, survey.art, count,
                  survey.fault.empty() ? "" : "The log stops at " + survey.fault + ". The screens before it are shown.");
  int index = 0;
  ReadLog(o.log, count, [&](const LoggedScreen& s) {
    PageScreen p;
    p.screen = &s;
    p.run = survey.runs[size_t(index)];
    p.showRun = showRun;
    if (presses) p.key = NoteOf(paired[size_t(index)], *presses);
    p.index = ++index;
    AppendPageScreen(text, p);
    if (text.size() >= kWriteChunk) {
      page.Write(text);
      text.clear();
    }
    if (!o.svgDir.empty()) {
      OutputFile svg((fs::path(o.svgDir) / SvgName(s, p.run, showRun)).string());
      svg.Write(ScreenSvgDocument(s, title + ": " + ScreenCaption(p)));
      svg.Close();
    }
  });
  AppendPageEnd(text);
  page.Write(text);
  page.Close();

  std::printf("%s: %d %s\n", output.c_str(), index, index == 1 ? "screen" : "screens");
  if (!o.svgDir.empty()) std::printf("%s: %d SVG %s\n", o.svgDir.c_str(), index, index == 1 ? "file" : "files");
  if (!survey.fault.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarvenix-pack: %s\n", survey.fault.c_str());
    return kBadLog;
  }
  return 0;
}

}  // namespace

void AddScreensCommands(CLI::App& app) {
  auto o = std::make_shared<ScreensOptions>();
  CLI::App* sub = app.add_subcommand(
      "screens", "Draw a screen log of a headless run as an HTML page of pictures (and SVG files)");
  sub->add_option("LOG", o->log, "The screen log (TARVENIX_SCREEN_LOG) or a screen dump")->required();
  sub->add_option("-o,--output", o->output, "The page to write (default: LOG with .html)");
  sub->add_option("--keys", o->keys,
                  "The key script of the run (default: TARVENIX_KEYS and TARVENIX_KEYS_FILE, as the run read them)");
  sub->add_option("--svg", o->svgDir, "Also write one SVG file per screen into this folder");
  sub->callback([o] {
    if (const int status = Screens(*o)) throw CLI::RuntimeError(status);
  });
}

}  // namespace tvx::pack

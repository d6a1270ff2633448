// tarvenix-pack compress / expand: raw packed streams of one method, for
// checking the compressors and decoders outside a program file. expand feeds
// the decoder through the installer's stream driver (formats/codec_stream.h):
// chunks of at most 16,384 bytes, a 16,384-byte output buffer, the final flag
// on the chunk holding the last byte.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/codec.h"
#include "formats/codec_stream.h"
#include "pack/commands.h"
#include "pack/spill.h"

namespace tvx::pack {
namespace {

// Compress reads this many bytes at a time. Expand takes its chunk size from the CodecStream
// instead.
constexpr size_t kReadBlock = 1 << 16;

struct CodecOptions {
  std::string method;
  std::string input;
  std::string output;
};

bool ParseMethod(const std::string& name, codec::PackMethod& method) {
  if (name == "stored") method = codec::PackMethod::Stored;
  else if (name == "tree") method = codec::PackMethod::Tree;
  else if (name == "dictionary") method = codec::PackMethod::Dictionary;
  else return false;
  return true;
}

// The text follows errno, which streams need not set, so the open calls and the read loop in
// Compress clear it beforehand. Without that, an old error could be reported as the cause.
std::string Reason() { return errno ? std::strerror(errno) : "input/output error"; }

// Fail prints the line and returns 1, which becomes the exit status carried by the exception. Code
// after a call to Stop does not run.
[[noreturn]] void Stop(const std::string& message) { throw CLI::RuntimeError(Fail(message)); }

// Runs before a file is opened, so a missing or misspelt method leaves an existing output file
// untouched. The local is read only after ParseMethod has set it, since Stop does not return.
codec::PackMethod MethodOf(const CodecOptions& o) {
  codec::PackMethod method;
  if (o.method.empty()) Stop("--method is required (stored, tree or dictionary)");
  if (!ParseMethod(o.method, method))
    Stop("unknown method '" + o.method + "' (use stored, tree or dictionary)");
  return method;
}

// The size is handed to the decoder by Expand as the length of the packed stream; Compress does
// not use it.
std::ifstream OpenInput(const std::string& path, size_t& size) {
  std::error_code ec;
  const auto length = std::filesystem::file_size(path, ec);
  if (ec) Stop("cannot read " + path + ": " + ec.message());
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) Stop("cannot read " + path + ": " + Reason());
  size = size_t(length);
  return in;
}

// Truncates an existing file, so both callers open the input first: an unreadable input then costs
// no old output.
std::ofstream OpenOutput(const std::string& path) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Stop("cannot write " + path + ": " + Reason());
  return out;
}

void Write(std::ofstream& out, const std::string& path, const uint8_t* data, size_t n) {
  out.write(reinterpret_cast<const char*>(data), std::streamsize(n));
  if (!out) Stop("cannot write " + path + ": " + Reason());
}

// Buffered bytes may reach the disk only here, so a full disk can show up at this point. Leaving
// it to the destructor would lose that error.
void Close(std::ofstream& out, const std::string& path) {
  out.close();
  if (!out) Stop("cannot write " + path + ": " + Reason());
}

// Reads the input in chunks and writes the packed stream as it comes; the
// tree method's parsed stream waits in a temporary file beside the output.
void Compress(const CodecOptions& o) {
  const codec::PackMethod method = MethodOf(o);
  size_t size = 0;
  std::ifstream in = OpenInput(o.input, size);
  std::ofstream out = OpenOutput(o.output);
  const codec::ByteSink sink = [&](std::span<const uint8_t> piece) { Write(out, o.output, piece.data(), piece.size()); };
  // Declared before the encoders and so destroyed after them, as the tree encoder is given a raw
  // pointer to it.
  std::unique_ptr<Spill> parsed;
  // At most one of the two encoders is filled. With neither, the method is stored and the bytes go
  // to the sink unchanged.
  std::optional<codec::TreeLzEncoder> tree;
  std::optional<codec::AgingLzwEncoder> dictionary;
  if (method == codec::PackMethod::Tree) {
    parsed = std::make_unique<Spill>(std::filesystem::path(o.output).parent_path(), 0);
    tree.emplace(sink, parsed.get());
  } else if (method == codec::PackMethod::Dictionary) {
    dictionary.emplace(sink);
  }
  std::vector<uint8_t> chunk(kReadBlock);
  try {
    // The last read usually comes up short and fails the stream, but gcount still tells what
    // arrived. An input of 70,000 bytes gives 65,536, then 4,464; one of exactly 65,536 needs a
    // second, empty read to end the loop.
    while (in) {
      errno = 0;
      in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
      const std::span<const uint8_t> got(chunk.data(), size_t(in.gcount()));
      if (got.empty()) break;
      if (tree) tree->Feed(got);
      else if (dictionary) dictionary->Feed(got);
      else sink(got);
    }
    if (in.bad()) Stop("cannot read " + o.input + ": " + Reason());
    // Needed even for an empty input, for which Feed is not called at all.
    if (tree) tree->Finish();
    if (dictionary) dictionary->Finish();
  } catch (const CLI::Error&) {
    // Stop has already printed its message. CLI::Error is a std::exception too, so the handler
    // below would report it a second time.
    throw;
  } catch (const std::exception& e) {
    Stop("cannot compress " + o.input + ": " + e.what());
  }
  Close(out, o.output);
}

void Expand(const CodecOptions& o) {
  const codec::PackMethod method = MethodOf(o);
  size_t size = 0;
  std::ifstream in = OpenInput(o.input, size);
  std::ofstream out = OpenOutput(o.output);
  codec::CodecStream stream;
  stream.Start(method, size);
  while (!stream.Ended()) {
    const std::span<uint8_t> chunk = stream.ChunkBuffer();
    in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
    stream.TakeChunk(size_t(in.gcount()));
    // All output that is due is written before the next chunk is read, and before a short source
    // is reported, so what was decoded up to then is in the file.
    while (stream.HandOverDue()) {
      const std::span<const uint8_t> piece = stream.HandOver();
      Write(out, o.output, piece.data(), piece.size());
    }
    if (stream.SourceShort()) Stop("cannot read " + o.input + ": " + Reason());
  }
  // A stuck decoder also ends the stream, so it can be told from a good end only after the loop.
  if (stream.End() == codec::StreamEnd::Stuck) Stop("cannot expand " + o.input + ": the decoder makes no progress");
  Close(out, o.output);
}

void AddCodecCommand(CLI::App& app, const char* name, const char* description,
                     void (*run)(const CodecOptions&)) {
  auto options = std::make_shared<CodecOptions>();
  CLI::App* sub = app.add_subcommand(name, description);
  sub->add_option("--method", options->method, "stored, tree or dictionary");
  sub->add_option("IN", options->input, "input file")->required();
  sub->add_option("OUT", options->output, "output file")->required();
  // The callback's copy of the shared pointer keeps the options alive after this function returns;
  // the parser writes into their fields later.
  sub->callback([options, run] { run(*options); });
}

}  // namespace

void AddCodecCommands(CLI::App& app) {
  AddCodecCommand(app, "compress", "Pack a file into a raw stream of one method", Compress);
  AddCodecCommand(app, "expand", "Unpack a raw stream of one method as the installer does",
                  Expand);
}

}  // namespace tvx::pack

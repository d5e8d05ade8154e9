/*
 * Shared helpers for the commands. Codes come from a codes file, standard input or the arguments
 * through CodeListReader, which hands each code to a callback as it is read, and any CodeListError
 * becomes a UsageError (exit 2). CodesOfCommand and AddCodes fill a CodeList whose codes and
 * listed vectors grow in step, so index i names the same code in both. The store and library
 * options are checked and then set as process environment variables. The remaining helpers work
 * out folders: the data folder's trailing separator, the user's cache folder and the sample
 * folder.
 */
#include "host/commands/command_support.h"

#include <iostream>
#include <optional>
#include <system_error>

#include "files/file_names.h"
#include "settings/library_setting.h"
#include "settings/store_setting.h"
#include "host/commands/command.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace tarvo::host {
namespace {

// Standard input to `reader`, a line (or 64 KB of one) at a time as it comes: a list typed or
// piped in is read as it arrives, and one that never ends is refused as soon as the reader says.
void ReadStandardInput(CodeListReader& reader) {
  // get() stores at most size-1 characters, so a line longer than 65535 bytes reaches the reader
  // in several pieces, without its LF.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    std::cin.get(buffer.data(), static_cast<std::streamsize>(buffer.size()), '\n');
    // gcount() counts what this get() extracted; an empty line gives 0, and nothing is added for
    // it.
    if (const std::streamsize n = std::cin.gcount(); n > 0) reader.Add({buffer.data(), static_cast<std::size_t>(n)});
    // The stream reaches EOF after the last line, including one with no final LF, which has
    // already been passed on by then.
    if (std::cin.eof() || std::cin.bad()) break;
    std::cin.clear();  // get() fails when the line is empty: its LF is next
    // get() leaves the delimiter in the stream; it is taken here and passed on so the reader sees
    // line ends. After a cut-off long line the next character is not LF, so the loop reads the
    // rest of that line.
    if (std::cin.peek() == '\n') {
      std::cin.ignore();
      reader.Add("\n");
    }
  }
}

}  // namespace

std::string ReadFileText(const std::string& path) {
  platform::StatusOr<std::string> text = platform::ReadWholeFile(path);
  // The error carries the platform's detail and is a runtime_error, not a usage error.
  if (!text.ok()) throw std::runtime_error("cannot read " + path + ": " + text.status().detail());
  return std::move(text.value());
}

void AddCodes(std::string_view text, std::string_view source, CodeList& codes, bool fromList) {
  try {
    for (ListedCode& code : ListedCodesOf(text, source)) {
      if (!fromList) code.line = 0;
      codes.codes.push_back(code.code);
      codes.listed.push_back(std::move(code));
    }
  } catch (const CodeListError& e) {
    throw UsageError(e.what());
  }
}

void ForEachCodeOfCommand(const std::string& codesFile, const std::vector<std::string>& arguments,
                          const CodeListReader::Each& each) {
  // Both being non-empty also covers "--codes FILE" given together with a lone "-".
  if (!codesFile.empty() && !arguments.empty()) {
    throw UsageError("give codes either as arguments or with --codes, not both");
  }
  try {
    // Standard input is read only for --codes - or a single "-" argument; a "-" among other
    // arguments is read as a code.
    if (codesFile == "-" || (arguments.size() == 1 && arguments[0] == "-")) {
      CodeListReader reader("standard input", each);
      ReadStandardInput(reader);
      reader.Finish();
    } else if (!codesFile.empty()) {
      // A missing file is a usage error (exit 2); a file that exists but fails to read is a
      // runtime error.
      if (!platform::FileExists(codesFile)) throw UsageError("no codes file " + codesFile);
      CodeListReader reader(codesFile, each);
      const platform::Status read = platform::ReadFileInParts(codesFile, {}, [&reader](std::string_view part) {
        reader.Add(part);
      });
      if (!read.ok()) throw std::runtime_error("cannot read " + codesFile + ": " + read.detail());
      reader.Finish();
    } else {
      // Each argument gets its own reader, so its errors name "argument k", counting from 1, and
      // its line is reset to 0.
      for (std::size_t k = 0; k < arguments.size(); ++k) {
        CodeListReader reader("argument " + std::to_string(k + 1), [&each](ListedCode&& code) {
          code.line = 0;
          each(std::move(code));
        });
        reader.Add(arguments[k]);
        reader.Finish();
      }
    }
  } catch (const CodeListError& e) {
    throw UsageError(e.what());
  }
}

CodeList CodesOfCommand(const std::string& codesFile, const std::vector<std::string>& arguments) {
  CodeList codes;
  ForEachCodeOfCommand(codesFile, arguments, [&codes](ListedCode&& code) {
    codes.codes.push_back(code.code);
    codes.listed.push_back(std::move(code));
  });
  return codes;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // A missing path sets the error code instead of throwing, so it gives false.
  return fs::equivalent(a, b, error) && !error;
}

std::string AsDataDir(const fs::path& folder) {
  std::string dir = folder.string();
  // With a "/" separator, "out/data" becomes "out/data/", an existing trailing separator is left
  // alone, and an empty path becomes "/".
  if (dir.empty() || dir.back() != platform::PathSeparator()) dir.push_back(platform::PathSeparator());
  return dir;
}

void UseStoreOption(const std::string& store) {
  // An empty option leaves the environment as it was.
  if (store.empty()) return;
  // StoreUrlProblem returns an empty string for an acceptable URL.
  if (const std::string problem = StoreUrlProblem(store); !problem.empty()) {
    throw UsageError("--store " + AddressForMessage(store) + ": " + problem);
  }
  platform::SetEnvironmentValue(kStoreUrlVariable, store);
}

void AddLibraryOptions(CLI::App& command, LibraryOptions& options) {
  command
      .add_option("--library", options.use,
                  std::string("Ask the national library's catalogue: off, fallback (for a code the store gives no "
                              "book for), readings (for the empty readings of the store's books) or both (sets ") +
                      kLibraryUseVariable + "; default: Use in [Library] of " + kPluginSettingsFile + ", else off)")
      ->check(CLI::Validator(
          [](std::string& value) {
            // The validator accepts on an empty string and rejects with a message that echoes a
            // cut-down copy of the value.
            return ParseLibraryUse(value) ? std::string() : "not off, fallback, readings or both: " + CutForEcho(value);
          },
          "off|fallback|readings|both", "LibraryUse"));
  command.add_option("--library-url", options.url,
                     std::string("The library's base URL (sets ") + kLibraryUrlVariable + "; default: BaseUrl in [Library] of " +
                         kPluginSettingsFile + ", else " + std::string(kDefaultLibraryUrl) + ")");
}

void UseLibraryOptions(const LibraryOptions& options) {
  // The library URL is checked by the same StoreUrlProblem as --store.
  if (!options.url.empty()) {
    if (const std::string problem = StoreUrlProblem(options.url); !problem.empty()) {
      throw UsageError("--library-url " + AddressForMessage(options.url) + ": " + problem);
    }
    platform::SetEnvironmentValue(kLibraryUrlVariable, options.url);
  }
  if (!options.use.empty()) {
    const std::optional<LibraryUse> use = ParseLibraryUse(options.use);
    if (!use) throw UsageError("--library " + CutForEcho(options.use) + ": not off, fallback, readings or both");
    // The variable is set to LibraryUseName of the parsed value, not to the text as typed.
    platform::SetEnvironmentValue(kLibraryUseVariable, std::string(LibraryUseName(*use)));
  }
}

std::string UserCacheFolder() {
  const std::string xdg = platform::EnvironmentVariable("XDG_CACHE_HOME");
  // XDG_CACHE_HOME takes precedence over HOME.
  if (!xdg.empty()) return (fs::path(xdg) / "tarvo").string();
  const std::string home = platform::EnvironmentVariable("HOME");
  // An empty result is the case the cache command turns into a usage error.
  return home.empty() ? std::string() : (fs::path(home) / ".cache" / "tarvo").string();
}

fs::path SampleDir(const std::string& option) {
  if (!option.empty()) return option;
  const fs::path beside = fs::path(platform::ExecutableFolder()) / "sample";
  const fs::path installed = fs::path(platform::ExecutableFolder()) / ".." / "share" / "tarvo" / "sample";
  // The installed folder wins only when the folder beside the program has no store and the
  // installed one does.
  if (!fs::is_directory(beside / "store") && fs::is_directory(installed / "store")) return installed;
#if defined(TARVO_SOURCE_SAMPLE_DIR)
  if (!fs::is_directory(beside / "store")) return TARVO_SOURCE_SAMPLE_DIR;
#endif
  // The folder beside the program is returned even when it has no store; the caller then reports
  // the missing store.
  return beside;
}

}  // namespace tarvo::host

// `mardel check`: codes checked without the store, each with its verdict as it is read.
#include "host/commands/command.h"

#include <cstddef>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/basics/code_list.h"
#include "host/basics/isbn.h"
#include "host/commands/command_support.h"
#include "platform/visible_text.h"
#include "sjis/text.h"

namespace tarvo::host {
namespace {

struct CheckOptions {
  std::string format = "text";
  std::string codesFile;
  std::vector<std::string> codes;
};

// `mardel check`: each code's verdict without the store, printed as it is read (a list of any
// length streams through in the memory of one line). Exit 0 when every code is valid, else 1.
int Check(const CheckOptions& o) {
  const bool json = o.format == "json";
  std::size_t valid = 0, count = 0;
  // A list refused part way (a NUL, too long) still leaves whole JSON behind: the codes before it.
  struct CloseArray {
    const bool& json;
    const std::size_t& count;
    ~CloseArray() {
      if (json && count > 0) std::cout << "\n]\n";
    }
  } closeArray{json, count};
  ForEachCodeOfCommand(o.codesFile, o.codes, [&](ListedCode&& c) {
    const CodeVerdict verdict = ExplainBookCode(c.text);
    valid += verdict.Valid() ? 1 : 0;
    ++count;
    // An argument is named by its place among the arguments, a list's code by its line.
    const std::size_t line = c.line > 0 ? c.line : count;
    if (json) {
      // The array's items as a whole array's dump would indent them.
      const nlohmann::ordered_json item = {
          {"line", line}, {"code", c.text}, {"valid", verdict.Valid()}, {"reason", verdict.reason},
          {"isbn13", verdict.isbn13.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(verdict.isbn13)}};
      const std::string dumped = item.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      std::cout << (count == 1 ? "[\n  " : ",\n  ") << ReplaceAll(dumped, "\n", "\n  ");
    } else {
      const std::string echo = platform::VisibleControlCharacters(CutForEcho(c.text));
      std::cout << (c.line > 0 ? "line " : "argument ") << line << ": "
                << (verdict.Valid() ? "valid    " + verdict.isbn13 + "  " + echo
                                    : "invalid  " + echo + ": " + platform::VisibleControlCharacters(verdict.reason))
                << "\n";
    }
  });
  if (count == 0) throw UsageError("no codes to check (give CODE..., --codes FILE or - for stdin)");
  if (!json) std::cout << valid << " of " << count << " valid\n";
  return valid == count ? 0 : kExitIncomplete;
}

}  // namespace

Command AddCheckCommand(CLI::App& app) {
  auto o = std::make_shared<CheckOptions>();
  CLI::App* command =
      app.add_subcommand("check", "Check codes without the store: line, verdict, reason, ISBN-13 (exit 1: one is invalid)");
  command->add_option("--format", o->format, "Output: text or json")->check(CLI::IsMember({"text", "json"}));
  command->add_option("--codes", o->codesFile, "File with one code a line; - reads stdin");
  command->add_option("codes", o->codes, "Codes to check; - reads stdin");
  return {command, [o] { return Check(*o); }};
}

}  // namespace tarvo::host

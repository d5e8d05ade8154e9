// tarvo_settings_table README.md: writes the README's settings table from settings/table.h, in
// place, between its two marker lines. Exit status 1 when the file cannot be read or written or
// has no such lines.
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "settings/table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarvo_settings_table README.md\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "tarvo_settings_table: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::optional<std::string> written = tarvo::WithSettingsTable(text.str());
  if (!written) {
    std::cerr << "tarvo_settings_table: " << argv[1] << " has no line \"" << tarvo::kSettingsTableBegin
              << "\" followed by a line \"" << tarvo::kSettingsTableEnd << "\"\n";
    return 1;
  }
  if (*written == text.str()) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *written;
  if (!out.flush()) {
    std::cerr << "tarvo_settings_table: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << "tarvo_settings_table: wrote the settings table of " << argv[1] << "\n";
  return 0;
}

/*
 * Gathers each component's text as a source line and an INI line, both in the order of Add, and
 * writes each list to its own file.
 */
#include "i18n/FormStringDump.h"

#include <stdexcept>

#include "support/AtomicFile.h"

namespace tallyra::i18n {

namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // Every line, the last one too, ends with CR LF.
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

TFormStringDump::TFormStringDump(std::string formName) : formName_(std::move(formName)) {
  // The section header goes in first, so the INI lines start with "[N]" before any entry.
  ini_.push_back("[" + formName_ + "]");
}

void TFormStringDump::Add(const std::string& componentName, const std::string& text) {
  source_.push_back("   " + componentName + ".Caption := IniF.ReadString('" + formName_ + "', '" +
                    componentName + "' , '" + text + "');");
  ini_.push_back(componentName + " = " + text);
}

void TFormStringDump::Save(const std::string& folder) const {
  const std::string base = folder.empty() ? formName_ : folder + "/" + formName_;
  // The ".txt" file comes first; when it fails, the exception leaves before the ".ini" file is
  // written.
  for (const auto& [file, lines] : {std::pair{base + ".txt", &source_}, std::pair{base + ".ini", &ini_}}) {
    if (const int error = support::WriteFileAtomically(file, JoinLines(*lines)); error != 0) {
      throw std::runtime_error("Cannot create file \"" + file + "\": " + support::WriteErrorText(error));
    }
  }
}

}  // namespace tallyra::i18n

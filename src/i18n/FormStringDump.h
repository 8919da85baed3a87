// The translation dump of one window: for every text it shows, a line of
// source text that reads the text from "Strings.ini" and a "Key = Text"
// line ready to be pasted there. Saved as <name>.txt and <name>.ini in the
// current directory, CR LF line ends, existing files replaced.
#pragma once

#include <string>
#include <vector>

namespace tallyra::i18n {

class TFormStringDump final {
 public:
  /// `formName`: the window's component name, also the section and the
  /// files' base name.
  explicit TFormStringDump(std::string formName);

  const std::string& FormName() const { return formName_; }

  /// One entry: the text `text` of the component named `componentName`.
  void Add(const std::string& componentName, const std::string& text);

  /// "   K.Caption := IniF.ReadString('N', 'K' , 'T');" for every entry.
  const std::vector<std::string>& SourceLines() const { return source_; }
  /// "[N]", then "K = T" for every entry.
  const std::vector<std::string>& IniLines() const { return ini_; }

  /// Writes the source lines to "<N>.txt" and the INI lines to "<N>.ini"
  /// in the current directory (or in `folder` when it is given). Throws
  /// std::system_error naming the file when one cannot be written (the
  /// ".txt" file is written first).
  void Save(const std::string& folder = {}) const;

 private:
  std::string formName_;
  std::vector<std::string> source_;
  std::vector<std::string> ini_;
};

}  // namespace tallyra::i18n

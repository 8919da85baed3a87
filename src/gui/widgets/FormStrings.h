// Window texts from "Strings.ini" beside the program, and the translation
// dump. Each window names its section and lists its keys with their
// built-in English texts; LoadFormStrings reads them once, when the window
// is created, and puts each text on the component of that name. The file
// is read as UTF-8.
#pragma once

#include <QString>
#include <initializer_list>
#include <string>

#include "i18n/StringsFile.h"

class QObject;
class QWidget;

namespace tallyra::i18n::ui {

/// One text of a window: `Key` is the name of the component that shows it
/// (its objectName), or "Caption" / "Self" for the window's own title.
struct TFormString {
  const char* Key;
  QString Text;
};

/// The strings file opened for one section. Reads never fail: a missing
/// file, section or key gives the built-in text; a key with an empty value
/// gives the empty text.
class TFormStrings final {
 public:
  /// `fileName` empty: "Strings.ini" in the program's folder.
  explicit TFormStrings(std::string section, std::string fileName = {});

  const std::string& Section() const { return section_; }
  const std::string& FileName() const { return fileName_; }
  /// The strings file as read when this was made.
  const TStringsFile& File() const { return file_; }

  /// The value of `key`, or `builtIn`.
  QString Read(const std::string& key, const QString& builtIn) const;
  /// Reads `text.Key` and puts the result on `form`'s component of that
  /// name (or on the window's title for "Caption" and "Self").
  /// std::logic_error when `form` has no such component.
  void Apply(QWidget* form, const TFormString& text) const;

 private:
  std::string section_;
  std::string fileName_;
  TStringsFile file_;  // read once, at construction
};

/// Reads every text of `texts` from `section`, in order, and applies it
/// (TFormStrings::Apply).
void LoadFormStrings(QWidget* form, const std::string& section,
                     std::initializer_list<TFormString> texts);

/// Puts `text` on a component: the text of a button or label, the title of
/// a group box or a menu, the text of an action (a menu item), the title
/// of a window. std::logic_error for a component that shows no text.
void SetComponentText(QObject* component, const QString& text);

/// Writes the translation templates of `form` under the component name
/// `name` into a folder: `name`.ini (a section of
/// "Key = Text" lines ready for "Strings.ini") and `name`.txt (a line of
/// source text for each entry). Components are taken in creation order;
/// menu items, labels (link labels included), push buttons, check boxes,
/// radio buttons, group boxes, buttons with a picture (TBitBtn, which are
/// push buttons too and so give two entries) and tool buttons (speed
/// buttons) give an entry each; other components give none. Throws
/// support::EFCreateError-like std::runtime_error when a file cannot be
/// written. `folder` empty: the current directory.
void DumpFormStrings(QWidget* form, const std::string& name, const std::string& folder = {});

}  // namespace tallyra::i18n::ui

// Where the program's own files live.
//
// A copy that runs from a folder its user can write (the build folder, a
// portable copy on a stick) keeps everything beside the program: the
// settings, the log and "Strings.ini". An installed copy keeps the
// settings in the user's config folder and the log in the user's state
// folder, and reads "Strings.ini" from the user's config folder first and
// then the texts of the user's language from the installed data folder:
//   Linux (its folder belongs to the system and is not writable):
//     $XDG_CONFIG_HOME/tallyra/ (default ~/.config/tallyra/),
//     $XDG_STATE_HOME/tallyra/ (default ~/.local/state/tallyra/),
//     <prefix>/share/tallyra/ beside <prefix>/bin/;
//   Windows (it lives under Program Files, or its folder is not writable):
//     %APPDATA%/tallyra/, %LOCALAPPDATA%/tallyra/, the program's folder
//     (each falls back to its place in %USERPROFILE%, then to the
//     program's folder).
// "Fiscal.bin" is not among them: it stays in the current folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tallyra::support {

/// The name of the settings file both programs share.
inline constexpr const char* kSettingsFileName = "tallyra.ini";
/// The folder name under the user's config and state folders and under
/// <prefix>/share.
inline constexpr const char* kAppFolderName = "tallyra";

/// True for an installed copy: the program's folder cannot be written by
/// this user, or it is a bin/ folder with the installed data folder beside
/// it (so root running /usr/bin/tallyra-cli does not write into /usr/bin).
/// The files then go to the user's folders. Decided afresh on each call
/// unless OverrideInstalledCopy fixed it.
bool IsInstalledCopy();

/// The system's own answer for IsInstalledCopy about the program folder
/// `folder` (which exists), without the override.
bool IsInstalledFolder(const std::string& folder);

/// Makes IsInstalledCopy answer `installed` from now on (tests); nullopt
/// goes back to looking at the folder.
void OverrideInstalledCopy(std::optional<bool> installed);

/// The program's folder with a trailing separator, or "" when unknown.
std::string ProgramFolder();

/// The user's config folder for this program, with a trailing separator.
std::string UserConfigFolder();
/// The user's state folder for this program, with a trailing separator.
std::string UserStateFolder();
/// Where an installed copy's own texts are, with a trailing separator.
std::string InstalledDataFolder();

/// The settings file: beside the program, or in the user's config folder.
std::string SettingsFilePath();
/// The log file (the program's name with ".log"): beside the program, or
/// in the user's state folder.
std::string LogFilePath();
/// The places the texts are looked for, first match wins: the user's own
/// "Strings.ini" (config folder; for a copy in a writable folder the one
/// beside the program), then the file of the user's language
/// ("Strings.pl.ini" for a Polish locale, see UserLanguage.h) in the data
/// folder (beside a portable copy), then for an installed copy the English
/// "Strings.ini" of the data folder. None found: the built-in English texts.
/// A language chosen in the program (ChooseLanguage) replaces that order:
/// its file "Strings.<language>.ini" in the data folder (beside a portable
/// copy), then for an installed copy the English "Strings.ini" there.
std::vector<std::string> StringsFileCandidates();
/// The first of StringsFileCandidates that can be read, else the first.
std::string StringsFileInUse();

/// "Settings: <file>", "Log: <file>" and "Texts: <file>", one a line, for
/// the help text and the About box. `settingsFile` is the settings file
/// the program uses.
std::string FilesInUseText(const std::string& settingsFile);

/// Creates `folder` and its parents (mode 0700 for the ones it makes), for
/// a file about to be written there. False when it cannot.
bool MakeFolderFor(const std::string& filePath);

}  // namespace tallyra::support

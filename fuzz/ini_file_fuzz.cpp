// Fuzz target: the INI reader and writer on arbitrary file content, and the
// texts of "Strings.ini" as data. A translated port message keeps every
// "%" of the translation literally; only the placeholder that the program
// adds is filled.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "FuzzCheck.h"
#include "i18n/StringsFile.h"
#include "link/PortMessages.h"
#include "support/IniFile.h"

namespace {

using namespace tallyra;

constexpr const char* kFile = "fuzz.ini";

// Only these four count as blanks for the checks; CR and LF are not among them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Names count as the same entry after trimming and ASCII-only case folding, so "Key " and "kEY"
// match; this decides whether a write may have changed the other entry.
bool SameName(const std::string& a, const std::string& b) {
  const std::string x = Trim(a);
  const std::string y = Trim(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(x[i]) != lower(y[i])) return false;
  }
  return true;
}

// The key of each translated port message and what the program adds.
struct Entry {
  link::PortMessageId Id;
  const char* Key;
  const char* Before;
  const char* After;  // "%s" or "%d" stand for the argument
};
// An entry whose Before and After are both empty must show the translation unchanged.
constexpr Entry kEntries[] = {
    {link::WAIT_FIRST_BYTES, "WAIT_FIRST_BYTES", "", ""},
    {link::UNABLE_OPEN_PORT, "UNABLE_OPEN_PORT", "", " %s"},
    {link::READ_BYTES, "READ_BYTES", "", " %d"},
    {link::PORT_TAKEN, "PORT_TAKEN", "%s ", ""},
    {link::SETUP_PORT, "SETUP_PORT", "", " %s"},
    {link::PORT_NOT_OPEN, "PORT_NOT_OPEN", "%s ", ""},
    {link::READ_ERROR, "READ_ERROR", "", " %d!"},
    {link::BUFFER_IS_FULL, "BUFFER_IS_FULL", "", ""},
    {link::INVALID_CHECKSUM, "INVALID_CHECKSUM", "", ""},
    {link::THREAD_IS_RUNNING, "THREAD_IS_RUNNING", "", ""},
    {link::INVALID_CHECKSUM_SIZE, "INVALID_CHECKSUM_SIZE", "", ""},
    {link::USER_INTERRUPT, "USER_INTERRUPT", "", ""},
};

// The first "%" and the letter after it are replaced by the argument, e.g. " %d!" with 42 gives "
// 42!"; the argument itself is not scanned again, so a "%" inside it stays.
std::string Fill(std::string added, const std::string& arg) {
  const std::size_t at = added.find('%');
  if (at != std::string::npos) added.replace(at, 2, arg);
  return added;
}

// Each translation is installed first; then every key found in the main section must show as the
// filled Before, the translation itself and the filled After, so a "%" inside the translation is
// never filled. The reset at the end makes the next input start from the built-in texts.
void CheckPortMessages(const std::string& path, const std::string& arg, std::int64_t number) {
  const i18n::TStringsFile strings(path);
  for (const i18n::TPortMessageText& text : i18n::PortMessageTexts(strings)) {
    link::SetPortMessage(static_cast<link::PortMessageId>(text.Index), text.Text);
  }
  for (const Entry& e : kEntries) {
    const std::string value = strings.Text(i18n::kMainSection, e.Key, "\x01");
    if (value == "\x01") continue;  // the built-in text
    const std::string before = e.Before;
    const std::string after = e.After;
    if (before.empty() && after.empty()) {
      // No placeholder added: the text is shown as it is.
      FUZZ_CHECK(link::PortMessage(e.Id) == value);
      continue;
    }
    // A "%d" selects the number overload of PortMessage and the decimal text of the number;
    // otherwise the string argument is used.
    const bool isNumber = (before + after).find("%d") != std::string::npos;
    const std::string argText = isNumber ? std::to_string(number) : arg;
    const std::string expected = Fill(before, argText) + value + Fill(after, argText);
    const std::string shown = isNumber ? link::PortMessage(e.Id, number) : link::PortMessage(e.Id, arg);
    FUZZ_CHECK(shown == expected);
  }
  link::ResetPortMessages();
}

}  // namespace

// Runs once before all inputs, so every write of the INI file goes to memory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tallyra::fuzz::WorkInMemoryFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::string section = data.ConsumeRandomLengthString(24);
  const std::string key = data.ConsumeRandomLengthString(24);
  const std::string value = data.ConsumeRandomLengthString(64);
  const std::string otherSection = data.ConsumeRandomLengthString(24);
  const std::string otherKey = data.ConsumeRandomLengthString(24);
  const std::string arg = data.ConsumeRandomLengthString(24);
  const auto number = data.ConsumeIntegral<std::int64_t>();
  const std::string content = data.ConsumeRemainingBytesAsString();
  {
    // The inner scope closes the stream, so the content is on disk before TIniFile opens the file.
    std::ofstream out(kFile, std::ios::binary | std::ios::trunc);
    out << content;
  }
  support::TIniFile ini(kFile);

  // The "\x01" default tells a missing entry from a found one; a found value must already be
  // trimmed and no longer than IniMaxValueLength.
  const std::string read = ini.ReadString(section, key, "\x01");
  FUZZ_CHECK(read.size() <= support::IniMaxValueLength);
  if (read != "\x01") FUZZ_CHECK(read == Trim(read));
  std::int32_t parsed = 0;
  // ReadInteger must give what ParseIniInteger gives on the same text, and the default -7 when
  // that text does not parse.
  const std::int32_t number32 = ini.ReadInteger(section, key, -7);
  if (support::ParseIniInteger(read, parsed)) {
    FUZZ_CHECK(number32 == parsed);
    // Hexadecimal texts are left out here because to_string writes decimal; for any other text,
    // the decimal form of the value must parse back to the same number.
    if (read.rfind("0x", 0) != 0 && read.rfind("0X", 0) != 0) {
      std::int32_t again = 0;
      FUZZ_CHECK(support::ParseIniInteger(std::to_string(parsed), again) && again == parsed);
    }
  } else {
    FUZZ_CHECK(number32 == -7);
  }

  CheckPortMessages(kFile, arg, number);

  // A write changes its own entry and nothing else that can be read.
  const std::string otherBefore = ini.ReadString(otherSection, otherKey, "\x01");
  // After a successful write, the entry reads back as the trimmed value cut to the maximum length,
  // and the other entry is unchanged unless SameName makes it the same entry. A refused write must
  // leave the file's bytes exactly as they were.
  if (ini.WriteString(section, key, value)) {
    FUZZ_CHECK(ini.ReadString(section, key, "\x01") == Trim(value).substr(0, support::IniMaxValueLength));
    if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
      FUZZ_CHECK(ini.ReadString(otherSection, otherKey, "\x01") == otherBefore);
    }
  } else {
    std::ifstream in(kFile, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    FUZZ_CHECK(after == content);  // a refused write leaves the file as it was
  }
  // The file is removed, so the next input starts with no file left over.
  std::remove(kFile);
  return 0;
}

#include "cli/StandardStreams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace tallyra::cli {

namespace {

// One converted stream. Kept in static storage without a destructor: the C
// library flushes the streams after the program's own objects are gone.
struct Stream {
  int Fd;
  iconv_t Converter;  // (iconv_t)-1: UTF-8 passes as it is
  char Pending[4];    // the start of a character a write cut off
  std::size_t PendingSize;
  int FirstError;
};

Stream outStream{STDOUT_FILENO, reinterpret_cast<iconv_t>(-1), {}, 0, 0};
Stream errStream{STDERR_FILENO, reinterpret_cast<iconv_t>(-1), {}, 0, 0};
std::string charsetName;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The length of the UTF-8 character that `lead` begins; 1 for a byte that
// begins none.
std::size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Converts `size` bytes after what an earlier write left pending and
// writes them; an incomplete character at the end waits for the next.
bool Convert(Stream& s, const char* data, std::size_t size) {
  std::string in(s.Pending, s.PendingSize);
  in.append(data, size);
  s.PendingSize = 0;
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = ::iconv(s.Converter, &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    if (!WriteAll(s.Fd, buffer, sizeof buffer - outLeft)) return false;
    if (error == E2BIG || error == 0) continue;
    if (error == EINVAL && inLeft < sizeof s.Pending) {
      std::memcpy(s.Pending, inPtr, inLeft);
      s.PendingSize = inLeft;
      break;
    }
    // A character the set cannot show, or bytes that are no UTF-8.
    const std::size_t skip = std::min(CharacterLength(static_cast<unsigned char>(*inPtr)), inLeft);
    inPtr += skip;
    inLeft -= skip;
    if (!WriteAll(s.Fd, "?", 1)) return false;
  }
  return true;
}

ssize_t WriteStream(void* cookie, const char* data, std::size_t size) {
  Stream& s = *static_cast<Stream*>(cookie);
  const bool written = s.Converter == reinterpret_cast<iconv_t>(-1) ? WriteAll(s.Fd, data, size)
                                                                     : Convert(s, data, size);
  if (!written) {
    if (s.FirstError == 0) s.FirstError = errno;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

bool IsUtf8(const std::string& charset) {
  std::string name;
  for (const char c : charset) {
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name == "UTF8";
}

std::FILE* OpenStream(Stream& s, const char* mode) {
  return ::fopencookie(&s, mode, cookie_io_functions_t{nullptr, WriteStream, nullptr, nullptr});
}

}  // namespace

const char* CharsetOfLocale(const char* locale) {
  if (locale_t loc = ::newlocale(LC_CTYPE_MASK, locale, static_cast<locale_t>(nullptr))) {
    charsetName = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    return charsetName.c_str();
  }
  // A locale the system does not have: the character set its name gives.
  // "" stands for the user's locale, as for setlocale.
  if (locale != nullptr && *locale == '\0') {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        locale = value;
        break;
      }
    }
  }
  const char* dot = locale != nullptr ? std::strchr(locale, '.') : nullptr;
  if (dot != nullptr && dot[1] != '\0' && dot[1] != '@') {
    charsetName.assign(dot + 1, std::strcspn(dot + 1, "@"));
    return charsetName.c_str();
  }
  return "ANSI_X3.4-1968";
}

void SetUpStandardStreams() {
  // A closed pipe is a failed write like any other, not the end.
  std::signal(SIGPIPE, SIG_IGN);
  // The locale of LC_ALL, LC_CTYPE and LANG; the process keeps its own.
  const std::string charset = CharsetOfLocale("");
  if (!IsUtf8(charset)) {
    for (Stream* s : {&outStream, &errStream}) {
      s->Converter = ::iconv_open(charset.c_str(), "UTF-8");
    }
  }
  if (std::FILE* out = OpenStream(outStream, "w")) {
    // Lines reach a terminal at once; anywhere else in blocks.
    std::setvbuf(out, nullptr, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = out;
  }
  if (std::FILE* err = OpenStream(errStream, "w")) {
    std::setvbuf(err, nullptr, _IONBF, 0);
    stderr = err;
  }
}

int StandardOutputError() {
  if (std::fflush(stdout) != 0 && outStream.FirstError == 0) outStream.FirstError = errno != 0 ? errno : EIO;
  if (std::ferror(stdout) && outStream.FirstError == 0) outStream.FirstError = EIO;
  return outStream.FirstError;
}

}  // namespace tallyra::cli

/*
 * Builds tallyra-cli's help texts from one table of commands, each with its argument synopsis,
 * description and exit statuses. MakeCommandHelps fills the table, putting the list of line speeds
 * into the read text, and CommandHelps keeps it in a function-local static so it is built once.
 * HelpText walks the table for the full help. CommandHelpText finds one command by name and adds
 * its exit statuses. Both lay out text through Indented, which puts a prefix before each line, and
 * UsageLines, which places the arguments' later lines under the first.
 */
#include "cli/CommandHelp.h"

#include "link/EcrWire.h"

namespace tallyra::cli {

namespace {

// Each line of `text` after `first` (its first line) or `rest`.
std::string Indented(const std::string& text, const std::string& first, const std::string& rest) {
  // Cuts text at each newline and puts a prefix before every piece, ending each output line with a
  // newline: "a", newline, "b" with first "> " and rest "  " gives "> a" and "  b" as two lines.
  // Empty text gives an empty string.
  std::string out;
  std::size_t start = 0;
  bool isFirst = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line need not end with a newline; it then runs to the end of text.
    if (end == std::string::npos) end = text.size();
    out += (isFirst ? first : rest) + text.substr(start, end - start) + "\n";
    isFirst = false;
    // Steps past the newline; after a final newline, start equals the size, so no empty trailing
    // line is added, while an empty line inside the text still gets its prefix.
    start = end + 1;
  }
  return out;
}

// "HEAD ARGUMENTS", the arguments' further lines under their first.
std::string UsageLines(const std::string& head, const std::string& arguments) {
  // A command without arguments, as ports, gets its head alone on one line, with no trailing
  // blank.
  if (arguments.empty()) return head + "\n";
  // Later lines get one blank more than the head's length, so they start under the first argument:
  // for the head "  read" (six characters) they are indented by seven.
  return Indented(arguments, head + " ", std::string(head.size() + 1, ' '));
}

std::vector<TCommandHelp> MakeCommandHelps() {
  // The speed list is put into the read text, so it is taken once here, before the table is built.
  const std::string speeds = link::PreambleSpeedList();
  return {
      {"read",
       "(--z FIRST LAST | --dates DD.MM.YYYY DD.MM.YYYY | --month MM.YYYY)\n"
       "[--short] [--port NAME] [--speed BAUD] [--checksum 2|4]\n"
       "[--out DIR] [--force] [--quiet] [--no-raw]",
       "Asks ECR 1 for the report of Z reports FIRST to LAST, of the dates\n"
       "from..to, or of one month (full, or short with --short), reads it,\n"
       "prints its lines and saves DIR/<report name>.txt (default DIR: the\n"
       "current directory). An existing file is replaced only with --force.\n"
       "The raw bytes of the read (data and sum as the ECR sent them) go\n"
       "beside it as DIR/<report name>.bin (not with --no-raw) and to Fiscal.bin\n"
       "in the current directory; both files are recorded in DIR/SHA256SUMS\n"
       "(check them with sha256sum -c or tallyra-cli verify).\n"
       "Both folders are checked before the ECR is asked. Control characters\n"
       "in the printed lines show as ^X (the saved file keeps every byte).\n"
       "--quiet prints nothing but failures (no progress, no lines).\n"
       "BAUD is one of " + speeds + ".\n"
       "--port, --speed and --checksum default to the settings file\n"
       "tallyra.ini (see \"Files of this copy\" below; section [Settings]: COM, Speed,\n"
       "CheckSum; without it COM1, 38400, 4). A port is a device path\n"
       "(/dev/ttyUSB0), a device name (ttyUSB0) or COMn (/dev/ttyS<n-1>),\n"
       "or a serial port behind a serial device server: tcp://HOST:PORT (raw\n"
       "TCP, speed set on the server) or rfc2217://HOST:PORT (this program\n"
       "sets the speed); IPv6 addresses in brackets (tcp://[::1]:2000).\n"
       "Ctrl-C cancels; nothing is saved then.",
       "0 report saved; 1 failure (the reason on standard error); 2 wrong\n"
       "arguments, report parameters or output folders; 130 interrupted."},
      {"decode", "FILE [--checksum 2|4] [--out DIR] [--force] [--quiet] [--no-raw]",
       "Makes the report from the raw bytes of a read (Fiscal.bin, or the\n"
       "<report name>.bin saved beside a report): checks\n"
       "the sum, prints the lines and saves DIR/<report name>.txt, its raw\n"
       "copy and their SHA256SUMS entries as read would. --checksum defaults\n"
       "to the settings file, as for read.",
       "0 report saved; 1 failure (the bytes are short or their sum is\n"
       "wrong, the file cannot be read or saved); 2 wrong arguments or\n"
       "output folder; 130 interrupted."},
      {"simulate",
       "--link PATH [--report FILE] [--checksum 2|4] [--speed BAUD]\n"
       "[--answer TEXT] [--pace] [--answer-delay MS]",
       "Serves a simulated ECR 1 on a new pseudo-terminal, symlinked at PATH,\n"
       "until Ctrl-C. --report: the report's data bytes from FILE (default: a\n"
       "built-in sample); --checksum: the sum's size (default 4); --speed:\n"
       "the ECR's speed (default 38400): like a real ECR it hears only a PC\n"
       "set to that speed; --answer:\n"
       "the answer to the report command instead of \"D\"; --pace: the line\n"
       "runs at BAUD (default 38400), ten bits a byte, both ways: what the\n"
       "ECR sends (answers and the report) and what it receives;\n"
       "--answer-delay: the ECR answers takes, blocks and NAKs MS\n"
       "milliseconds after they have reached it (default 0).",
       "0 ended by Ctrl-C; 1 the pseudo-terminal, its link or the report\n"
       "file could not be made or read; 2 wrong arguments."},
      {"demo", "[--out DIR] [--no-raw]",
       "Reads Z reports 1 to 10 from a simulated ECR inside this program,\n"
       "prints the lines and where the report was saved, with its raw copy\n"
       "and SHA256SUMS as read saves them (default DIR: the\n"
       "program's folder, or the current one for an installed copy; an\n"
       "earlier demo report there is replaced).",
       "0 report saved; 1 failure; 2 wrong arguments or output folder;\n"
       "130 interrupted."},
      {"ports", "",
       "Lists the serial ports of this machine.",
       "0 listed (also when there is none); 2 wrong arguments."},
      {"detect", "[--port NAME]... [--ecr N] [--save]",
       "Finds the ECR: tries each port (default: every serial port of this\n"
       "machine) at each speed, 38400, 19200 and 9600 first, with the free and\n"
       "take messages only, and prints \"PORT SPEED\" for each ECR N (default 1)\n"
       "that answers. Ports held by another program are skipped. --save\n"
       "writes the first one found as COM and Speed into the settings file.",
       "0 an ECR was found; 1 none (or the settings could not be saved);\n"
       "2 wrong arguments; 130 interrupted."},
      {"burn", "FILE... [--device DEV]",
       "Burns the FILEs (reports) to CD and waits until the burn has ended.\n"
       "Each report NAME.txt takes its raw copy NAME.bin along; the disc also\n"
       "gets a SHA256SUMS of every file on it and a README.txt that says how\n"
       "to check them, and a volume name made from the first report's name.\n"
       "--device names the recorder (/dev/sr0) or an image file\n"
       "(stdio:/tmp/report.iso); default: the first recorder found.",
       "0 burnt; 1 failure (xorriso's reason on standard error); 2 wrong\n"
       "arguments."},
      {"verify", "PATH...",
       "Checks reports kept as evidence: in a folder (or a mounted disc),\n"
       "every entry of its SHA256SUMS and every report and raw copy in it;\n"
       "in a disc image (read with xorriso, without mounting) the same; or\n"
       "single files against the SHA256SUMS beside them. Each NAME.bin must\n"
       "end in a good ECR sum (2 or 4 bytes; says which holds), and each\n"
       "NAME.txt must be, byte for byte, the report made again from its\n"
       "NAME.bin. Prints one line per file: OK, or what does not hold.",
       "0 every file holds; 1 something does not (or cannot be read);\n"
       "2 wrong arguments."},
  };
}

}  // namespace

const std::vector<TCommandHelp>& CommandHelps() {
  // A function-local static: the table is built on the first call only, and the returned reference
  // stays valid for the rest of the program.
  static const std::vector<TCommandHelp> helps = MakeCommandHelps();
  return helps;
}

std::string HelpText() {
  std::string text =
      "Usage: tallyra-cli COMMAND [OPTIONS]\n"
      "       tallyra-cli COMMAND --help\n"
      "\n"
      "Reads a fiscal-memory report from an electronic cash register (ECR) over a\n"
      "serial line, prints its lines and saves them as a text file.\n"
      "\n"
      "Commands:\n";
  // Commands appear in table order; the name goes after two blanks and the text after six, so each
  // description sits under its usage.
  for (const TCommandHelp& help : CommandHelps()) {
    text += UsageLines("  " + help.Name, help.Arguments);
    text += Indented(help.Text, "      ", "      ");
  }
  // Global options and exit statuses follow the commands once, after the loop.
  text +=
      "  --help, --version\n"
      "\n"
      "Exit status: 0 done (report saved); 1 failure (the reason on standard\n"
      "error); 2 wrong arguments, report parameters or output folders; 130\n"
      "interrupted.\n"
      "Texts come from Strings.ini (see \"Files of this copy\" below).\n";
  return text;
}

std::optional<std::string> CommandHelpText(std::string_view command) {
  // Exact match on Name; --version and -V are not in the table, so they give nullopt, which
  // ParseCommandLine turns into the full help.
  for (const TCommandHelp& help : CommandHelps()) {
    if (help.Name != command) continue;
    // Here the head is "Usage: tallyra-cli read", 23 characters, so the later lines of read's
    // arguments are indented by 24 blanks.
    std::string text = UsageLines("Usage: tallyra-cli " + help.Name, help.Arguments);
    text += "\n" + Indented(help.Text, "  ", "  ");
    // Unlike the full help, one command's help ends with its exit statuses, after a blank line and
    // a heading.
    text += "\nExit status:\n" + Indented(help.ExitStatus, "  ", "  ");
    return text;
  }
  return std::nullopt;
}

}  // namespace tallyra::cli

// idehost: plays the IDE for the expert, and is the way to format files here.
//
//   idehost [--ide-version N] [--menu] [--key TEXT | --click CAPTION] [FILE...]
//
// Each FILE is opened as the current editor buffer, Edit > Ravarade is run on
// it (or the given shortcut is pressed, or the given item clicked), the
// buffer is saved when it changed, and closed. Message boxes go to standard
// error as "<title>: <text>", after a line with the path of the file they
// concern. Exit status: 0 no box, 1 a box was shown, 2 usage error. SIGINT,
// SIGTERM, SIGHUP or SIGQUIT stop the run (ide/host/stop.h): a save in
// progress is finished, a file still being formatted is left as it was, and
// idehost then ends by that signal (a shell reads 128 + its number). A signal
// the caller ignores (nohup) stays ignored.

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ide/host/followed_links.h"
#include "ide/host/host.h"
#include "platform/quoted_name.h"
#include "ide/host/save_file.h"
#include "ide/host/stop.h"
#include "ide/shortcut.h"
#include "platform/message_box.h"
#include "platform/modules.h"
#include "platform/own_stack.h"
#include "platform/registry.h"
#include "platform/version_info.h"

namespace {

const char* const kUsage =
    "usage: idehost [--ide-version N] [--menu] [--key TEXT | --click CAPTION] [FILE...]\n"
    "\n"
    "Plays IDE version N (2, 3 or 4; default 2) with the expert loaded and, for\n"
    "each FILE, opens it as the current editor buffer, runs Edit > Ravarade on it\n"
    "and saves the buffer when it changed: files are formatted in place.\n"
    "\n"
    "  --menu           print the Edit menu (caption, name, shortcut; tab-separated)\n"
    "  --key TEXT       press a shortcut instead, e.g. --key Ctrl+Alt+B\n"
    "  --click CAPTION  click the Edit-menu item with this caption instead\n"
    "  --ide-version N  play IDE version 2, 3 or 4\n"
    "\n"
    "The settings come from the settings store quillomate/registry.db in\n"
    "$XDG_CONFIG_HOME, else in $HOME/.config (made by the first run, only read\n"
    "after): the profile that Preferences\\LastUser names (Default when that is\n"
    "empty or missing; the built-in defaults when no such profile exists).\n"
    "Message boxes are printed to standard error as \"<title>: <text>\", after a\n"
    "line with the path of the file they concern; a run over several files ends\n"
    "with a line that counts the files formatted, unchanged and refused. After\n"
    "--, every argument is a file.\n"
    "Exit status: 0 when no box was shown, 1 when one was or the settings store\n"
    "cannot be read, 2 for a usage error (also a caption or shortcut that no menu\n"
    "item has). SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the run: a save in\n"
    "progress is finished, the file being formatted and those after it are left\n"
    "as they were, and idehost ends by that signal (status 128 + its number). A\n"
    "signal ignored by the caller, as under nohup, stays ignored.\n";

int usageError(const std::string& why) {
  std::cerr << "idehost: " << why << "\n" << kUsage;
  return 2;
}

struct Options {
  int ideVersion = 2;
  bool menu = false;
  std::optional<std::string> key;
  std::optional<std::string> click;
  std::vector<std::string> files;
};

// Empty when the arguments are fine, else what is wrong.
std::string parse(int argc, char** argv, Options& o) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      o.files.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--menu") {
      o.menu = true;
    } else if (a == "--key" || a == "--click") {
      std::string v;
      if (!value(v)) return a + " needs a value";
      (a == "--key" ? o.key : o.click) = v;
    } else if (a == "--ide-version") {
      std::string v;
      if (!value(v)) return a + " needs a value";
      if (v != "2" && v != "3" && v != "4") return "the IDE version must be 2, 3 or 4, not \"" + v + "\"";
      o.ideVersion = v[0] - '0';
    } else {
      return "unknown option " + a;
    }
  }
  if (o.key && o.click) return "give either --key or --click, not both";
  if (o.key && ide::TextToShortCut(*o.key) == 0) return "\"" + *o.key + "\" names no shortcut";
  if (!o.menu && !o.key && !o.click && o.files.empty()) return "nothing to do";
  return {};
}

// The run's own stack, as large as a process's stack by default.
constexpr std::size_t kRunStackBytes = 8 << 20;

// Output while the run goes on: a stop cuts a wait for the reader short.
void say(int fd, const std::string& text) { idehost::stop::writeAll(fd, text); }

// Breaks inside a box's text are carriage returns; on a terminal they would
// overwrite the line, so they are printed as line feeds.
std::string printable(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The run: the files of `o`, one after the other; the exit status.
int run(const Options& o) {
  idehost::stop::catchSignals();

  int boxes = 0;
  // The file whose turn it is; its path is printed once, before its first box.
  std::string turn;
  bool turnAnnounced = true;
  platform::setMessageBoxSink([&](const platform::MessageBoxCall& call) {
    ++boxes;
    std::string line;
    if (!turnAnnounced) {
      line = platform::quotedName(turn) + ":\n";
      turnAnnounced = true;
    }
    line += call.title + ": " + printable(call.text) + "\n";
    say(2, line);
    return static_cast<int>(platform::IDOK);
  });

  // The installation is laid out as bin/ (this program, the engine) with the
  // expert builds in bin/d2, bin/d3, bin/d4; RootDir is the folder above bin.
  std::filesystem::path self = platform::version_info::programPath();
  std::filesystem::path bin = self.parent_path();
  std::string version = std::to_string(o.ideVersion) + ".0";
  platform::version_info::declare(
      self.string(), {{"\\VarFileInfo\\Translation", platform::version_info::translation(0x0409, 0x04E4)},
                      {"\\StringFileInfo\\040904E4\\ProductVersion", version},
                      {"\\StringFileInfo\\040904E4\\FileVersion", version}});

  bool missingItem = false;
  bool noSettings = false;
  int formatted = 0, unchanged = 0, refused = 0;
  std::size_t visited = 0;
  // The folders of the saved files are flushed once, before the run reports.
  idehost::FolderFlushBatch flushes;
  // The expert loads and frees the engine for every file; a reference of our
  // own for the whole run makes that a count instead of a load.
  platform::modules::Handle engineHeld = platform::modules::load((bin / "ravarade.so").string());
  {
    idehost::Host host({o.ideVersion, {}, bin.parent_path().string()});
    // Without its settings the expert would only say that it is missing:
    // the database is named with the reason instead, and nothing is formatted.
    if (!platform::registry::ensureOpen()) {
      std::string why = platform::registry::openError();
      std::string db = platform::registry::databasePath();
      if (why.rfind(db + ":", 0) == 0) why = platform::quotedName(db) + why.substr(db.size());
      say(2, "idehost: cannot open the settings database" + std::string(db.empty() ? ": " : " ") + why + "\n");
      noSettings = true;
    } else {
      std::string expert = (bin / ("d" + std::to_string(o.ideVersion)) / "quillomate.so").string();
      host.loadExpert(expert);
      host.processMessages();
    }

    if (o.menu) {
      std::string menu;
      for (const auto& line : host.editMenu())
        menu += line.caption + '\t' + line.name + '\t' + ide::ShortCutToText(line.shortCut) + '\n';
      say(1, menu);
    }

    auto act = [&] {
      if (o.key) {
        if (!host.pressShortCut(ide::TextToShortCut(*o.key))) {
          say(2, "idehost: no menu item has the shortcut " + *o.key + "\n");
          return false;
        }
      } else {
        std::string caption = o.click ? *o.click : "Ravarade";
        if (!host.clickEditItem(caption)) {
          say(2, "idehost: the Edit menu has no item \"" + caption + "\"\n");
          return false;
        }
      }
      host.processMessages();
      return true;
    };

    if (noSettings) {
      refused = static_cast<int>(o.files.size());
      visited = o.files.size();
    } else if (o.files.empty() && (o.key || o.click)) {
      missingItem = !act();
    }
    for (const auto& file : noSettings ? std::vector<std::string>() : o.files) {
      if (idehost::stop::received()) break;
      ++visited;
      turn = file;
      turnAnnounced = false;
      int boxesBefore = boxes;
      bool saved = false;
      // Every step works on the file the system opens for the path given.
      // A link another user planted where other users may write leads
      // nowhere, wherever it stands in the path as given: not even what a
      // save left beside the file it names is looked at. What a killed save
      // left: its new file holds nothing the user needs; a backup of the old
      // text is for the user to compare and remove before the file is
      // formatted again.
      const platform::WalkedPath walked = idehost::walkToFile(file);
      const std::string& path = walked.shown();
      std::string notFormatted = walked.refusal();
      if (notFormatted.empty()) {
        idehost::removeLeftoverTemp(path);
        notFormatted = idehost::leftoverBackup(path);
      }
      if (!notFormatted.empty()) {
        platform::messageBox(nullptr, "not formatted: " + notFormatted, "idehost", platform::MB_OK);
      } else if (host.openFile(path)) {
        // Formatting a form formats its unit: without one there is nothing to do.
        const std::string& current = host.currentFile();
        if (!o.key && !o.click && current.size() > 4 && ::strcasecmp(current.c_str() + current.size() - 4, ".dfm") == 0) {
          std::string unit = current.substr(0, current.size() - 3) + "pas";
          if (!host.buffer(unit))
            platform::messageBox(nullptr, "no unit " + platform::quotedName(unit) + " beside this form file", "idehost",
                                 platform::MB_OK);
        }
        if (!act()) {
          missingItem = true;
          break;
        }
        // Stopped while formatting: the file is left as it was.
        if (idehost::stop::received()) {
          host.closeAll();
          --visited;
          break;
        }
        saved = host.changedCount() > 0 && host.saveChanged();
      }
      // Saved or refused, the buffers go: memory stays that of one file.
      host.closeAll();
      if (boxes > boxesBefore)
        ++refused;
      else if (saved)
        ++formatted;
      else
        ++unchanged;
    }
    turn.clear();
    turnAnnounced = true;
    host.unloadExpert();
  }
  if (engineHeld) platform::modules::release(engineHeld);
  bool unflushed = false;
  if (std::string failed = flushes.flush(); !failed.empty()) {
    say(2, "idehost: saved files may come back as they were after a power loss: cannot flush " + failed + "\n");
    unflushed = true;
  }
  const int stop = idehost::stop::received();
  if (stop && visited < o.files.size()) {
    std::size_t left = o.files.size() - visited;
    std::string rest = left == 1 ? " is left as it was"
                                 : " and the " + std::to_string(left - 1) + (left > 2 ? " files" : " file") +
                                       " after it are left as they were";
    say(2, std::string("idehost: stopped by SIG") + sigabbrev_np(stop) + ": " + platform::quotedName(o.files[visited]) +
               rest + "\n");
  }
  // Whatever stopped the run, every file given is counted: one not formatted
  // because of it counts as refused.
  refused = static_cast<int>(o.files.size()) - formatted - unchanged;
  if (o.files.size() > 1 || stop)
    say(2, "idehost: " + std::to_string(formatted) + " formatted, " + std::to_string(unchanged) + " unchanged, " +
               std::to_string(refused) + " refused\n");
  // A stop that comes after the last line ends idehost all the same.
  idehost::stop::hold();
  if (int signal = idehost::stop::received()) idehost::stop::endBy(signal);
  return boxes > 0 || noSettings || unflushed ? 1 : missingItem ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    }
  }
  Options o;
  if (std::string why = parse(argc, argv, o); !why.empty()) return usageError(why);
  // Texts of whole files come and go: with a fixed threshold every large
  // block is mapped on its own and given back when freed, so the peak of a
  // run is that of its largest file.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Under a small stack limit (`ulimit -s`) the run keeps a stack of its
  // own: what it calls (the settings database, the libraries it loads) needs
  // more than a few kilobytes. Otherwise the process's stack serves, so a
  // limit on the address space (`ulimit -v`) is left whole for the engine.
  // Where no address space is left for it, the run takes the process's stack.
  int status = 0;
  rlimit stack{};
  const bool smallStack = ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
                          stack.rlim_cur < kRunStackBytes;
  if (!smallStack || !platform::runOnStack(kRunStackBytes, [&] { status = run(o); }).empty()) status = run(o);
  return status;
}

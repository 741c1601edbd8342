// idehost: plays the IDE for the expert, and is the way to format files here.
//
//   idehost [--ide-version N] [--menu] [--key TEXT | --click CAPTION] [FILE...]
//
// Each FILE is opened as the current editor buffer, Edit > Ravarade is run on
// it (or the given shortcut is pressed, or the given item clicked), the
// buffer is saved when it changed, and closed. Message boxes go to standard
// error as "<title>: <text>", after a line with the path of the file they
// concern. Exit status: 0 no box, 1 a box was shown, 2 usage error.

#include <malloc.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ide/host/host.h"
#include "ide/shortcut.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/version_info.h"

namespace {

const char* const kUsage =
    "usage: idehost [--ide-version N] [--menu] [--key TEXT | --click CAPTION] [FILE...]\n"
    "\n"
    "Plays IDE version N (2, 3 or 4; default 2) with the expert loaded and, for\n"
    "each FILE, opens it as the current editor buffer, runs Edit > Ravarade on it\n"
    "and saves the buffer when it changed.\n"
    "\n"
    "  --menu           print the Edit menu (caption, name, shortcut; tab-separated)\n"
    "  --key TEXT       press a shortcut instead, e.g. --key Ctrl+Alt+B\n"
    "  --click CAPTION  click the Edit-menu item with this caption instead\n"
    "  --ide-version N  play IDE version 2, 3 or 4\n"
    "\n"
    "Message boxes are printed to standard error as \"<title>: <text>\", after a\n"
    "line with the path of the file they concern; a run over several files ends\n"
    "with a line that counts the files formatted, unchanged and refused.\n"
    "Exit status: 0 when no box was shown, 1 when one was, 2 for a usage error\n"
    "(also a caption or shortcut that no menu item has).\n";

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

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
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

  int boxes = 0;
  // The file whose turn it is; its path is printed once, before its first box.
  std::string turn;
  bool turnAnnounced = true;
  platform::setMessageBoxSink([&](const platform::MessageBoxCall& call) {
    ++boxes;
    std::string line;
    if (!turnAnnounced) {
      line = turn + ":\n";
      turnAnnounced = true;
    }
    line += call.title + ": " + printable(call.text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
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
  int formatted = 0, unchanged = 0, refused = 0;
  {
    idehost::Host host({o.ideVersion, {}, bin.parent_path().string()});
    std::string expert = (bin / ("d" + std::to_string(o.ideVersion)) / "quillomate.so").string();
    host.loadExpert(expert);
    host.processMessages();
    // The expert's own box says what it cannot do without its settings; this
    // says which database failed and why.
    if (std::string why = platform::registry::openError(); !why.empty())
      std::cerr << "idehost: cannot open the settings database " << why << "\n";

    if (o.menu) {
      for (const auto& line : host.editMenu())
        std::cout << line.caption << '\t' << line.name << '\t' << ide::ShortCutToText(line.shortCut) << '\n';
      std::cout.flush();
    }

    auto act = [&] {
      if (o.key) {
        if (!host.pressShortCut(ide::TextToShortCut(*o.key))) {
          std::cerr << "idehost: no menu item has the shortcut " << *o.key << "\n";
          return false;
        }
      } else {
        std::string caption = o.click ? *o.click : "Ravarade";
        if (!host.clickEditItem(caption)) {
          std::cerr << "idehost: the Edit menu has no item \"" << caption << "\"\n";
          return false;
        }
      }
      host.processMessages();
      return true;
    };

    if (o.files.empty() && (o.key || o.click)) missingItem = !act();
    for (const auto& file : o.files) {
      turn = file;
      turnAnnounced = false;
      int boxesBefore = boxes;
      bool saved = false;
      if (host.openFile(file)) {
        // Formatting a form formats its unit: without one there is nothing to do.
        const std::string& current = host.currentFile();
        if (!o.key && !o.click && current.size() > 4 && ::strcasecmp(current.c_str() + current.size() - 4, ".dfm") == 0) {
          std::string unit = current.substr(0, current.size() - 3) + "pas";
          if (!host.buffer(unit))
            platform::messageBox(nullptr, "no unit " + unit + " beside this form file", "idehost", platform::MB_OK);
        }
        if (!act()) {
          missingItem = true;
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
  if (o.files.size() > 1)
    std::cerr << "idehost: " << formatted << " formatted, " << unchanged << " unchanged, " << refused << " refused\n";
  return boxes > 0 ? 1 : missingItem ? 2 : 0;
}

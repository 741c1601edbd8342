/*
 * Checks the editor buffers and their writers on their own, then a whole host with its menus,
 * files, registry view and message boxes. The buffer tests go through a small helper that makes a
 * writer, runs some steps and releases it, because the text reaches the buffer at the release. The
 * host tests build real files below a sandbox folder, act through the interfaces an expert would
 * use, and compare buffers, disk contents and the recorded box texts. Objects obtained from a host
 * are held in counted references, so scopes decide when they are released.
 */
#include "ide/host/host.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <new>

#include "ide/host/followed_links.h"
#include "ide/ref.h"
#include "ide/shortcut.h"
#include "platform/registry.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// The members outlive the host that a test body creates, so boxes shown while that host shuts down
// still find the recorder.
class HostTest : public ::testing::Test {
 protected:
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;

  // Returns the full path, ready for openFile. The name may contain folders; the tests that use
  // one create it first.
  std::string file(const std::string& name, const std::string& bytes) {
    std::string path = sandbox.root() + "/" + name;
    writeFile(path, bytes);
    return path;
  }
};

// Runs the steps on one fresh writer and returns the text that results. The buffer belongs to the
// caller, often on its stack, so the shared pointer gets a deleter that does nothing; with the
// default one it would be deleted here.
std::string write(idehost::Buffer& b, bool undoable, const std::function<void(ide::Writer&)>& steps) {
  idehost::HostEditor editor(std::shared_ptr<idehost::Buffer>(&b, [](auto*) {}), true);
  ide::Ref<ide::Writer> w(undoable ? editor.CreateUndoableWriter() : editor.CreateWriter());
  steps(*w.get());
  // The release is what puts the new text in place. Reading the text before it would still give
  // the old one.
  w.reset();
  return b.text();
}

TEST_F(HostTest, WriterKeepsCopiesDropsAndInsertsInOnePass) {
  idehost::Buffer b;
  b.replace("abcdef", false);
  // Positions count in the old text, not in the new one: CopyTo(2) keeps "ab", DeleteTo(4) drops
  // "cd", the insert adds "XY", and the release appends the untouched "ef".
  EXPECT_EQ(write(b, false, [](ide::Writer& w) {
              w.CopyTo(2);
              w.DeleteTo(4);
              w.Insert("XY", 2);
            }),
            "abXYef");  // the rest after the last position stays
  b.replace("abcdef", false);
  // A position past the end stops at the end, so DeleteTo(100) drops all six characters and
  // nothing is left to append after "new".
  EXPECT_EQ(write(b, false, [](ide::Writer& w) {
              w.DeleteTo(100);
              w.Insert("new", 3);
              w.CopyTo(0);  // backwards: nothing
            }),
            "new");
  // A writer that only copied changes nothing, not even the undo steps.
  b.replace("abc", false);
  // A plain writer that changes the text clears the undo steps, so a step put here beforehand
  // shows whether this one counted as a change.
  b.undoSteps = {"older"};
  EXPECT_EQ(write(b, false, [](ide::Writer& w) {
              w.CopyTo(1000);
              // The position stops at the text's length, 3, not at the 1000 asked for.
              EXPECT_EQ(w.Position(), 3);
            }),
            "abc");
  EXPECT_EQ(b.undoSteps.size(), 1u);
}

TEST_F(HostTest, InsertTakesZeroBytesWithTheText) {
  idehost::Buffer b;
  b.replace("old", false);
  // The array has no terminator, and its second byte is zero. The count of 3 alone says where the
  // text ends, and the expected string is built with a count for the same reason.
  const char text[] = {'a', '\0', 'b'};
  EXPECT_EQ(write(b, false, [&](ide::Writer& w) {
              w.DeleteTo(3);
              w.Insert(text, 3);
            }),
            std::string(text, 3));
}

// Two undoable writes turn "first" into "second" and then "third", so two undos walk back and a
// third finds nothing.
TEST_F(HostTest, AnUndoableWriteIsOneUndoStepAPlainOneClearsThem) {
  idehost::Buffer b;
  b.replace("first", false);
  write(b, true, [](ide::Writer& w) {
    w.DeleteTo(5);
    w.Insert("second", 6);
  });
  write(b, true, [](ide::Writer& w) {
    w.DeleteTo(6);
    w.Insert("third", 5);
  });
  EXPECT_TRUE(b.undo());
  EXPECT_EQ(b.text(), "second");
  EXPECT_TRUE(b.undo());
  EXPECT_EQ(b.text(), "first");
  EXPECT_FALSE(b.undo());
  // With no step before it, an insert lands at position 0, giving "xfirst". The plain write then
  // gives "yxfirst" and drops the undo step the "x" had left, so the undo fails and the text
  // stays.
  write(b, true, [](ide::Writer& w) { w.Insert("x", 1); });
  write(b, false, [](ide::Writer& w) { w.Insert("y", 1); });
  EXPECT_FALSE(b.undo());
  EXPECT_EQ(b.text(), "yxfirst");
}

// A writer puts its text in place whole or not at all: one released while an
// exception passes, after a step that threw or refused, or whose release
// cannot put the text in place, leaves the buffer and its undo steps as they
// were; only the last of these is noted on the buffer, as nobody else learns
// of it.
TEST_F(HostTest, AWriterCutShortChangesNothing) {
  // failingStep names the step at which the fault hook throws, or is null when the steps throw by
  // themselves. noted says whether the buffer must remember a change that was refused.
  struct Case {
    const char* name;
    std::function<void(ide::Writer&)> steps;
    const char* failingStep;
    bool noted;
  };
  // A type of its own keeps the exception thrown by the steps apart from the bad_alloc that the
  // hook throws.
  struct Failure {};
  // Shared by two cases that do the same work but fail at different moments, one at the insert and
  // one at the release.
  auto replaceWhole = [](ide::Writer& w) {
    w.DeleteTo(3);
    w.Insert("new", 3);
  };
  const Case cases[] = {
      {"ExceptionPasses",
       [](ide::Writer& w) {
         w.DeleteTo(3);
         w.Insert("new", 3);
         throw Failure();
       },
       nullptr, false},
      {"DeleteThrows",
       [](ide::Writer& w) {
         w.CopyTo(1);
         w.DeleteTo(3);
       },
       "DeleteTo", false},
      {"InsertThrows", replaceWhole, "Insert", false},
      {"CopyAfterAChangeThrows",
       [](ide::Writer& w) {
         // The delete and the insert succeed first, so the writer already holds a partial change
         // when the copy throws.
         w.DeleteTo(1);
         w.Insert("n", 1);
         w.CopyTo(3);
       },
       "CopyTo", false},
      {"ReleaseThrows", replaceWhole, "release", true},
  };
  // Five cases with two kinds of writer make ten runs, each on a fresh buffer.
  for (bool undoable : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (undoable ? ", undoable" : ""));
      auto b = std::make_shared<idehost::Buffer>("old");
      b->undoSteps = {"older"};
      // The hook is static and so shared by all writers. It is asked with the step's name, and
      // returning true lets the step go on. The name is compared as a std::string, since comparing
      // two char pointers would compare addresses.
      idehost::HostWriter::faultForTests = [&](const char* step) {
        if (c.failingStep && std::string(step) == c.failingStep) throw std::bad_alloc();
        return true;
      };
      idehost::HostEditor editor(b, true);
      try {
        // The reference lives inside the try block, so an exception releases the writer during
        // unwinding, before a handler runs. That is the release while an exception passes.
        ide::Ref<ide::Writer> w(undoable ? editor.CreateUndoableWriter() : editor.CreateWriter());
        c.steps(*w.get());
      } catch (const Failure&) {
      } catch (const std::bad_alloc&) {
        // A bad_alloc is expected just where the case asked for one; in the first case it would be
        // a real failure.
        EXPECT_TRUE(c.failingStep);
      }
      // The hook holds a reference to this round's case, so it must be gone before the next round
      // and before the unhooked writer below.
      idehost::HostWriter::faultForTests = nullptr;
      EXPECT_EQ(b->text(), "old");
      EXPECT_FALSE(b->changed());
      // The change counter must stay at zero too: a change put in and taken back would leave the
      // text right but the counter raised.
      EXPECT_EQ(b->changes(), 0u);
      EXPECT_EQ(b->undoSteps, std::vector<std::string>{"older"});
      EXPECT_EQ(static_cast<bool>(b->takeRefusedChange()), c.noted);
    }
  }
  // A refused step fails the writer: its later steps are refused too, and
  // nothing reaches the buffer.
  idehost::Buffer b("old");
  // The null text is refused with a false result, not an exception. The two calls after it would
  // be valid by themselves and fail because of it; even the earlier delete is dropped.
  EXPECT_EQ(write(b, false, [](ide::Writer& w) {
              w.DeleteTo(3);
              EXPECT_FALSE(w.Insert(nullptr, 2));
              EXPECT_FALSE(w.Insert("new", 3));
              EXPECT_FALSE(w.CopyTo(3));
            }),
            "old");
  EXPECT_FALSE(b.changed());
}

// An action that changed a buffer and then failed: what it left is any part
// of what it meant to do, so it is not saved, and the failure is said in
// words.
TEST_F(HostTest, ABufferChangedByAnActionThatFailedIsNotSaved) {
  idehost::Host host({2, {}, {}});
  std::string a = file("a.pas", "old"), other = file("b.pas", "other");
  ASSERT_TRUE(host.openFile(other));
  // This change is made outside any action, so it must still be saved after the other buffer is
  // refused.
  host.buffer(other)->replace("changed before", false);
  // Opened last, so it is the current file, the one the handler below asks for and changes.
  ASSERT_TRUE(host.openFile(a));
  struct Action {
    idehost::Host* host;
    // A menu handler is a plain function with a context pointer, which comes back as self; here
    // that is the action object.
    static void onClick(void* self, ide::MenuItem*) {
      auto& h = *static_cast<Action*>(self)->host;
      ide::Ref<ide::Module> module(h.toolServices()->GetModuleInterface(h.currentFile()));
      ide::Ref<ide::Editor> editor(module->GetEditorInterface());
      {
        // The inner scope releases the writer before the throw, so the change really reaches the
        // buffer. Thrown inside the scope, the exception would make the writer drop its text, and
        // there would be nothing to refuse.
        ide::Ref<ide::Writer> w(editor->CreateWriter());
        w->DeleteTo(1);
        w->Insert("half", 4);
      }
      throw std::bad_alloc();
    }
  } action{&host};
  ide::Ref<ide::MainMenu> menu(host.toolServices()->GetMainMenu());
  ide::Ref<ide::MenuItem> anchor(menu->FindMenuItem("N5"));
  ide::Ref<ide::MenuItem> edit(anchor->GetParent());
  // The new item goes right after the anchor, in the anchor's own parent menu.
  ide::Ref<ide::MenuItem> item(edit->InsertItem(anchor->GetIndex() + 1, "Half", "HalfItem", "", 0, 0, 0,
                                                ide::mfEnabled | ide::mfVisible, {&Action::onClick, &action}));
  // The click counts as done although the handler threw: the host catches the exception and shows
  // it.
  EXPECT_TRUE(host.clickEditItem("Half"));
  // "old" loses its first character and gains "half" in front of "ld". The buffer keeps this text;
  // just the saving is refused.
  EXPECT_EQ(host.buffer(a)->text(), "halfld");
  // One refused buffer makes the result false but does not stop the others from being written.
  EXPECT_FALSE(host.saveChanged());
  EXPECT_EQ(readFile(a), "old");
  EXPECT_EQ(readFile(other), "changed before") << "a buffer the action did not change is saved";
  // The first box comes from the click, the second from the save, which repeats the reason of the
  // failed action.
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{"not enough memory", "Cannot write file " + a +
                                                               ": it was changed by an action that then failed (not "
                                                               "enough memory)."}));
  // The item's handler points at the local action object, so the item leaves the menu while that
  // object still exists.
  item->DestroyMenuItem();
}

TEST_F(HostTest, ReaderGivesTheTextInPieces) {
  auto b = std::make_shared<idehost::Buffer>();
  // The count of 5 is needed, as the literal would otherwise end at its zero byte.
  b->replace(std::string("ab\0cd", 5), false);
  idehost::HostReader r(b);
  char buf[8] = {};
  EXPECT_EQ(r.GetText(0, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), std::string("ab\0", 3));
  // Eight bytes are asked for at position 3, but two remain, so 2 is returned. At the end, 5, and
  // at a negative position the result is 0.
  EXPECT_EQ(r.GetText(3, buf, 8), 2);
  EXPECT_EQ(r.GetText(5, buf, 8), 0);
  EXPECT_EQ(r.GetText(-1, buf, 8), 0);
}

// The host gives its RootDir to the process, as its installation would have
// stored it, without writing the store; another installation's stored one
// does not count while it lives.
TEST_F(HostTest, GivesItsBaseKeyWithRootDirWithoutStoringIt) {
  using platform::registry::Hive;
  using platform::registry::Key;
  {
    // The empty base key gives the default one, built from the version. The scope ends the host,
    // so the checks after it see what remains in the process.
    idehost::Host host({3, {}, "/opt/ide"});
    EXPECT_EQ(host.baseKey(), "Software\\Idehost\\3.0");
    EXPECT_EQ(host.title(), "Delphi 3");
    EXPECT_EQ(platform::windows::findWindow("TApplication", "Delphi 3"), host.appWindow());
    EXPECT_EQ(Key::open(Hive::LocalMachine, host.baseKey())->string("RootDir"), "/opt/ide");
  }
  EXPECT_EQ(platform::windows::findWindow("TApplication", "Delphi 3"), nullptr);
  EXPECT_FALSE(Key::open(Hive::LocalMachine, "Software")) << "nothing was stored";
  // A stored value under the same key, to show that the host's own folder wins over it while the
  // host lives.
  ASSERT_TRUE(Key::create(Hive::LocalMachine, "Software\\Idehost\\3.0")->setString("RootDir", "/opt/old-install"));
  {
    idehost::Host host({3, {}, "/opt/ide"});
    EXPECT_EQ(Key::open(Hive::LocalMachine, host.baseKey())->string("RootDir"), "/opt/ide");
  }
  {
    // Without a folder the host hides the stored value instead of letting it through, so an expert
    // sees an IDE with no RootDir.
    idehost::Host bare({3, {}, std::nullopt});
    EXPECT_FALSE(Key::open(Hive::LocalMachine, bare.baseKey())->string("RootDir"));
  }
  // The stored value was covered, not overwritten, and is readable again once the hosts are gone.
  EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Idehost\\3.0")->string("RootDir"), "/opt/old-install");
}

TEST_F(HostTest, MenuItemsInsertFindAndDestroy) {
  idehost::Host host({4, {}, {}});
  {
    // All references live in this scope, so that the counts after it show whether they were given
    // back.
    ide::Ref<ide::MainMenu> menu(host.toolServices()->GetMainMenu());
    ide::Ref<ide::MenuItem> anchor(menu->FindMenuItem("edittaborderitem"));
    ASSERT_TRUE(anchor);
    ide::Ref<ide::MenuItem> edit(anchor->GetParent());
    int at = anchor->GetIndex() + 1;
    ide::Ref<ide::MenuItem> item(edit->InsertItem(at, "Mine", "MineItem", "hint",
                                                  ide::TextToShortCut("Ctrl+Alt+M"), 0, 0,
                                                  ide::mfEnabled | ide::mfVisible, {}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetIndex(), at);
    // Index 100 lies past the end of the menu: the insert is refused with null, and no object is
    // left for the caller to release.
    EXPECT_FALSE(edit->InsertItem(100, "x", "x", "", 0, 0, 0, 0, {}));
    EXPECT_EQ(host.editMenu()[at].name, "MineItem");
    // The four are the menu, the anchor, its parent and the new item; the refused insert added
    // none.
    EXPECT_EQ(idehost::liveObjects(), 4);
    // Destroying takes the item out of the menu, but the object stays usable while the reference
    // holds it. A second call returns false, and the index becomes -1.
    EXPECT_TRUE(item->DestroyMenuItem());
    EXPECT_FALSE(item->DestroyMenuItem());
    EXPECT_EQ(item->GetIndex(), -1);
    EXPECT_FALSE(host.findMenuItem("MineItem"));
    EXPECT_FALSE(menu->FindMenuItem("MineItem"));
  }
  EXPECT_EQ(idehost::liveObjects(), 0);
  // The one reference left is the host's own; the temporary uses above must not have added to it.
  EXPECT_EQ(host.toolServicesRefCount(), 1);
}

TEST_F(HostTest, ClickAndShortCutReachTheHandler) {
  idehost::Host host({2, {}, {}});
  struct Counter {
    int clicks = 0;
    static void onClick(void* self, ide::MenuItem* sender) {
      ++static_cast<Counter*>(self)->clicks;
      // The handler receives the clicked item itself. It was inserted right after the anchor,
      // which puts it at index 8 in this version's menu.
      EXPECT_EQ(sender->GetIndex(), 8);
    }
  } counter;
  ide::Ref<ide::MainMenu> menu(host.toolServices()->GetMainMenu());
  ide::Ref<ide::MenuItem> anchor(menu->FindMenuItem("N5"));
  ide::Ref<ide::MenuItem> edit(anchor->GetParent());
  ide::Ref<ide::MenuItem> item(edit->InsertItem(anchor->GetIndex() + 1, "&Mine", "MineItem", "",
                                                ide::TextToShortCut("Ctrl+Alt+M"), 0, 0,
                                                ide::mfEnabled | ide::mfVisible,
                                                {&Counter::onClick, &counter}));
  // Both the caption without its '&' and the shortcut in lower case find the item, which makes two
  // clicks. The two lookups after them match nothing and must not add to the count.
  EXPECT_TRUE(host.clickEditItem("Mine"));
  EXPECT_TRUE(host.pressShortCut(ide::TextToShortCut("ctrl+alt+m")));
  EXPECT_FALSE(host.pressShortCut(ide::TextToShortCut("Ctrl+Alt+Q")));
  EXPECT_FALSE(host.clickEditItem("Yours"));
  EXPECT_EQ(counter.clicks, 2);
  item->DestroyMenuItem();
}

TEST_F(HostTest, OpensFilesAsBuffersWithTheirEditorWindows) {
  idehost::Host host({3, {}, {}});
  // The 14 bytes are 7 for "unit U;", then a zero, a line end of 2 and 4 for "end.". Neither the
  // zero nor the line end may be changed on loading.
  std::string bytes("unit U;\0\r\nend.", 14);
  std::string pas = file("U.pas", bytes);
  std::string dfm = file("U.dfm", "object Form1: TForm1 end");
  ::chmod(pas.c_str(), 0444);
  ASSERT_TRUE(host.openFile(dfm));
  // The form that was asked for stays current, although its unit was opened along with it.
  EXPECT_EQ(host.currentFile(), dfm);
  // The form brought its unit along.
  auto unit = host.buffer(pas);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->text(), bytes);
  EXPECT_TRUE(unit->readOnly);
  auto statusBars = platform::windows::children(unit->window);
  ASSERT_EQ(statusBars.size(), 1u);
  // The read-only state must also be visible in the window: the third panel of its status bar
  // shows it.
  EXPECT_EQ(platform::windows::panels(statusBars[0])[2], "Read only");
  EXPECT_EQ(platform::windows::windowText(unit->window), pas);
  EXPECT_FALSE(host.buffer(dfm)->readOnly);

  EXPECT_FALSE(host.openFile(sandbox.root() + "/missing.pas"));
  EXPECT_FALSE(host.openFile(sandbox.root()));
  // A pipe is refused at once, not waited on, nor opened (opening a device
  // may have effects of its own).
  std::string pipe = sandbox.root() + "/pipe.pas";
  // Nobody has the other end open, so an ordinary open for reading would block the test here.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The watch reports any open of the pipe. Being non-blocking, it makes the read below fail at
  // once when no event came, which is the result wanted.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);
  EXPECT_FALSE(host.openFile(pipe));
  // Events are read as whole structures with a name after them, hence the alignment and the extra
  // room.
  alignas(inotify_event) char event[sizeof(inotify_event) + 256];
  EXPECT_LT(::read(watch, event, sizeof event), 0) << "the pipe was opened";
  ::close(watch);
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{"Cannot open file " + sandbox.root() + "/missing.pas: No such file or directory.",
                                      "Cannot open file " + sandbox.root() + ": Is a directory.",
                                      "Cannot open file " + pipe + ": not a regular file."}));
  EXPECT_EQ(boxes.boxes()[0].title, "Delphi 3");
}

TEST_F(HostTest, SavesOnlyChangedBuffersKeepingTheFileMode) {
  idehost::Host host({2, {}, {}});
  std::string a = file("a.pas", "aaa"), b = file("b.pas", "bbb");
  ::chmod(a.c_str(), 0640);
  host.openFile(a);
  host.openFile(b);
  // The new text has the same kind of trap as on loading: its fourth byte is zero and must reach
  // the file.
  host.buffer(a)->replace(std::string("new\0", 4), false);
  auto before = std::filesystem::last_write_time(b);
  writeFile(b, "changed on disk meanwhile");
  // Puts the old time back after changing the other file behind the host's back. If the save wrote
  // that unchanged buffer too, "bbb" would replace the new contents.
  std::filesystem::last_write_time(b, before);
  EXPECT_TRUE(host.saveChanged());
  EXPECT_EQ(readFile(a), std::string("new\0", 4));
  EXPECT_EQ(readFile(b), "changed on disk meanwhile");
  struct stat st {};
  ::stat(a.c_str(), &st);
  // Saving must not reset the permissions, however the new contents are put in place.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(host.buffer(a)->changed());
  EXPECT_TRUE(boxes.boxes().empty());
}

// "x/.." is resolved as the system resolves it: after the link x.
TEST_F(HostTest, SystemPathIsTheFileTheSystemOpens) {
  std::string root = sandbox.root();
  std::filesystem::create_directories(root + "/proj");
  std::filesystem::create_directories(root + "/other/sub");
  // The link's target is relative to the folder holding the link, so proj/link leads to other/sub.
  std::filesystem::create_symlink("../other/sub", root + "/proj/link");
  file("proj/U.pas", "unit U;");
  std::filesystem::create_symlink("U.pas", root + "/proj/alias.pas");
  struct Case {
    std::string path, expected;
  };
  for (const auto& c : {
           // Following the link first gives other/sub, and ".." then gives other. Removing
           // "link/.." as mere text would give proj/U.pas, a different file that exists here.
           Case{root + "/proj/link/../U.pas", root + "/other/U.pas"},
           Case{root + "/proj/link/sub2/../../U.pas", root + "/proj/link/sub2/../../U.pas"},  // no sub2: unresolved
           Case{root + "/proj/link/./../x/./U.pas", root + "/other/x/U.pas"},
           Case{root + "/proj/./link/U.pas", root + "/proj/link/U.pas"},     // a link without ".." stays
           Case{root + "/proj//alias.pas", root + "/proj/alias.pas"},        // and so does the last part
           Case{root + "/proj/link/..", root + "/other"},
           Case{root + "/missing/../proj/U.pas", root + "/missing/../proj/U.pas"},  // the system fails too
           Case{root + "/proj/U.pas/../U.pas", root + "/proj/U.pas/../U.pas"},      // not a folder
       }) {
    EXPECT_EQ(idehost::systemPath(c.path), c.expected) << c.path;
  }
  // A relative path is taken from the working folder.
  auto here = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  std::filesystem::current_path(root + "/proj");
  EXPECT_EQ(idehost::systemPath("link/../U.pas"), root + "/other/U.pas");
  EXPECT_EQ(idehost::systemPath("U.pas"), root + "/proj/U.pas");
  std::filesystem::current_path(here);
}

TEST_F(HostTest, OpensTheFileTheSystemOpensAndNamesIt) {
  idehost::Host host({2, {}, {}});
  std::filesystem::create_directories(sandbox.root() + "/proj");
  std::filesystem::create_directories(sandbox.root() + "/other/sub");
  std::filesystem::create_symlink("../other/sub", sandbox.root() + "/proj/link");
  // A decoy at the place that a purely textual reading of the path would give.
  file("proj/U.pas", "beside the link");
  std::string other = file("other/U.pas", "the file the system opens");
  ASSERT_TRUE(host.openFile(sandbox.root() + "/proj/link/../U.pas"));
  EXPECT_EQ(host.currentFile(), other);
  EXPECT_EQ(host.buffer(other)->text(), "the file the system opens");
  // Closes the buffer so that the next open has to go to the disk, where the file is then missing.
  host.closeAll();
  ::unlink(other.c_str());
  EXPECT_FALSE(host.openFile(sandbox.root() + "/proj/link/../U.pas"));
  // The box names the resolved file, not the path that was passed in, so the user sees which file
  // was really looked for.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot open file " + other + ": No such file or directory."});
}

// The file opened is the one the walk found: a name given to another file
// between the walk and the open (another file renamed over it, a link put
// in its place) is refused, not read.
TEST_F(HostTest, AFileReplacedBetweenTheWalkAndTheOpenIsNotRead) {
  std::filesystem::create_directories(sandbox.root() + "/proj");
  const std::string unit = file("proj/U.pas", "walked"), other = file("proj/other.pas", "put in its place");
  struct Case {
    const char* what;
    std::function<void()> replace;
  };
  for (const Case& c : {Case{"another file renamed over it", [&] { ::rename(other.c_str(), unit.c_str()); }},
                        Case{"a link put in its place", [&] {
                               ::unlink(unit.c_str());
                               ::symlink(other.c_str(), unit.c_str());
                             }}}) {
    // Both files are written again in each round, because the rename of the first round used up
    // one of them.
    SCOPED_TRACE(c.what);
    file("proj/U.pas", "walked");
    file("proj/other.pas", "put in its place");
    // The walk and the open are called separately here, which leaves a gap for the replacement to
    // happen at a known moment.
    platform::WalkedPath walked = idehost::walkToFile(unit);
    ASSERT_TRUE(walked.ok()) << walked.why();
    c.replace();
    std::string why;
    int fd = idehost::openWalkedFile(walked, why);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(why, "it was replaced while it was opened");
    // Should the check above fail, the descriptor is still closed here; whoever gets one from
    // openWalkedFile owns it.
    if (fd >= 0) ::close(fd);
  }
  // Unchanged, it opens.
  file("proj/U.pas", "walked");
  std::string why;
  int fd = idehost::openWalkedFile(idehost::walkToFile(unit), why);
  EXPECT_GE(fd, 0) << why;
  if (fd >= 0) ::close(fd);
}

// A descriptor's link in /proc names a pipe, not a path: the pipe is
// refused unopened, as any pipe is.
TEST_F(HostTest, APipeReachedThroughProcIsNotARegularFile) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The path leads to the read end of the pipe through this process's own descriptor table.
  const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
  idehost::Host host({2, {}, {}});
  EXPECT_FALSE(host.openFile(path));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot open file " + path + ": not a regular file."});
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(HostTest, APathWithAControlCharacterIsQuotedInEveryBox) {
  idehost::Host host({2, {}, {}});
  // A line feed and an escape character, which would break or garble a message if shown as they
  // are.
  std::string dir = sandbox.root() + "/a\nb\x1b";
  std::filesystem::create_directories(dir);
  // The expected text starts with a quote and has the characters escaped. The closing quote is
  // left to the checks, as it follows the file name.
  std::string q = "\"" + sandbox.root() + "/a\\nb\\x1b";
  EXPECT_FALSE(host.openFile(dir + "/missing.pas"));
  EXPECT_FALSE(host.loadExpert(dir + "/expert.so"));
  std::string path = file("a\nb\x1b/U.pas", "old");
  ASSERT_TRUE(host.openFile(path));
  host.buffer(path)->replace("new", false);
  // The file changes on disk after it was opened, so the save is refused; that brings up the third
  // kind of box.
  writeFile(path, "changed on disk meanwhile");
  EXPECT_FALSE(host.saveChanged());
  auto texts = boxes.texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Cannot open file " + q + "/missing.pas\": No such file or directory.");
  EXPECT_EQ(texts[1], "Cannot load the expert library " + q + "/expert.so\".");
  // Compares just the beginning, up to the closing quote and colon, because the reason after it is
  // not the point here.
  EXPECT_EQ(texts[2].rfind("Cannot write file " + q + "/U.pas\": ", 0), 0u) << texts[2];
}

}  // namespace

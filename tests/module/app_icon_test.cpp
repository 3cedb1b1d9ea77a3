// The icon lookup: which file is tried in which order, with which cache lifetime.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "appliance/io/write_all.h"
#include "appliance/state/appliance_state.h"
#include "appliance/webapi/host_output.h"
#include "module/handlers.h"
#include "tests/module/appliance_child.h"
#include "tests/module/file_observers.h"
#include "tests/module/handler_call.h"
#include "tests/module/icon_root.h"
#include "tests/module/json_literal.h"
#include "tests/support/temp_dir.h"

namespace {

using appbackup_test::ChildOutputFd;
using appbackup_test::ChildRun;
using appbackup_test::kBodyReturned;
using appbackup_test::kBuiltInDir;
using appbackup_test::kCacheDir;
using appbackup_test::kFallbackFile;
using appbackup_test::LeaseHolder;
using appbackup_test::OpenWatch;
using appbackup_test::Privileges;
using appbackup_test::RunInApplianceRoot;
using appbackup_test::SentIcon;
using kova::testing::TempDir;

constexpr int kLong = 2592000;
constexpr int kShort = 60;

// Run once, at the first bytes that a download writes (it has opened its file by then).
std::function<void()> g_on_send;

bool WriteAfterOnSend(const char* data, size_t size) {
  if (g_on_send) {
    const std::function<void()> on_send = std::move(g_on_send);
    g_on_send = nullptr;
    on_send();
  }
  return kova::appliance::WriteAll(ChildOutputFd(), std::string_view(data, size));
}

// Runs the handler in a child that sees `root`; when the handler returns, the child passes
// back what it left on the response. `on_lock` runs when a lock is about to be taken, with
// the path; `on_send` when the download has begun.
ChildRun GetIcon(const TempDir& root, const Json::Value& params,
                 std::function<void(const std::string&)> on_lock = nullptr,
                 std::function<void()> on_send = nullptr) {
  return RunInApplianceRoot(
      root.path(),
      [&] {
        kova::appliance::SetLockHook(on_lock);
        if (on_send) {
          g_on_send = on_send;
          kova::webapi::SetDownloadWriter(WriteAfterOnSend);
        }
        KOVA::APIRequest request(params);
        KOVA::APIResponse response;
        AppGetIcon_v1(&request, &response);
        return std::string(response.IsOutputEnabled() ? "output on" : "output off") +
               ", answers " + std::to_string(response.AnswerCount());
      },
      Privileges::kDrop);
}

// The paths that the download was given, in the order it was given them.
std::vector<std::string> OutputPaths(const ChildRun& run) {
  const std::string call = "APIDownload::Output ";
  std::vector<std::string> paths;
  for (const std::string& line : run.trace) {
    if (line.rfind(call, 0) == 0) paths.push_back(line.substr(call.size()));
  }
  return paths;
}

// The backup service's answers for cached icon paths, in the order they were asked.
std::vector<std::string> CachePathRequests(const ChildRun& run) {
  std::vector<std::string> requests;
  for (const std::string& line : run.trace) {
    if (line.rfind("KOVAAppBkpIconTmpPathGet", 0) == 0) requests.push_back(line);
  }
  return requests;
}

// A request, the bytes of the file it must end in, and the cached icon paths asked for.
struct LookupCase {
  const char* name;
  const char* params;
  const char* sent;
  int max_age;
  std::vector<std::string> cache_requests;
};

class AppIconTest : public testing::Test {
 protected:
  void ExpectLookup(const LookupCase& c) const {
    SCOPED_TRACE(c.name);
    ChildRun run = GetIcon(root_, appbackup_test::JsonLiteral(c.params));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, 0) << run.returned;
    EXPECT_EQ(run.output, SentIcon(c.sent, c.max_age));
    EXPECT_EQ(CachePathRequests(run), c.cache_requests);
    // The download was given the icon's own path (as the appliance shows it), never a
    // descriptor's name; below the root it is the file whose bytes were sent.
    const std::vector<std::string> paths = OutputPaths(run);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0][0], '/') << paths[0];
    EXPECT_NE(paths[0].rfind("/proc/self/fd/", 0), 0u) << paths[0];
    EXPECT_EQ(kova::testing::ReadFile(root_.path() + paths[0]), c.sent) << paths[0];
  }


  void SetUp() override {
    root_.Write(std::string(kBuiltInDir) + "app_MariaDB.png", "built-in MariaDB");
    root_.Write(std::string(kBuiltInDir) + "app_Gardeon.png", "built-in Gardeon");
    // Not a listed application: never sent, though the file is there.
    root_.Write(std::string(kBuiltInDir) + "app_notes.png", "built-in notes, unlisted");
    root_.Write(std::string(kCacheDir) + "Gardeon/1.0.png", "cached Gardeon 1.0");
    root_.Write(std::string(kCacheDir) + "Vistrel/default.png", "cached Vistrel");
    root_.Write(std::string(kCacheDir) + "notes/default.png", "cached notes");
    root_.Write(std::string(kCacheDir) + "locked/default.png", "cached locked", 0000);
    root_.Write(kFallbackFile, "fallback");
  }

  TempDir root_;
};

TEST_F(AppIconTest, SendsTheFirstReadableIconInLookupOrder) {
  const LookupCase cases[] = {
      {"built-in, service not asked", R"({"app_name":"MariaDB"})", "built-in MariaDB", kLong, {}},
      {"version skips the built-in icon", R"({"app_name":"Gardeon","app_version":"1.0"})",
       "cached Gardeon 1.0", kLong, {"KOVAAppBkpIconTmpPathGet Gardeon 1.0"}},
      {"then the fallback", R"({"app_name":"Gardeon","app_version":"2.0"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet Gardeon 2.0"}},
      {"no built-in file: cached default", R"({"app_name":"Vistrel"})", "cached Vistrel", kLong,
       {"KOVAAppBkpIconTmpPathGet Vistrel"}},
      {"unlisted name: no built-in attempt", R"({"app_name":"notes"})", "cached notes", kLong,
       {"KOVAAppBkpIconTmpPathGet notes"}},
      {"list compared with case", R"({"app_name":"mariadb"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet mariadb"}},
      {"slash removed from the name", R"({"app_name":"Maria/DB"})", "built-in MariaDB", kLong, {}},
      // A NUL would cut the path short: the generic icon only, as for an empty name.
      {"NUL in the name", R"({"app_name":"Maria\u0000DB"})", "fallback", kShort, {}},
      {"NUL in the version", R"({"app_name":"Gardeon","app_version":"1.0\u0000"})", "fallback",
       kShort, {}},
      {"version '/' counts as empty", R"({"app_name":"MariaDB","app_version":"/"})",
       "built-in MariaDB", kLong, {}},
      {"version '..' counts as empty", R"({"app_name":"MariaDB","app_version":".."})",
       "built-in MariaDB", kLong, {}},
      {"slashes never reach the service", R"({"app_name":"a/b","app_version":"1/2"})",
       "fallback", kShort, {"KOVAAppBkpIconTmpPathGet ab 12"}},
      {"'.' passes unchanged", R"({"app_name":"."})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet ."}},
      {"backslash passes unchanged", R"({"app_name":"a\\b"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet a\\x5cb"}},
      {"cached but unreadable", R"({"app_name":"locked"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet locked"}},
      {"unknown application", R"({"app_name":"nothing","app_version":"3"})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet nothing 3"}},
      {"empty name", R"({"app_name":""})", "fallback", kShort, {}},
      {"name '/'", R"({"app_name":"/"})", "fallback", kShort, {}},
      {"name '//'", R"({"app_name":"//"})", "fallback", kShort, {}},
      {"name '..'", R"({"app_name":".."})", "fallback", kShort, {}},
      {"name '..' and a NUL", R"({"app_name":"..\u0000"})", "fallback", kShort, {}},
  };
  for (const LookupCase& c : cases) ExpectLookup(c);
}

// Run without its check, the handler reads both values with asString: a number or a boolean is
// its text, null is empty, and only what asString cannot convert (an array, an object) counts
// as empty.
TEST_F(AppIconTest, ReadsValuesOfOtherTypesAsTheirText) {
  root_.Write(std::string(kCacheDir) + "2/default.png", "cached 2");
  root_.Write(std::string(kCacheDir) + "true/default.png", "cached true");
  root_.Write(std::string(kCacheDir) + "MariaDB/7.png", "cached MariaDB 7");
  root_.Write(std::string(kCacheDir) + "MariaDB/false.png", "cached MariaDB false");
  const LookupCase cases[] = {
      {"name a number", R"({"app_name":2})", "cached 2", kLong, {"KOVAAppBkpIconTmpPathGet 2"}},
      {"name a boolean", R"({"app_name":true})", "cached true", kLong,
       {"KOVAAppBkpIconTmpPathGet true"}},
      {"name a negative number", R"({"app_name":-3})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet -3"}},
      {"name a fraction", R"({"app_name":1.5})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet 1.5"}},
      {"name the largest unsigned", R"({"app_name":18446744073709551615})", "fallback", kShort,
       {"KOVAAppBkpIconTmpPathGet 18446744073709551615"}},
      {"name null: empty", R"({"app_name":null})", "fallback", kShort, {}},
      {"name an object: empty", R"({"app_name":{"a":"MariaDB"}})", "fallback", kShort, {}},
      {"name an array: empty", R"({"app_name":["MariaDB"]})", "fallback", kShort, {}},
      {"version a number: no built-in", R"({"app_name":"MariaDB","app_version":7})",
       "cached MariaDB 7", kLong, {"KOVAAppBkpIconTmpPathGet MariaDB 7"}},
      {"version a boolean", R"({"app_name":"MariaDB","app_version":false})",
       "cached MariaDB false", kLong, {"KOVAAppBkpIconTmpPathGet MariaDB false"}},
      {"version null: empty", R"({"app_name":"MariaDB","app_version":null})", "built-in MariaDB",
       kLong, {}},
      {"version an array: empty", R"({"app_name":"MariaDB","app_version":[1]})",
       "built-in MariaDB", kLong, {}},
      {"version an object: empty", R"({"app_name":"MariaDB","app_version":{}})",
       "built-in MariaDB", kLong, {}},
  };
  for (const LookupCase& c : cases) ExpectLookup(c);
}

TEST(AppIcon, ReturnsWhenNoFileCanBeRead) {
  TempDir empty_root;
  const struct {
    const char* name;
    const char* params;
    const char* left;
  } cases[] = {
      {"name given: output turned off", R"({"app_name":"MariaDB"})", "output off, answers 0"},
      {"empty name: response untouched", R"({"app_name":"/"})", "output on, answers 0"},
      // A name that is not empty turns the output off, whether or not it names an icon.
      {"NUL in the name: output turned off", R"({"app_name":"Maria\u0000DB"})",
       "output off, answers 0"},
      {"NUL in the version: output turned off",
       R"({"app_name":"MariaDB","app_version":"\u0000"})", "output off, answers 0"},
      {"only a NUL: output turned off", R"({"app_name":"\u0000"})", "output off, answers 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun run = GetIcon(empty_root, appbackup_test::JsonLiteral(c.params));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.exit_status, kBodyReturned);
    EXPECT_EQ(run.returned, c.left);
    EXPECT_EQ(run.output, "");
  }
}

// Puts `what` (made by a call with a spare name) at `at`, in place of what was there, in one
// rename; a child that cannot ends with 98.
void ReplaceAt(const std::string& at, const std::function<int(const char*)>& what) {
  const std::string spare = at + ".new";
  if (what(spare.c_str()) != 0 || rename(spare.c_str(), at.c_str()) != 0) {
    perror("replacing the icon");
    _exit(98);
  }
}

// Replaces the file at `at` as the package manager would: a process of its own takes the
// exclusive lock on the file, and, once it holds it, this returns; the process then waits a
// tenth of a second (while the request waits for the lock), puts `what` at the path, and ends,
// which lets the lock go. Bounded: the process ends by itself.
void ReplaceHoldingTheLock(const std::string& at, const std::function<int(const char*)>& what) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) _exit(98);
  const pid_t pid = fork();
  if (pid < 0) _exit(98);
  if (pid == 0) {
    alarm(5);
    const int fd = open(at.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "", 1) != 1) _exit(98);
    usleep(100 * 1000);
    ReplaceAt(at, what);
    _exit(0);
  }
  close(ready[1]);
  char byte;
  const bool locked = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!locked) _exit(98);
}

// What the backup service's cache holds comes from backups: whatever lies at an icon path that
// is not a regular file the process can read, or a cached icon linked out of its own folder,
// counts as unreadable, and the lookup goes on. A file is looked at before it is opened: a
// device or a FIFO is never opened, and a regular file that another process holds a lease on
// is sent like any other.
class HostileIconTest : public testing::Test {
 protected:
  void SetUp() override {
    decoy_ = outside_.Write("decoy.png", "decoy bytes");
    outside_.Write("folder/default.png", "decoy in a folder");
    outside_.Write("elsewhere/2.0.png", "icon in a folder linked elsewhere");
  }

  void Link(const TempDir& root, const std::string& target, const std::string& at) const {
    root.Write(at, "");
    const std::string path = root.path() + "/" + at;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << at;
  }
  void Folder(const TempDir& root, const std::string& at) const { root.Write(at + "/inside", "x"); }
  void Fifo(const TempDir& root, const std::string& at) const {
    root.Write(at, "");
    const std::string path = root.path() + "/" + at;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << at;
  }
  // A character device like /dev/null, which acts on nothing when opened. Making one needs
  // root (CAP_MKNOD).
  void Device(const TempDir& root, const std::string& at) const {
    root.Write(at, "");
    const std::string path = root.path() + "/" + at;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << at;
  }

  TempDir outside_;
  std::string decoy_;
};

TEST_F(HostileIconTest, AnythingButAReadableRegularFileFallsThroughToTheNextIcon) {
  const std::string cached = std::string(kCacheDir) + "notes/default.png";
  const std::string built_in = std::string(kBuiltInDir) + "app_MariaDB.png";
  const auto link_decoy = [&](const char* at) { return symlink(decoy_.c_str(), at); };
  const auto other_file = [](const char* at) {
    FILE* file = fopen(at, "w");
    return file != nullptr && fputs("other notes", file) >= 0 && fclose(file) == 0 ? 0 : -1;
  };
  const struct {
    const char* name;
    std::function<void(const TempDir&)> plant;
    const char* params;
    const char* sent;  // nullptr: nothing sent, the handler returns
    int max_age;
    // Run, with the root's path, when the cached icon's lock is about to be taken, and when
    // its download has begun.
    std::function<void(const std::string&)> on_lock = nullptr;
    std::function<void(const std::string&)> on_send = nullptr;
    // A file below the root that nothing may open, whatever is sent.
    const char* unopened = nullptr;
    // The cached icon is under another process's write lease, which the sending breaks.
    bool leased = false;
    bool needs_root = false;  // makes a device
  } cases[] = {
      {"cached icon links to a file outside the root",
       [&](const TempDir& root) { Link(root, decoy_, cached); }, R"({"app_name":"notes"})",
       "fallback", kShort},
      {"cached icon links to another cached icon",
       [&](const TempDir& root) {
         root.Write(std::string(kCacheDir) + "photo/default.png", "cached photo");
         Link(root, "../photo/default.png", cached);
       },
       R"({"app_name":"notes"})", "fallback", kShort},
      // The cache's folders are followed as they are: a linked application folder, in the
      // cache or elsewhere, and in it the rules of the icon's own folder.
      {"cached icon behind a linked application folder",
       [&](const TempDir& root) {
         root.Write(std::string(kCacheDir) + "notes-kept/2.1.png", "kept notes 2.1");
         Link(root, "notes-kept", std::string(kCacheDir) + "notes");
       },
       R"({"app_name":"notes","app_version":"2.1"})", "kept notes 2.1", kLong},
      {"application folder linked elsewhere: only VERSION.png there",
       [&](const TempDir& root) {
         Link(root, outside_.path() + "/elsewhere", std::string(kCacheDir) + "linked");
       },
       R"({"app_name":"linked","app_version":"2.0"})", "icon in a folder linked elsewhere", kLong},
      {"behind a linked application folder, the icon links out",
       [&](const TempDir& root) {
         Link(root, decoy_, std::string(kCacheDir) + "notes-kept/2.1.png");
         Link(root, "notes-kept", std::string(kCacheDir) + "notes");
       },
       R"({"app_name":"notes","app_version":"2.1"})", "fallback", kShort},
      {"cached icon links to a file of its own folder",
       [&](const TempDir& root) {
         root.Write(std::string(kCacheDir) + "notes/2.1.png", "cached notes 2.1");
         Link(root, "2.1.png", cached);
       },
       R"({"app_name":"notes"})", "cached notes 2.1", kLong},
      {"cached icon links to a folder",
       [&](const TempDir& root) { Link(root, outside_.path() + "/folder", cached); },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"cached icon is a folder", [&](const TempDir& root) { Folder(root, cached); },
       R"({"app_name":"notes"})", "fallback", kShort},
      {"cached icon is a FIFO", [&](const TempDir& root) { Fifo(root, cached); },
       R"({"app_name":"notes"})", "fallback", kShort, nullptr, nullptr, cached.c_str()},
      {"cached icon is a device", [&](const TempDir& root) { Device(root, cached); },
       R"({"app_name":"notes"})", "fallback", kShort, nullptr, nullptr, cached.c_str(), false,
       true},
      {"cached icon under another process's write lease: sent once the lease is given up",
       [&](const TempDir& root) { root.Write(cached, "cached notes"); }, R"({"app_name":"notes"})",
       "cached notes", kLong, nullptr, nullptr, nullptr, true},
      {"cached icon cannot be read",
       [&](const TempDir& root) { root.Write(cached, "cached notes", 0000); },
       R"({"app_name":"notes"})", "fallback", kShort},
      // The file's tests come before the lock: an icon that a writer holding the lock renames
      // into place is the one sent.
      {"cached icon replaced by a writer that holds the lock",
       [&](const TempDir& root) { root.Write(cached, "cached notes"); }, R"({"app_name":"notes"})",
       "other notes", kLong,
       [&](const std::string& root) { ReplaceHoldingTheLock(root + "/" + cached, other_file); }},
      // Once the download has opened the file, what is put at the path does not change the
      // bytes.
      {"cached icon replaced by a link to the decoy once the sending has begun",
       [&](const TempDir& root) { root.Write(cached, "cached notes"); }, R"({"app_name":"notes"})",
       "cached notes", kLong, nullptr,
       [&](const std::string& root) { ReplaceAt(root + "/" + cached, link_decoy); }},
      {"built-in icon is a folder: the cached one",
       [&](const TempDir& root) {
         Folder(root, built_in);
         root.Write(std::string(kCacheDir) + "MariaDB/default.png", "cached MariaDB");
       },
       R"({"app_name":"MariaDB"})", "cached MariaDB", kLong},
      {"built-in icon is a FIFO: the cached one",
       [&](const TempDir& root) {
         Fifo(root, built_in);
         root.Write(std::string(kCacheDir) + "MariaDB/default.png", "cached MariaDB");
       },
       R"({"app_name":"MariaDB"})", "cached MariaDB", kLong, nullptr, nullptr, built_in.c_str()},
      {"built-in icon is a device: the cached one",
       [&](const TempDir& root) {
         Device(root, built_in);
         root.Write(std::string(kCacheDir) + "MariaDB/default.png", "cached MariaDB");
       },
       R"({"app_name":"MariaDB"})", "cached MariaDB", kLong, nullptr, nullptr, built_in.c_str(),
       false, true},
      // The web interface's own folders are the appliance's: links there are followed.
      {"built-in icon through a link in the web folder",
       [&](const TempDir& root) {
         root.Write("usr/kova/kovaman/webman/shared/mariadb.png", "linked MariaDB");
         Link(root, "../../../shared/mariadb.png", built_in);
       },
       R"({"app_name":"MariaDB"})", "linked MariaDB", kLong},
      {"generic icon through a link in the web folder",
       [&](const TempDir& root) {
         root.Write("usr/kova/kovaman/webman/shared/generic.png", "linked fallback");
         Link(root, "../../../shared/generic.png", kFallbackFile);
       },
       R"({"app_name":"notes"})", "linked fallback", kShort},
      {"generic icon is a FIFO: nothing sent",
       [&](const TempDir& root) { Fifo(root, kFallbackFile); }, R"({"app_name":"notes"})",
       nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) {
      std::cout << "skipped without root: " << c.name << "\n";
      continue;
    }
    TempDir root;
    root.Write(std::string(kBuiltInDir) + "app_Gardeon.png", "built-in Gardeon");
    root.Write(kFallbackFile, "fallback");
    c.plant(root);
    const std::string root_path = root.path();
    std::optional<OpenWatch> watch;
    if (c.unopened != nullptr) {
      watch.emplace(root_path + "/" + c.unopened);
      ASSERT_EQ(watch->Opens(), 0) << "no watch on " << c.unopened;
    }
    // Not on the heap: the holder's process is forked while the holder is being made, and the
    // leak check in that process would find a block that nothing there points at yet.
    std::optional<LeaseHolder> lease;
    if (c.leased) {
      lease.emplace(root_path + "/" + cached);
      ASSERT_TRUE(lease->held()) << "no lease taken on " << cached;
    }
    const std::function<void(const std::string&)> on_lock = [&](const std::string& path) {
      if (c.on_lock && path == "/" + cached) c.on_lock(root_path);
    };
    std::function<void()> on_send;
    if (c.on_send) on_send = [&] { c.on_send(root_path); };
    ChildRun run = GetIcon(root, appbackup_test::JsonLiteral(c.params), on_lock, on_send);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.output.find("decoy"), std::string::npos) << run.output;
    if (c.sent == nullptr) {
      EXPECT_EQ(run.exit_status, kBodyReturned);
      EXPECT_EQ(run.returned, "output off, answers 0");
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_EQ(run.exit_status, 0) << run.returned;
      EXPECT_EQ(run.output, SentIcon(c.sent, c.max_age));
    }
    if (watch) {
      EXPECT_EQ(watch->Opens(), 0) << c.unopened << " was opened";
    }
    if (lease) {
      EXPECT_TRUE(lease->Broken()) << "the holder was not told to give up its lease";
    }
  }
}

}  // namespace

// A run writes its output exactly where an open of the path for writing by
// the same user would be allowed, and leaves the file as writing into it
// would: the same owner, group, mode, ACL and extended attributes. For every
// kind of output, both programs, run as root and as an ordinary user (an
// unused uid and gid, in a child that drops to them), are held to what
// open(O_WRONLY | O_CREAT) of the same path by the same user does.
#include <sys/xattr.h>

#include <cstring>
#include <map>

#include "e2e.h"

namespace {

using namespace e2e;

const std::string kOld = "an old file of some bytes";

// What a file is, apart from its bytes: what a rewrite must keep.
struct Standing {
  bool exists = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> attributes;  // the ACL among them

  bool operator==(const Standing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Standing& s) {
  if (!s.exists) return out << "nothing";
  out << s.owner << ":" << s.group << " " << std::oct << s.mode << std::dec;
  for (const auto& [name, value] : s.attributes) out << " " << name << "(" << value.size() << ")";
  return out;
}

// The file `path` leads to, as root sees it.
Standing standing_of(const fs::path& path) {
  Standing s;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return s;
  s.exists = true;
  s.owner = status.st_uid;
  s.group = status.st_gid;
  s.mode = status.st_mode & 07777;
  std::string names(size_t(std::max<ssize_t>(listxattr(path.c_str(), nullptr, 0), 0)), '\0');
  names.resize(size_t(std::max<ssize_t>(listxattr(path.c_str(), names.data(), names.size()), 0)));
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    std::string value(size_t(std::max<ssize_t>(getxattr(path.c_str(), name, nullptr, 0), 0)), '\0');
    getxattr(path.c_str(), name, value.data(), value.size());
    s.attributes[name] = value;
  }
  return s;
}

// Whether `user` (with its own id as its one group; root keeps all it has)
// may open `path` with `flags`, asked of the system in a child of its own. A
// file the open made is removed, and its standing given in `made`.
bool may_open(uid_t user, const fs::path& path, int flags, Standing* made = nullptr) {
  const bool existed = fs::exists(fs::symlink_status(path)) && fs::exists(path);
  const pid_t child = fork();
  if (child == 0) {
    if (user != 0 && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
                      setresuid(user, user, user) != 0)) {
      _exit(2);
    }
    _exit(open(path.c_str(), flags | O_CLOEXEC, 0666) >= 0 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "cannot become " << user;
  if (!existed && fs::exists(path)) {
    if (made) *made = standing_of(path);
    fs::remove(fs::canonical(path));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void own(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

// Who runs the program, and who else owns files here.
struct People {
  uid_t user;   // the one who runs the program: root, or an ordinary user
  uid_t other;  // another ordinary user, owning files the user did not make
};

// The work folder and the folder beside it, as a kind of output finds them.
struct Place {
  fs::path work, elsewhere, output;
};

struct OutputKind {
  const char* name;
  // Makes the output path what this kind says, the folders the user's.
  void (*prepare)(const Place&, const People&);
  bool hard_linked;  // written in place, so the user must be able to read its old bytes
};

void write_old(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  write_file(path, kOld);
  own(path, owner, group, mode);
}

const OutputKind kKinds[] = {
    {"absent", [](const Place&, const People&) {}, false},
    {"the user's own",
     [](const Place& p, const People& u) { write_old(p.output, u.user, u.user, 0644); }, false},
    {"read-only",
     [](const Place& p, const People& u) { write_old(p.output, u.user, u.user, 0444); }, false},
    {"write-only",
     [](const Place& p, const People& u) { write_old(p.output, u.user, u.user, 0222); }, false},
    {"write-only, with a second name",
     [](const Place& p, const People& u) {
       write_old(p.output, u.user, u.user, 0222);
       fs::create_hard_link(p.output, p.work / "second name");
     },
     true},
    {"another owner's, writable by all",
     [](const Place& p, const People& u) { write_old(p.output, u.other, u.other, 0666); }, false},
    {"another owner's, shared with the user's group",
     [](const Place& p, const People& u) { write_old(p.output, u.other, u.user, 0664); }, false},
    {"another owner's, writable by all, in a sticky folder writable by all",
     [](const Place& p, const People& u) {
       write_old(p.output, u.other, u.other, 0666);
       own(p.work, 0, 0, 01777);
     },
     false},
    {"the folder owner's, writable by all, in a sticky folder writable by all",
     [](const Place& p, const People& u) {
       write_old(p.output, u.other, u.other, 0666);
       own(p.work, u.other, u.other, 01777);
     },
     false},
    {"with an ACL and an extended attribute",
     [](const Place& p, const People& u) {
       write_old(p.output, u.user, u.user, 0640);
       ASSERT_EQ(std::system(("setfacl -m u:nobody:r '" + p.output.string() + "'").c_str()), 0);
       ASSERT_EQ(setxattr(p.output.c_str(), "user.origin", "field", 5, 0), 0);
     },
     false},
    {"a link to the user's file elsewhere",
     [](const Place& p, const People& u) {
       write_old(p.elsewhere / "target", u.user, u.user, 0640);
       fs::create_symlink("../elsewhere/target", p.output);
       own(p.output, u.user, u.user, 0);
     },
     false},
    {"a link to a read-only file elsewhere",
     [](const Place& p, const People& u) {
       write_old(p.elsewhere / "target", u.user, u.user, 0444);
       fs::create_symlink("../elsewhere/target", p.output);
       own(p.output, u.user, u.user, 0);
     },
     false},
};

struct Program {
  std::string exe, input, output, input_bytes, output_bytes;
};

class OpenDecides : public Converter {
 protected:
  void SetUp() override {
    if (kWine) GTEST_SKIP() << "a Linux case: owners, modes, ACLs";
    if (geteuid() != 0) SKIP_FOR_WANT_OF("root, to set up files of other owners");
    if (std::system("command -v setpriv >/dev/null && command -v setfacl >/dev/null") != 0) {
      SKIP_FOR_WANT_OF("setpriv or setfacl (tools/deps test installs them)");
    }
    Converter::SetUp();
    fs::permissions(root_, fs::perms(0755));
    place_ = {dir_, root_ / "elsewhere", {}};
  }

  void TearDown() override {
    write_protected_regular(protected_regular_was_);
    Converter::TearDown();
  }

  // Linux's protected_regular, turned on for these tests where it is off, so
  // that the sticky folder shows it; put back after.
  void turn_on_protected_regular() {
    protected_regular_was_ = read_file(kProtectedRegular);
    if (protected_regular_was_ == "0\n") write_protected_regular("1\n");
  }
  static void write_protected_regular(const std::string& value) {
    if (!value.empty() && read_file(kProtectedRegular) != value) {
      write_file(kProtectedRegular, value);
    }
  }

  // A copy of each program that any user can run, in a folder they can reach.
  std::vector<Program> programs() {
    const std::vector<int16_t> samples = noise(3000);
    const std::string wav = canonical(8000, samples), text = hang_text(8000, samples);
    std::vector<Program> list = {{kExe, "a.wav", "a.wav.hang", wav, text},
                                 {kBackExe, "a.hang", "a.hang.wav", text, wav}};
    for (Program& program : list) program.exe = runnable_copy(program.exe, root_);
    return list;
  }

  // Lays the work folder and the folder beside it anew, both the user's, with
  // the input in it, then the output as `kind` says.
  void prepare(const OutputKind& kind, const Program& program, const People& people) {
    for (const fs::path& folder : {place_.work, place_.elsewhere}) {
      fs::remove_all(folder);
      fs::create_directory(folder);
      own(folder, people.user, people.user, 0755);
    }
    write_file(place_.work / program.input, program.input_bytes);
    own(place_.work / program.input, people.user, people.user, 0644);
    place_.output = place_.work / program.output;
    kind.prepare(place_, people);
  }

  // The names in both folders, with what each link says.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const fs::path& folder : {place_.work, place_.elsewhere}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().string();
        if (entry.is_symlink()) name += " -> " + fs::read_symlink(entry.path()).string();
        found.push_back(name);
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  void run_every_kind(const People& people, const Program& program) {
    for (const OutputKind& kind : kKinds) {
      SCOPED_TRACE(fs::path(program.exe).filename().string() + " as " +
                   (people.user == 0 ? "root" : "an ordinary user") + ", " + kind.name);
      prepare(kind, program, people);
      const bool had_output = fs::exists(fs::symlink_status(place_.output));
      Standing expected = standing_of(place_.output);
      const bool may_write = may_open(people.user, place_.output, O_WRONLY | O_CREAT, &expected);
      const bool may_read = may_open(people.user, place_.output, O_RDONLY);
      const bool written = may_write && (!kind.hard_linked || may_read);
      std::vector<std::string> expected_names = names();
      if (written && !had_output) expected_names.push_back(place_.output.string());
      std::sort(expected_names.begin(), expected_names.end());

      const Outcome r = run({program.input}, as_user(people.user));
      if (written) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(place_.output) == program.output_bytes) << "not the new file";
      } else {
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "nem irhato: `" + program.output + "`\n");
        const std::string held = read_file(place_.output);
        EXPECT_TRUE(held == (had_output ? kOld : ""))
            << "not the old file but " << held.size() << " bytes";
      }
      EXPECT_EQ(standing_of(place_.output), expected);
      EXPECT_EQ(names(), expected_names) << "names made or lost";
    }
  }

  static constexpr const char* kProtectedRegular = "/proc/sys/fs/protected_regular";
  std::string protected_regular_was_;
  Place place_;
};

TEST_F(OpenDecides, WritesWhereAnOpenWouldAndKeepsWhatTheFileIs) {
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  turn_on_protected_regular();
  const uid_t user = unused_id(40000);
  const People people[] = {{0, user}, {user, unused_id(user + 1)}};
  for (const Program& program : programs()) {
    exe_ = program.exe;
    for (const People& who : people) {
      const std::string why = cannot_run_through(as_user(who.user));
      if (!why.empty()) {
        ADD_FAILURE() << "cannot run " << program.exe << " as " << who.user << ": " << why;
        continue;
      }
      run_every_kind(who, program);
    }
  }
}

// A new output gets what an open gives a new file in its folder: here the
// folder's default ACL, which the umask does not cut (an open makes 0660,
// mask::rw-, where the umask alone would give 0644), whether the text goes
// into a file with no name or, without /proc, one named from the start; as
// root and as an ordinary user.
TEST_F(OpenDecides, NewOutputGetsWhatAnOpenGivesANewFileInItsFolder) {
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  std::vector<std::pair<std::string, std::vector<std::string>>> ways = {{"with /proc", {}}};
  if (env("WAV2HANG_SANITIZED").empty()) {
    const std::string why = cannot_run_through(without_proc());
    if (!why.empty()) SKIP_FOR_WANT_OF("a way to run the program without /proc: " << why);
    ways.emplace_back("without /proc", without_proc());
  }
  const std::vector<std::string> umask_022 = {"sh", "-c", "umask 022; exec \"$0\" \"$@\""};
  const uid_t user = unused_id(40000);
  const mode_t umask_was = umask(022);  // for the open that says what a new file gets
  for (const Program& program : programs()) {
    exe_ = program.exe;
    for (const uid_t who : {uid_t{0}, user}) {
      for (const auto& [way, wrapper] : ways) {
        SCOPED_TRACE(fs::path(program.exe).filename().string() +
                     (who == 0 ? " as root, " : " as an ordinary user, ") + way);
        prepare(kKinds[0], program, {who, unused_id(user + 1)});
        const std::string folder = place_.work.string();
        ASSERT_EQ(
            std::system(("setfacl -d -m u::rw-,u:nobody:rw-,g::r--,m::rw-,o::--- '" + folder + "'")
                            .c_str()),
            0);
        Standing expected;
        ASSERT_TRUE(may_open(who, place_.output, O_WRONLY | O_CREAT, &expected));
        std::vector<std::string> words = wrapper;
        words.insert(words.end(), umask_022.begin(), umask_022.end());
        const std::vector<std::string> as = as_user(who);
        words.insert(words.end(), as.begin(), as.end());
        const Outcome r = run({program.input}, words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(standing_of(place_.output), expected);
      }
    }
  }
  umask(umask_was);
}

// An output that is a file bind-mounted over its path (as containers mount
// single files) cannot be replaced by a rename, but an open may write it:
// it is written in place, where it is mounted, and stays mounted; the file
// under the mount keeps its bytes. As root and as an ordinary user.
TEST_F(OpenDecides, BindMountedOutputIsWrittenInPlace) {
  ASSERT_TRUE(fs::exists(kBackExe)) << "HANG2WAV_EXE names no program: " << kBackExe;
  // Mounts $0 over $1 in a mount namespace of its own and runs the rest:
  // status 97 where it cannot mount, 98 where $1 is no longer mounted after.
  const std::vector<std::string> mounted = {
      "unshare",
      "--mount",
      "--propagation",
      "private",
      "sh",
      "-c",
      "mount --bind \"$0\" \"$1\" || exit 97; target=$1; shift; \"$@\"; status=$?; "
      "mountpoint -q \"$target\" || status=98; exit $status"};
  const std::string kMounted = "the mounted file's bytes";
  const uid_t user = unused_id(40000);
  for (const Program& program : programs()) {
    exe_ = program.exe;
    for (const uid_t who : {uid_t{0}, user}) {
      SCOPED_TRACE(fs::path(program.exe).filename().string() +
                   (who == 0 ? " as root" : " as an ordinary user"));
      prepare(kKinds[1], program, {who, unused_id(user + 1)});  // the user's own file
      const fs::path source = place_.elsewhere / "mounted";
      write_file(source, kMounted);
      own(source, who, who, 0644);
      const std::vector<std::string> names_before = names();
      std::vector<std::string> words = mounted;
      words.insert(words.end(), {source.string(), place_.output.string()});
      const std::vector<std::string> as = as_user(who);
      words.insert(words.end(), as.begin(), as.end());
      const Outcome r = run({program.input}, words);
      if (r.status == 97) SKIP_FOR_WANT_OF("a bind mount (root with the right to mount)");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(read_file(source) == program.output_bytes) << "not the new bytes where mounted";
      EXPECT_EQ(read_file(place_.output), kOld) << "the file under the mount";
      EXPECT_EQ(names(), names_before) << "names made or lost";
    }
  }
}

}  // namespace

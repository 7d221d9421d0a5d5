// An output that already exists is replaced whole, and keeps what the user gave it: its
// permissions, its owner and group, and the links that lead to it.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t other_user = 65534; // nobody
constexpr gid_t other_group = 65534;

class ReplacedOutputTest : public ToolTest {
  protected:
    void SetUp() override {
        WaveLayout layout;
        layout.channels = 2;
        layout.samples = sine_samples(2000, 2, 9000);
        write_file(work / "p.wav", make_wave(layout));
        ASSERT_EQ(ksm({"-c", "p.wav"}).exit_status, 0);
        encoded = read_file(work / "p.adx");
        fs::remove(work / "p.adx");
    }

    static struct stat status_of(const fs::path& path) {
        struct stat status = {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        return status;
    }

    Bytes encoded;
    const Bytes old_output = {'o', 'l', 'd'};
};

TEST_F(ReplacedOutputTest, KeepsThePermissionBitsOwnerAndGroup) {
    write_file(work / "p.adx", old_output);
    ASSERT_EQ(chmod((work / "p.adx").c_str(), 0640), 0);
    const bool privileged = geteuid() == 0;
    if (privileged) {
        ASSERT_EQ(chown((work / "p.adx").c_str(), other_user, other_group), 0);
    }
    const ToolRun run = ksm({"-c", "p.wav"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(read_file(work / "p.adx"), encoded);
    const struct stat replaced = status_of(work / "p.adx");
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    if (privileged) {
        EXPECT_EQ(replaced.st_uid, other_user);
        EXPECT_EQ(replaced.st_gid, other_group);
    }
}

TEST_F(ReplacedOutputTest, ALinkedOutputHasItsTargetReplacedInTheTargetsFolder) {
    fs::create_directories(root / "store" / "deep");
    write_file(root / "store" / "deep" / "real.adx", old_output);
    fs::create_symlink("deep/real.adx", root / "store" / "hop.adx");
    fs::create_symlink("../store/hop.adx", work / "p.adx"); // a chain of two relative links
    const ToolRun run = ksm({"-c", "p.wav"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("successfully compressed to p.adx!\n")) << run.output;
    EXPECT_TRUE(fs::is_symlink(work / "p.adx"));
    EXPECT_TRUE(fs::is_symlink(root / "store" / "hop.adx"));
    EXPECT_EQ(read_file(root / "store" / "deep" / "real.adx"), encoded);
    EXPECT_EQ(directory_listing(root / "store" / "deep"), std::vector<std::string>{"real.adx"});

    // A link whose file does not exist yet gets it, where the link points.
    fs::create_symlink("../store/new.adx", work / "q.adx");
    fs::copy_file(work / "p.wav", work / "q.wav");
    EXPECT_EQ(ksm({"-c", "q.wav"}).exit_status, 0);
    EXPECT_EQ(read_file(root / "store" / "new.adx"), encoded);
    EXPECT_TRUE(fs::is_symlink(work / "q.adx"));
}

// The output is written to a new file and renamed, so a file with several names is replaced
// under the name given only; its other names keep the old content.
TEST_F(ReplacedOutputTest, AHardLinkedOutputIsSplit) {
    write_file(work / "p.adx", old_output);
    fs::create_hard_link(work / "p.adx", root / "other-name.adx");
    EXPECT_EQ(ksm({"-c", "p.wav"}).exit_status, 0);
    EXPECT_EQ(read_file(work / "p.adx"), encoded);
    EXPECT_EQ(read_file(root / "other-name.adx"), old_output);
}

// In a sticky folder (/tmp, say) only the owner may replace a file, however writable it is: the
// run is refused before it converts anything instead of failing at the rename.
TEST_F(ReplacedOutputTest, AnotherUsersFileInAStickyFolderIsRefusedUpFront) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user";
    }
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    fs::copy_file(work / "p.wav", shared / "p.wav");
    write_file(shared / "p.adx", old_output);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod((shared / "p.adx").c_str(), 0666), 0);
    ASSERT_EQ(chmod((shared / "p.wav").c_str(), 0644), 0);
    // The other user may not reach the build tree (a checkout in a private folder), so it runs a
    // copy of the tool and its library beside the shared folder.
    const fs::path tool = install_tool(KSM_CODEC);

    const ToolRun run = run_tool(tool, {"ksm", "-c", "p.wav"}, shared, {.user_id = other_user});
    EXPECT_TRUE(failed_with(run, "Error: File p.adx cannot be opened for writing\n"));
    EXPECT_EQ(read_file(shared / "p.adx"), old_output);
    EXPECT_EQ(directory_listing(shared), (std::vector<std::string>{"p.adx", "p.wav"}));

    // Root may rename over it, but the output would be the other user's to change: refused too.
    ASSERT_EQ(chown((shared / "p.adx").c_str(), other_user, other_group), 0);
    EXPECT_TRUE(failed_with(run_tool(tool, {"ksm", "-c", "p.wav"}, shared),
                            "Error: File p.adx cannot be opened for writing\n"));
    EXPECT_EQ(read_file(shared / "p.adx"), old_output);

    // Its own file there the other user replaces as anywhere else.
    EXPECT_EQ(run_tool(tool, {"ksm", "-c", "p.wav"}, shared, {.user_id = other_user}).exit_status,
              0);
    EXPECT_EQ(read_file(shared / "p.adx"), encoded);
}

// Another user who plants a link under the output name while the run works would choose the
// output's mode and owner: the run finds that the name no longer names what it checked, and
// replaces nothing.
TEST_F(ReplacedOutputTest, ALinkPlantedWhileTheRunWorksIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WaveLayout layout;
    layout.channels = 2;
    layout.samples = pcm16_bytes(noise_frames(10 * 44100, 2, 8000, 7));
    write_file(shared / "long.wav", make_wave(layout));
    const fs::path theirs = root / "theirs.adx";
    write_file(theirs, old_output);
    ASSERT_EQ(chown(theirs.c_str(), other_user, other_group), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 04777), 0);

    StartedTool started = start_tool(KSM_TOOL, {"ksm", "-c", "long.wav"}, shared);
    ASSERT_TRUE(temporary_file_appears(started, shared));
    fs::create_symlink(theirs, shared / "long.adx");
    ASSERT_EQ(lchown((shared / "long.adx").c_str(), other_user, other_group), 0);
    const ToolRun run = finish_tool(started);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(
        run.output.ends_with("Error: File long.adx cannot be opened for writing\n" + prompt))
        << run.output;
    EXPECT_TRUE(fs::is_symlink(shared / "long.adx"));
    EXPECT_EQ(read_file(theirs), old_output);
    EXPECT_EQ(directory_listing(shared), (std::vector<std::string>{"long.adx", "long.wav"}));
}

// A link or a second name can make the output name lead to the input: the input is never the
// output, whatever leads to it, and the output gets the "_" an equal name gets.
TEST_F(ReplacedOutputTest, AnOutputNameThatLeadsToTheInputGetsTheTrailingMark) {
    write_file(work / "g.adx", encoded);
    ASSERT_EQ(ksm({"-d", "g.adx"}).exit_status, 0);
    const Bytes decoded = read_file(work / "g.wav");
    fs::remove(work / "g.wav");
    write_file(work / "h.wav", read_file(work / "p.wav"));
    const Bytes wave = read_file(work / "h.wav");
    const struct {
        const char* name;
        void (*lead)(const fs::path& work);
        std::vector<std::string> arguments;
        const char* input;
        std::string output;
        const Bytes& expected;
    } cases[] = {
        {"a link to the wave",
         [](const fs::path& w) { fs::create_symlink("h.wav", w / "h.adx"); },
         {"-c", "h.wav"},
         "h.wav",
         "h.adx_",
         encoded},
        {"a link to the blocks",
         [](const fs::path& w) { fs::create_symlink("g.adx", w / "g.wav"); },
         {"-d", "g.adx"},
         "g.adx",
         "g.wav_",
         decoded},
        {"a hard link to the wave",
         [](const fs::path& w) { fs::create_hard_link(w / "h.wav", w / "h.adx"); },
         {"-c", "h.wav"},
         "h.wav",
         "h.adx_",
         encoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.lead(work);
        const ToolRun run = ksm(c.arguments);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(run.output.ends_with("to " + c.output + "!\n")) << run.output;
        EXPECT_EQ(read_file(work / c.input), c.input[0] == 'g' ? encoded : wave);
        EXPECT_EQ(read_file(work / c.output), c.expected);
        fs::remove(work / c.output);
        fs::remove(work / (c.input[0] == 'g' ? "g.wav" : "h.adx"));
    }
}

// Devices, FIFOs and directories under the output name (after links) are never replaced, and
// never opened for writing to find out.
TEST_F(ReplacedOutputTest, OnlyARegularFileIsReplaced) {
    ASSERT_EQ(mkfifo((work / "fifo.adx").c_str(), 0666), 0);
    const int reader = open((work / "fifo.adx").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Root could replace the system's /dev/null if the tool failed, so root gets a null device of
    // its own to link to.
    const fs::path null_device = geteuid() == 0 ? work / "null-device" : fs::path("/dev/null");
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    fs::create_symlink(null_device, work / "null.adx");
    fs::create_symlink("fifo.adx", work / "hop.adx");
    for (const char* output : {"fifo.adx", "null.adx", "hop.adx"}) {
        SCOPED_TRACE(output);
        const std::string input = fs::path(output).stem().string() + ".wav";
        fs::copy_file(work / "p.wav", work / input, fs::copy_options::overwrite_existing);
        const ToolRun run = ksm({"-c", input});
        EXPECT_TRUE(failed_with(run, "Error: File " + std::string(output) +
                                         " cannot be opened for writing\n"));
    }
    close(reader);
    EXPECT_TRUE(fs::is_fifo(work / "fifo.adx"));
    EXPECT_TRUE(fs::is_character_file(null_device));
    EXPECT_TRUE(fs::is_symlink(work / "null.adx"));
}

// The kernel gives up after 40 links; a longer chain is refused with every link left alone.
TEST_F(ReplacedOutputTest, AChainOfLinksLongerThanTheKernelFollowsIsRefused) {
    write_file(work / "end.adx", old_output);
    fs::create_symlink("end.adx", work / "link0");
    for (int hop = 1; hop <= 40; ++hop) {
        fs::create_symlink("link" + std::to_string(hop - 1), work / ("link" + std::to_string(hop)));
    }
    fs::create_symlink("link40", work / "p.adx"); // 42 links in all
    const ToolRun run = ksm({"-c", "p.wav"});
    EXPECT_EQ(run.output, failure_text("Error: File p.adx cannot be opened for writing\n"));
    EXPECT_EQ(read_file(work / "end.adx"), old_output);
    for (int hop = 0; hop <= 40; ++hop) {
        EXPECT_TRUE(fs::is_symlink(work / ("link" + std::to_string(hop)))) << hop;
    }
}

// A link that another user planted in a shared sticky folder (/tmp) may point at any file the
// victim can write; the kernel would not follow it, and neither does the tool.
TEST_F(ReplacedOutputTest, ALinkPlantedByAnotherUserInAStickyFolderIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    write_file(root / "precious.txt", old_output);
    fs::create_symlink(root / "precious.txt", shared / "p.adx");
    ASSERT_EQ(lchown((shared / "p.adx").c_str(), other_user, other_group), 0);
    fs::copy_file(work / "p.wav", shared / "p.wav");

    const ToolRun run = run_tool(KSM_TOOL, {"ksm", "-c", "p.wav"}, shared);
    EXPECT_TRUE(failed_with(run, "Error: File p.adx cannot be opened for writing\n"));
    EXPECT_EQ(read_file(root / "precious.txt"), old_output);
    EXPECT_TRUE(fs::is_symlink(shared / "p.adx"));

    // The folder owner's own link there is followed.
    ASSERT_EQ(lchown((shared / "p.adx").c_str(), 0, 0), 0);
    EXPECT_EQ(run_tool(KSM_TOOL, {"ksm", "-c", "p.wav"}, shared).exit_status, 0);
    EXPECT_EQ(read_file(root / "precious.txt"), encoded);
}

// The set-user-ID and set-group-ID bits survive for a user without privileges, whose writes
// after a chmod would clear them.
TEST_F(ReplacedOutputTest, ModesAreKeptWholeForAUserWithoutPrivileges) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user";
    }
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chown(work.c_str(), other_user, other_group), 0);
    for (const char* name : {"p.wav", "p.adx"}) {
        write_file(work / name, name[2] == 'w' ? read_file(work / "p.wav") : old_output);
        ASSERT_EQ(chown((work / name).c_str(), other_user, other_group), 0);
    }
    ASSERT_EQ(chmod((work / "p.adx").c_str(), 06755), 0);
    const fs::path tool = install_tool(KSM_CODEC);
    const ToolRun run = run_in_work(tool, {"-c", "p.wav"}, {.user_id = other_user});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(read_file(work / "p.adx"), encoded);
    EXPECT_EQ(status_of(work / "p.adx").st_mode & 07777, 06755u);

    // A new output gets the mode any new file gets, though it was written as 0600.
    const mode_t mask = umask(022);
    fs::remove(work / "p.adx");
    EXPECT_EQ(ksm({"-c", "p.wav"}).exit_status, 0);
    umask(mask);
    EXPECT_EQ(status_of(work / "p.adx").st_mode & 07777, 0644u);
}

} // namespace

namespace {

// The value of a POSIX ACL as the system.posix_acl_* attributes hold it: a version, then each
// entry's tag, permissions and user or group ID, little-endian.
struct AclEntry {
    std::uint16_t tag; // 1 owner, 2 named user, 4 owning group, 8 named group, 16 mask, 32 other
    std::uint16_t permissions;
    std::uint32_t id = 0xffffffff; // for named users and groups only
};

Bytes acl(std::initializer_list<AclEntry> entries) {
    Bytes value;
    append_le32(value, 2);
    for (const AclEntry& entry : entries) {
        append_le16(value, entry.tag);
        append_le16(value, entry.permissions);
        append_le32(value, entry.id);
    }
    return value;
}

// The attribute's value; nullopt when the file has none.
std::optional<Bytes> attribute(const fs::path& path, const char* name) {
    Bytes value(4096);
    const ssize_t got = lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
}

bool set_attribute(const fs::path& path, const char* name, const Bytes& value) {
    return lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// A replaced file keeps its ACL (with the group bits its mask gives) and the user's own
// attributes; a new output gets what any new file gets in a folder with a default ACL.
TEST_F(ReplacedOutputTest, KeepsTheAclAndTheUsersAttributes) {
    write_file(work / "p.adx", old_output);
    ASSERT_EQ(chmod((work / "p.adx").c_str(), 0640), 0);
    const Bytes access = acl({{1, 6}, {2, 6, other_user}, {4, 4}, {16, 6}, {32, 0}});
    const Bytes note = {'k', 'e', 'e', 'p'};
    if (!set_attribute(work / "p.adx", "system.posix_acl_access", access) ||
        !set_attribute(work / "p.adx", "user.note", note)) {
        GTEST_SKIP() << "the file system here takes no ACLs or user attributes";
    }
    const mode_t mode = status_of(work / "p.adx").st_mode;
    EXPECT_EQ(ksm({"-c", "p.wav"}).exit_status, 0);
    EXPECT_EQ(read_file(work / "p.adx"), encoded);
    EXPECT_EQ(attribute(work / "p.adx", "system.posix_acl_access"), access);
    EXPECT_EQ(attribute(work / "p.adx", "user.note"), note);
    EXPECT_EQ(status_of(work / "p.adx").st_mode, mode);

    // In a folder with a default ACL: a new output as a new file made there (touch), a replaced
    // file without an ACL still without one.
    const fs::path folder = root / "shared";
    fs::create_directory(folder);
    ASSERT_TRUE(set_attribute(folder, "system.posix_acl_default",
                              acl({{1, 7}, {2, 7, other_user}, {4, 5}, {16, 7}, {32, 5}})));
    fs::copy_file(work / "p.wav", folder / "p.wav");
    const int made = open((folder / "made-here").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(made, 0);
    close(made);
    EXPECT_EQ(run_tool(KSM_TOOL, {"ksm", "-c", "p.wav"}, folder).exit_status, 0);
    EXPECT_EQ(attribute(folder / "p.adx", "system.posix_acl_access"),
              attribute(folder / "made-here", "system.posix_acl_access"));
    EXPECT_EQ(status_of(folder / "p.adx").st_mode, status_of(folder / "made-here").st_mode);

    ASSERT_EQ(removexattr((folder / "p.adx").c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod((folder / "p.adx").c_str(), 0640), 0);
    EXPECT_EQ(run_tool(KSM_TOOL, {"ksm", "-c", "p.wav"}, folder).exit_status, 0);
    EXPECT_EQ(attribute(folder / "p.adx", "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(status_of(folder / "p.adx").st_mode & 07777, 0640u);
}

// Sets the append-only or immutable flag of a file or folder for as long as it lives.
class FileFlag {
  public:
    FileFlag(const fs::path& path, int flag) : path_(path), flag_(flag) { set_ = change(flag_); }
    ~FileFlag() {
        if (set_) {
            change(0);
        }
    }
    FileFlag(const FileFlag&) = delete;
    FileFlag& operator=(const FileFlag&) = delete;
    bool is_set() const { return set_; }

  private:
    bool change(int flags) const {
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        const bool changed = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            close(fd);
        }
        return changed;
    }
    fs::path path_;
    int flag_;
    bool set_ = false;
};

// What the system can tell before the conversion it is asked: an output or folder whose flags
// refuse the rename, a file mounted over the output. Refused at once, with no temporary file left.
TEST_F(ReplacedOutputTest, AnOutputThatCannotBeRenamedOverIsRefusedUpFront) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to set file flags and mount";
    }
    const fs::path folder = root / "folder";
    fs::create_directory(folder);
    fs::copy_file(work / "p.wav", folder / "p.wav");
    write_file(folder / "p.adx", old_output);
    const struct {
        const char* name;
        fs::path flagged;
        int flag;
    } flagged_cases[] = {
        {"an append-only output", folder / "p.adx", FS_APPEND_FL},
        {"an immutable output", folder / "p.adx", FS_IMMUTABLE_FL},
        {"an append-only folder", folder, FS_APPEND_FL},
    };
    for (const auto& c : flagged_cases) {
        SCOPED_TRACE(c.name);
        const FileFlag flag(c.flagged, c.flag);
        if (!flag.is_set()) {
            GTEST_SKIP() << "the file system here has no append-only and immutable flags";
        }
        EXPECT_TRUE(failed_with(run_tool(KSM_TOOL, {"ksm", "-c", "p.wav"}, folder),
                                "Error: File p.adx cannot be opened for writing\n"));
        EXPECT_EQ(directory_listing(folder), (std::vector<std::string>{"p.adx", "p.wav"}));
    }
    EXPECT_EQ(read_file(folder / "p.adx"), old_output);

    // A new output's temporary file could be made there, but never renamed into place.
    fs::remove(folder / "p.adx");
    {
        const FileFlag flag(folder, FS_APPEND_FL);
        EXPECT_TRUE(failed_with(run_tool(KSM_TOOL, {"ksm", "-c", "p.wav"}, folder),
                                "Error: File p.adx cannot be opened for writing\n"));
        EXPECT_EQ(directory_listing(folder), (std::vector<std::string>{"p.wav"}));
    }
    write_file(folder / "p.adx", old_output);

    if (!private_mounts_work()) {
        GTEST_SKIP() << "needs mount namespaces to mount a file over the output";
    }
    write_file(root / "mounted.adx", old_output);
    const ToolRun run = run_tool(
        KSM_TOOL, {"ksm", "-c", "p.wav"}, folder,
        {.private_mounts = {{(root / "mounted.adx").string(), (folder / "p.adx").string()}}});
    EXPECT_TRUE(failed_with(run, "Error: File p.adx cannot be opened for writing\n"));
    EXPECT_EQ(directory_listing(folder), (std::vector<std::string>{"p.adx", "p.wav"}));
    EXPECT_EQ(read_file(root / "mounted.adx"), old_output);
}

} // namespace

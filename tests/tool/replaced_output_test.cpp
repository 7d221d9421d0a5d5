// An output that already exists is replaced whole, and keeps what the user gave it: its
// permissions, its owner and group, and the links that lead to it.
#include "support/signals.hpp"
#include "tool/tool_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534;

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
        ASSERT_EQ(chown((work / "p.adx").c_str(), kOtherUser, kOtherGroup), 0);
    }
    const ToolRun run = ksm({"-c", "p.wav"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(read_file(work / "p.adx"), encoded);
    const struct stat replaced = status_of(work / "p.adx");
    EXPECT_EQ(replaced.st_mode & 07777, 0640u);
    if (privileged) {
        EXPECT_EQ(replaced.st_uid, kOtherUser);
        EXPECT_EQ(replaced.st_gid, kOtherGroup);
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

    const ToolRun run = run_tool(tool, {"ksm", "-c", "p.wav"}, shared, {.user_id = kOtherUser});
    EXPECT_TRUE(failed_with(run, "Error: File p.adx cannot be opened for writing\n"));
    EXPECT_EQ(read_file(shared / "p.adx"), old_output);
    EXPECT_EQ(directory_listing(shared), (std::vector<std::string>{"p.adx", "p.wav"}));

    // Its own file there it replaces as anywhere else.
    ASSERT_EQ(chown((shared / "p.adx").c_str(), kOtherUser, kOtherGroup), 0);
    EXPECT_EQ(run_tool(tool, {"ksm", "-c", "p.wav"}, shared, {.user_id = kOtherUser}).exit_status,
              0);
    EXPECT_EQ(read_file(shared / "p.adx"), encoded);
}

} // namespace

/*
 * Exercises SafeOutput, which writes a run's result through a temporary file. open_safe_output
 * creates that file beside the real target, and write_safe_output fills it. commit_safe_output
 * puts it in the target's place, while discard_safe_output removes it. Each test follows open,
 * write, then commit or discard on the fixture's one SafeOutput, and remove_guarded_file is the
 * clean-up the interrupt handlers call.
 */
#include "platform/temporary_file_guard.hpp"
#include "convert/safe_output.hpp"
#include "support/peers.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class SafeOutputTest : public testing::Test {
  protected:
    // Runs after every test, including ones that already discarded or committed, so a second
    // discard is expected to change nothing and no temporary file is left in the scratch folder.
    void TearDown() override {
        discard_safe_output(output);
        std::fclose(input);
    }
    ScratchDirectory scratch;
    // Initialized from scratch, which is declared first and so is constructed first.
    fs::path directory = scratch.path;
    SafeOutput output;
    std::FILE* input = std::tmpfile(); // the run's input, which no output may be
};

TEST_F(SafeOutputTest, ReplacesTheFileOnlyWhenCommitted) {
    const fs::path target = directory / "song.adx";
    write_file(target, {1, 2, 3});
    ASSERT_EQ(open_safe_output(output, target.c_str(), input), Fault::none);
    const Bytes fresh = {9, 8, 7, 6};
    ASSERT_TRUE(write_safe_output(output, fresh.data(), fresh.size()));
    EXPECT_EQ(read_file(target), (Bytes{1, 2, 3})) << "replaced before the commit";
    ASSERT_TRUE(commit_safe_output(output));
    EXPECT_EQ(read_file(target), fresh);
    // Only the target is listed, so the temporary file is gone once the commit succeeds.
    EXPECT_EQ(directory_listing(directory), std::vector<std::string>{"song.adx"});
}

TEST_F(SafeOutputTest, DiscardLeavesTheExistingFileAndNoTemporaryFile) {
    const fs::path target = directory / "song.adx";
    write_file(target, {1, 2, 3});
    ASSERT_EQ(open_safe_output(output, target.c_str(), input), Fault::none);
    const Bytes partial = {9, 9};
    ASSERT_TRUE(write_safe_output(output, partial.data(), partial.size()));
    discard_safe_output(output);
    EXPECT_EQ(read_file(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(directory_listing(directory), std::vector<std::string>{"song.adx"});
}

TEST_F(SafeOutputTest, CreatesNothingWhenDiscardedWithoutAFile) {
    ASSERT_EQ(open_safe_output(output, (directory / "new.wav").c_str(), input), Fault::none);
    discard_safe_output(output);
    // Opening already creates the temporary file, and discarding it leaves the folder as empty as
    // before.
    EXPECT_TRUE(directory_listing(directory).empty());
}

TEST_F(SafeOutputTest, WritesBesideTheOutputInItsOwnDirectory) {
    fs::create_directory(directory / "sub");
    ASSERT_EQ(open_safe_output(output, (directory / "sub" / "a.wav").c_str(), input), Fault::none);
    EXPECT_EQ(fs::path(output.temporary_name).parent_path(), directory / "sub");
    // The one entry is the temporary file that open has just created in sub.
    EXPECT_EQ(directory_listing(directory / "sub").size(), 1u);
}

TEST_F(SafeOutputTest, RefusesOutputsThatCannotBeWritten) {
    fs::create_directory(directory / "folder.wav");
    // A directory, a missing parent folder and a FIFO are each refused with cannot_write, and the
    // final listing shows no temporary file left behind by any of them.
    EXPECT_EQ(open_safe_output(output, (directory / "folder.wav").c_str(), input), Fault::cannot_write);
    EXPECT_EQ(open_safe_output(output, (directory / "missing" / "a.wav").c_str(), input), Fault::cannot_write);
    ASSERT_EQ(mkfifo((directory / "pipe.wav").c_str(), 0600), 0);
    EXPECT_EQ(open_safe_output(output, (directory / "pipe.wav").c_str(), input), Fault::cannot_write);
    EXPECT_EQ(directory_listing(directory), (std::vector<std::string>{"folder.wav", "pipe.wav"}));
}

TEST_F(SafeOutputTest, ReplacesTheFileALinkNamesInItsOwnFolder) {
    fs::create_directory(directory / "elsewhere");
    const fs::path target = directory / "elsewhere" / "song.wav";
    write_file(target, {5});
    fs::create_symlink("elsewhere/song.wav", directory / "out.wav");
    ASSERT_EQ(open_safe_output(output, (directory / "out.wav").c_str(), input), Fault::none);
    // The link is followed: the temporary file goes in the folder of the file it names, the commit
    // rewrites that file, and out.wav stays a link.
    EXPECT_EQ(fs::path(output.temporary_name).parent_path(), directory / "elsewhere");
    const Bytes fresh = {7};
    ASSERT_TRUE(write_safe_output(output, fresh.data(), fresh.size()));
    ASSERT_TRUE(commit_safe_output(output));
    EXPECT_TRUE(fs::is_symlink(directory / "out.wav"));
    EXPECT_EQ(read_file(target), fresh);
}

// What the signal and console handlers do when a run is stopped.
TEST_F(SafeOutputTest, TheInterruptCleanUpRemovesOnlyAnUncommittedTemporaryFile) {
    const fs::path target = directory / "song.adx";
    write_file(target, {1, 2, 3});
    ASSERT_EQ(open_safe_output(output, target.c_str(), input), Fault::none);
    // Before a commit the clean-up deletes the temporary file but leaves the old target bytes as
    // they were.
    remove_guarded_file();
    EXPECT_EQ(directory_listing(directory), std::vector<std::string>{"song.adx"});
    EXPECT_EQ(read_file(target), (Bytes{1, 2, 3}));
    discard_safe_output(output);

    ASSERT_EQ(open_safe_output(output, target.c_str(), input), Fault::none);
    const Bytes fresh = {4};
    ASSERT_TRUE(write_safe_output(output, fresh.data(), fresh.size()));
    ASSERT_TRUE(commit_safe_output(output));
    // After the commit nothing is guarded, so the same clean-up leaves the new contents in place.
    remove_guarded_file();
    EXPECT_EQ(read_file(target), fresh);
}

} // namespace

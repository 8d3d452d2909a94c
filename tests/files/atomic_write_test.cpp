/*
 * Checks write_file_atomically against real files in a temporary folder: the bytes written, the
 * permissions and links it must preserve, and the failures it must report. Listing the folder
 * afterwards exposes any temporary file left behind.
 */
#include "files/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "files/temp_folder.h"

namespace sormavine {
namespace {

using test::read_file;
using test::TempFolder;
using test::write_file;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(AtomicWrite, CreatesReplacesAndLeavesNoTemporaryFile) {
    TempFolder folder;
    // Longer than the new content, so a write that failed to truncate would leave a visible tail.
    write_file(folder.path("existente.pdf"), "an earlier, longer copy of the report");
    ::chmod(folder.path("existente.pdf").c_str(), 0640);

    for (const char* name : {"novo.pdf", "existente.pdf", "sem-extensao"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write_file_atomically(folder.path(name), bytes_of("%PDF-1.7 new")));
        EXPECT_EQ(read_file(folder.path(name)), "%PDF-1.7 new");
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"existente.pdf", "novo.pdf", "sem-extensao"}));
    struct stat info {};
    ASSERT_EQ(::stat(folder.path("existente.pdf").c_str(), &info), 0);
    // Replacing a file must keep its permissions; the mask drops the file-type bits that st_mode
    // also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(AtomicWrite, WritesThroughASymbolicLink) {
    TempFolder folder;
    write_file(folder.path("alvo.pdf"), "old");
    std::filesystem::create_symlink(folder.path("alvo.pdf"), folder.path("atalho.pdf"));
    ASSERT_TRUE(write_file_atomically(folder.path("atalho.pdf"), bytes_of("%PDF-new")));
    // Renaming a new file over the link would turn it into a regular file and leave the target
    // old.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("atalho.pdf")));
    EXPECT_EQ(read_file(folder.path("alvo.pdf")), "%PDF-new");
}

TEST(AtomicWrite, UnwritablePlacesFail) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path("pasta"));
    // In turn: a missing parent folder, an existing directory, the same with a trailing slash, and
    // an empty path.
    for (const std::string& path : {folder.path("faltando/laudo.pdf"), folder.path("pasta"), folder.path("pasta/"),
                                    std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(write_file_atomically(path, bytes_of("%PDF-")));
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"pasta"});
}

TEST(AtomicWrite, AFailedWriteKeepsTheEarlierCopy) {
    TempFolder folder;
    write_file(folder.path("laudo.pdf"), "earlier copy");
    // The file-size limit makes the write fail halfway, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Lowers only the soft limit, so the process may raise it again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = write_file_atomically(folder.path("laudo.pdf"), std::vector<std::uint8_t>(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);

    // Checked only after the limit is restored, because a failing ASSERT returns at once and would
    // leave later tests under the 4096-byte limit.
    ASSERT_FALSE(written);
    // This error is seen only because SIGXFSZ is ignored; by default the signal would end the
    // process.
    EXPECT_EQ(written.error(), EFBIG);
    EXPECT_EQ(read_file(folder.path("laudo.pdf")), "earlier copy");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"laudo.pdf"});
}

}  // namespace
}  // namespace sormavine

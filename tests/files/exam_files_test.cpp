// Picking exam files through a scripted dialog, with real files written by
// the test: the limits in their order, the preparation, all-or-nothing
// staging and discarding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "files/exam_files.h"
#include "files/fake_file_dialog.h"
#include "files/picked_file.h"
#include "files/temp_folder.h"
#include "media/fixtures.h"

namespace sormavine::test {
namespace {

using namespace std::chrono_literals;

// One refusal shared by several causes: too many files, too many bytes, an empty or unreadable
// file, and a repeated id.
const Json kLimits = {{"code", "invalid_file"}, {"message", "Selecione até 5 imagens ou PDFs, somando no máximo 12 MB."}};
const Json kUnsupportedImage = {
    {"code", "unsupported_file"},
    {"message", "Use imagens JPEG, PNG ou WebP, ou arquivos PDF. HEIC/HEIF ainda não é compatível no desktop."}};

// An RGB pattern that varies from pixel to pixel; the casts wrap at 256, so x = 300 gives a red
// value of 44.
media::Image photo(std::uint32_t w, std::uint32_t h) {
    return make_pixels(w, h, 3, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                           static_cast<std::uint8_t>(x ^ y)};
    });
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class PickExamFiles : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::move(*AppState::create_with("http://127.0.0.1:9/", nullptr));
        // The state and the fixture share one dialog, so an answer scripted later in a test
        // reaches the command.
        state->file_dialog = dialog;
    }

    // A file in the test's folder, its path.
    std::string file(const std::string& name, const std::string& content) {
        write_file(folder.path(name), content);
        return folder.path(name);
    }
    // Puts a file of the given size straight into the registry, past the dialog and all checks. It
    // counts towards a pick's limits when its id is passed in `current`.
    Uuid held(std::size_t size) {
        Uuid id = Uuid::new_v4();
        state->staged_files.stage({{id, StagedFile{std::vector<std::uint8_t>(size, 'h'), "held.jpg", "image/jpeg"}}});
        return id;
    }
    std::vector<Uuid> staged_ids() {
        std::vector<Uuid> out;
        for (const auto& [id, file] : state->staged_files.snapshot()) out.push_back(id);
        return out;
    }
    // `current` lists the ids the caller already holds. The call goes through the command table
    // and run_command, so argument parsing and the JSON reply are tested along with the picking
    // itself.
    CommandReply pick(const Json& current = Json::array()) {
        CommandCall call;
        call.name = "pick_worksheet_files";
        call.args = {{"current", current}};
        return run_command(*find_command(call.name), *state, call);
    }
    // Picks `paths`; expects the error and the registry as it was.
    void expect_refused(const std::vector<std::string>& paths, const Json& error, const Json& current = Json::array()) {
        // Comparing the ids before and after shows all-or-nothing staging: a file accepted early
        // in a refused pick must not stay behind. An empty `paths` becomes an empty vector in the
        // answer, which is a reply without files and not a cancel.
        auto before = staged_ids();
        dialog->answer = paths;
        auto reply = pick(current);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(Json::parse(reply.json_text), error);
        EXPECT_EQ(staged_ids(), before);
    }

    // Members are destroyed in reverse order, so the state goes first, while the dialog and the
    // folder with the test's files still exist.
    TempFolder folder;
    std::shared_ptr<FakeFileDialog> dialog = std::make_shared<FakeFileDialog>();
    std::unique_ptr<AppState> state;
};

TEST_F(PickExamFiles, AMixedPickIsStagedInDialogOrder) {
    // The upper-case extension and the space show that neither stops a file from being accepted.
    auto png = file("Exame Final.PNG", text_of(png_of(photo(700, 300))));
    auto pdf = file("Planilha Morfológica.pdf", simple_pdf(10));
    auto jpeg = file("rotated.jpeg", text_of(with_jpeg_exif(jpeg_file(photo(400, 300)), exif_tiff(6, false))));
    dialog->answer = {png, pdf, jpeg};
    auto reply = pick();
    ASSERT_TRUE(reply.ok) << reply.json_text;

    ASSERT_EQ(dialog->requests.size(), 1u);
    const auto& request = dialog->requests[0];
    EXPECT_EQ(request.kind, FileDialogKind::OpenMultiple);
    EXPECT_EQ(request.title, "Selecionar imagens ou arquivos PDF do exame");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Imagens e PDF");
    EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "webp", "pdf"}));

    // ordered_json keeps the keys in the order in which the reply wrote them, so the comparison
    // with `keys` below checks their order as well as their names.
    auto views = nlohmann::ordered_json::parse(reply.json_text);
    ASSERT_EQ(views.size(), 3u);
    const std::vector<std::string> keys = {"id",     "fileName", "outputBytes", "kind",
                                           "width",  "height",   "pageCount",   "previewDataUrl"};
    for (const auto& view : views) {
        std::vector<std::string> seen;
        for (const auto& item : view.items()) seen.push_back(item.key());
        EXPECT_EQ(seen, keys);
    }
    // A picked PNG is staged as a JPEG, and its extension changes with it.
    EXPECT_EQ(views[0]["fileName"], "Exame Final.jpg");
    EXPECT_EQ(views[0]["kind"], "image");
    EXPECT_EQ(views[0]["width"], 700);
    EXPECT_EQ(views[0]["height"], 300);
    EXPECT_TRUE(views[0]["pageCount"].is_null());
    EXPECT_TRUE(views[0]["previewDataUrl"].get<std::string>().starts_with("data:image/jpeg;base64,/9j/"));
    EXPECT_EQ(views[1]["fileName"], "Planilha Morfológica.pdf");
    EXPECT_EQ(views[1]["kind"], "pdf");
    EXPECT_EQ(views[1]["pageCount"], 10);
    // The PDF's byte count is that of the picked file, while images are encoded anew.
    EXPECT_EQ(views[1]["outputBytes"], simple_pdf(10).size());
    EXPECT_TRUE(views[1]["width"].is_null() && views[1]["height"].is_null() && views[1]["previewDataUrl"].is_null());
    // Orientation 6: a 400 x 300 photo stands upright as 300 x 400.
    EXPECT_EQ(views[2]["width"], 300);
    EXPECT_EQ(views[2]["height"], 400);

    const auto staged_files = state->staged_files.snapshot();
    ASSERT_EQ(staged_files.size(), 3u);
    for (const auto& view : views) {
        auto id = Uuid::parse(view["id"].get<std::string>());
        ASSERT_TRUE(id);
        EXPECT_EQ(view["id"], id->to_string());
        // The view and the registry must agree: `at` throws if the id was never staged, and size,
        // name and MIME type are compared with what the reply promised.
        const auto& staged = staged_files.at(*id);
        EXPECT_EQ(staged.bytes.size(), view["outputBytes"].get<std::size_t>());
        EXPECT_EQ(staged.file_name, view["fileName"]);
        EXPECT_EQ(staged.mime, view["kind"] == "pdf" ? "application/pdf" : "image/jpeg");
    }
    // Reads the size from the staged bytes themselves, so the rotation must be in the picture and
    // not only in the view's numbers.
    auto jpeg_info_of = jpeg_info(staged_files.at(*Uuid::parse(views[2]["id"].get<std::string>())).bytes);
    EXPECT_EQ(jpeg_info_of.width, 300);
    EXPECT_EQ(jpeg_info_of.height, 400);
}

TEST_F(PickExamFiles, CancelAndCurrentChecks) {
    Uuid a = held(100);
    // A cancel succeeds with an empty list and leaves the file already held alone.
    dialog->answer = std::nullopt;
    auto reply = pick(Json::array({a.to_string()}));
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json_text, "[]");
    EXPECT_EQ(staged_ids(), std::vector<Uuid>{a});

    // The dialog answered, but with no local file: no cancel, a refusal.
    expect_refused({}, kLimits, Json::array({a.to_string()}));

    // A dialog that could not be shown is not a cancel.
    dialog->unavailable = true;
    EXPECT_FALSE(pick().ok);
    dialog->unavailable = false;

    // Six ids or a repeated id: refused before the dialog opens.
    dialog->requests.clear();
    Json six = Json::array();
    // One byte each, so the number of ids is what refuses the pick and not their total size.
    for (int i = 0; i < 6; ++i) six.push_back(held(1).to_string());
    expect_refused({}, kLimits, six);
    // Two entries are within the count of five, so the repetition alone is the reason for the
    // refusal.
    expect_refused({}, kLimits, Json::array({a.to_string(), a.to_string()}));
    // An id that was never staged gets an error of its own, which asks for a new selection.
    expect_refused({}, {{"code", "staged_file_not_found"}, {"message", "Selecione os arquivos do exame novamente."}},
                   Json::array({Uuid::new_v4().to_string()}));
    EXPECT_TRUE(dialog->requests.empty());

    // Five held: the dialog opens, and any pick is over the count.
    Json five = Json::array();
    // Takes five of the six files staged above; the refusals in between left them in the registry.
    for (int i = 0; i < 5; ++i) five.push_back(six[i]);
    expect_refused({file("a.pdf", simple_pdf(1))}, kLimits, five);
    // The list was empty just before, so this one request belongs to the pick with five held
    // files.
    EXPECT_EQ(dialog->requests.size(), 1u);
}

TEST_F(PickExamFiles, SizeLimitsOnDiskAndRunningTotal) {
    auto good = file("good.pdf", simple_pdf(1));
    // The empty file comes last, after two good ones, and still nothing may be staged.
    expect_refused({good, file("b.pdf", simple_pdf(2)), file("empty.jpg", "")}, kLimits);

    auto over = folder.path("over.jpg");
    // The comma expression writes the file first and then yields its path, because resize_file
    // needs an existing file. Growing it to one byte over the limit takes no real data.
    std::filesystem::resize_file((write_file(over, "x"), over), kMaxStagedBytes + 1);
    expect_refused({over}, kLimits);

    // Held files plus a picked 400-byte file: one byte over, then exactly at the limit.
    std::string pdf = simple_pdf(1);
    // Guards the padding below: the subtraction is unsigned and would wrap to a huge count if the
    // PDF were longer than 400 bytes.
    ASSERT_LT(pdf.size(), 400u);
    pdf.append(400 - pdf.size(), '\n');
    auto small = file("small.pdf", pdf);
    // Limit - 400 + 1 held plus 400 picked makes the limit + 1, so the pick is refused.
    Uuid big = held(kMaxStagedBytes - 400 + 1);
    expect_refused({small}, kLimits, Json::array({big.to_string()}));
    // Limit - 400 held plus 400 picked is exactly the limit, which is allowed. `big` is still in
    // the registry, so this also shows that only the ids passed in `current` count towards the
    // total.
    Uuid fits = held(kMaxStagedBytes - 400);
    dialog->answer = {small};
    EXPECT_TRUE(pick(Json::array({fits.to_string()})).ok);
}

// Bytes this process has read through read() and its kin so far.
std::uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // Each line of the file is a name with a colon and a number, so reading in pairs walks it line
    // by line. The rchar count includes reads served from the page cache, so a cached file cannot
    // hide a read.
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

TEST_F(PickExamFiles, AFileOverTheLimitsIsRefusedUnread) {
    auto over = folder.path("over.jpg");
    write_file(over, "x");
    std::filesystem::resize_file(over, kMaxStagedBytes + 1);
    // Leaves room for 10 bytes, so the 1 MiB file, well within the limit by itself, goes over it
    // in the running total.
    Uuid big = held(kMaxStagedBytes - 10);
    auto mebibyte = folder.path("mebibyte.pdf");
    write_file(mebibyte, "%");
    std::filesystem::resize_file(mebibyte, 1 << 20);
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        Json current;
    } cases[] = {
        {"one file over the limit", {over}, Json::array()},
        {"the running total over the limit", {mebibyte}, Json::array({big.to_string()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = bytes_read_so_far();
        expect_refused(c.paths, kLimits, c.current);
        // Reading /proc/self/io is counted too, so the difference is not zero; 4096 leaves room
        // for that, while reading either file in full would go far beyond it.
        EXPECT_LT(bytes_read_so_far() - before, 4096u);
    }
}

TEST_F(PickExamFiles, FilesThatCannotBeReadOrPrepared) {
    auto good = file("good.pdf", simple_pdf(1));
    std::filesystem::create_directory(folder.path("folder.pdf"));
    // Opening a FIFO for reading normally blocks until a writer comes, and here none ever does.
    ASSERT_EQ(::mkfifo(folder.path("fifo.jpg").c_str(), 0600), 0);
    const std::array<std::uint8_t, 43> gif = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
        0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    std::string jpeg = text_of(jpeg_file(photo(64, 64)));
    // /dev/zero never reaches an end, so a read without a bound would not finish. The link's own
    // name looks like an ordinary image.
    std::filesystem::create_symlink("/dev/zero", folder.path("zero.jpg"));

    // Cases that list `good` first check that a valid file is not staged when a later one fails.
    // Eleven pages is one over the limit; the mixed pick above has ten accepted.
    struct Case {
        std::string name;
        std::vector<std::string> paths;
        Json error;
    } cases[] = {
        {"directory", {good, folder.path("folder.pdf")}, kLimits},
        {"fifo", {folder.path("fifo.jpg")}, kLimits},
        {"device behind a symlink", {folder.path("zero.jpg")}, kLimits},
        {"deleted after the dialog", {folder.path("gone.jpg")}, kLimits},
        {"root", {"/"}, kLimits},
        {"eleven pages", {good, file("long.pdf", simple_pdf(11))},
         {{"code", "invalid_file"}, {"message", "Cada PDF deve ter entre 1 e 10 páginas."}}},
        {"encrypted", {file("locked.pdf", encrypted_pdf(1, "", "owner"))},
         {{"code", "unsupported_file"}, {"message", "PDF protegido por senha não é compatível."}}},
        {"damaged pdf", {file("broken.pdf", "%PDF-1.7\nnothing here")},
         {{"code", "unsupported_file"}, {"message", "O PDF selecionado é inválido ou protegido por senha."}}},
        {"gif", {file("anim.gif", std::string(gif.begin(), gif.end()))}, kUnsupportedImage},
        {"truncated jpeg", {file("cut.jpg", jpeg.substr(0, jpeg.size() / 2))}, kUnsupportedImage},
        {"too wide", {file("wide.png", text_of(png_file({.width = 20001, .height = 1, .header_only = true})))},
         kUnsupportedImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // None may wait on its file: a FIFO or a device would otherwise hold
        // the pick until the test's own time limit.
        auto started = std::chrono::steady_clock::now();
        expect_refused(c.paths, c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    }
    // All cases share one registry, so this covers every refusal above at once.
    EXPECT_TRUE(staged_ids().empty());
}

TEST_F(PickExamFiles, ReadingStopsAtTheLimit) {
    auto path = file("a.bin", std::string(1000, 'a'));
    auto opened = PickedFile::open(path);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size_on_disk(), 1000u);
    // Reading stops one byte past the limit: 11 bytes for a limit of 10. That extra byte tells the
    // caller that the file is too long, without the other 989 being read.
    auto read = opened->read(10);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 11u);
    auto again = PickedFile::open(path);
    ASSERT_TRUE(again);
    // With a limit above the file's size, the read ends at the end of the file.
    read = again->read(5000);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 1000u);

    // A trailing slash is ignored, `..` names no file, and a byte that is not valid UTF-8 is
    // replaced by U+FFFD, so the name can go into JSON.
    for (auto [path_text, name] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"/tmp/a/Exame.pdf", "Exame.pdf"},
             {"/tmp/a/", "a"},
             {"/tmp/a/..", std::nullopt},
             {"/tmp/\xFF.pdf", "\xEF\xBF\xBD.pdf"}}) {
        EXPECT_EQ(picked_file_name(path_text), name) << path_text;
    }
}

TEST_F(PickExamFiles, DiscardFreesAndForgetsUnknownIds) {
    dialog->answer = {file("a.pdf", simple_pdf(1))};
    auto views = Json::parse(pick().json_text);
    ASSERT_EQ(views.size(), 1u);
    CommandCall call;
    call.name = "discard_worksheet_file";
    // The same id twice, then one never staged: discarding something that is already gone succeeds
    // like the first time, so a caller may repeat it.
    for (const auto& id : {views[0]["id"].get<std::string>(), views[0]["id"].get<std::string>(),
                           Uuid::new_v4().to_string()}) {
        call.args = {{"id", id}};
        auto reply = run_command(*find_command(call.name), *state, call);
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.json_text, "null");
    }
    EXPECT_TRUE(staged_ids().empty());
}

}  // namespace
}  // namespace sormavine::test

#include <gtest/gtest.h>

#include <functional>

#include "commands/app_state.h"
#include "commands/report_commands.h"
#include "files/fake_file_dialog.h"
#include "files/temp_folder.h"
#include "pdf/pdf_messages.h"
#include "pdf_test_support.h"

namespace sormavine {
namespace {

using test::FakeFileDialog;
using test::pdf_download;
using test::read_file;
using test::TempFolder;

constexpr const char* kReport = "0d3f7a52-9c1b-4e2a-8b6d-5f4e3c2b1a09";

struct SaveFixture {
    std::unique_ptr<AppState> state;
    std::shared_ptr<FakeFileDialog> dialog = std::make_shared<FakeFileDialog>();
    TempFolder folder;
    std::string document = "%PDF-1.7\n" + std::string(200000, 'p') + "\n%%EOF";
    Uuid handle;

    SaveFixture() {
        state = std::move(*AppState::create_with("http://127.0.0.1:9/", nullptr));
        state->file_dialog = dialog;
        handle = state->pdf_store.insert(pdf_download(kReport, document))->handle;
    }

    CommandOutcome save() { return commands::save_report_pdf(*state, handle); }
};

void expect_error(const CommandOutcome& outcome, ErrorKind kind) {
    ASSERT_FALSE(outcome.has_value());
    auto* error = std::get_if<CommandError>(&outcome.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, CommandError::of(kind));
}

TEST(SaveReportPdf, ChosenPathGetsTheIdenticalDocument) {
    SaveFixture f;
    test::write_file(f.folder.path("existente.pdf"), "older contents");
    for (const char* name : {"copia.pdf", "existente.pdf", "sem-extensao"}) {
        SCOPED_TRACE(name);
        f.dialog->answer = {f.folder.path(name)};
        auto outcome = f.save();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->text(), "true");
        EXPECT_EQ(read_file(f.folder.path(name)), f.document);
    }
    EXPECT_EQ(f.folder.names(), (std::vector<std::string>{"copia.pdf", "existente.pdf", "sem-extensao"}));
    EXPECT_TRUE(f.state->pdf_store.get(f.handle).has_value());

    const auto& request = f.dialog->requests.front();
    EXPECT_EQ(request.kind, FileDialogKind::Save);
    EXPECT_EQ(request.title, "Salvar cópia do laudo");
    EXPECT_EQ(request.suggested_name, std::string("laudo-") + kReport + ".pdf");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Documento PDF");
    EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"pdf"});
}

TEST(SaveReportPdf, CancelWritesNothingAndAnswersFalse) {
    SaveFixture f;
    auto outcome = f.save();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->text(), "false");
    EXPECT_EQ(f.dialog->requests.size(), 1u);
    EXPECT_TRUE(f.folder.names().empty());
}

TEST(SaveReportPdf, ADialogThatCannotOpenFailsWithSaveFailed) {
    SaveFixture f;
    f.dialog->unavailable = true;
    expect_error(f.save(), pdf_errors::kSaveFailed);
    EXPECT_EQ(f.dialog->requests.size(), 1u);
    EXPECT_TRUE(f.folder.names().empty());
}

TEST(SaveReportPdf, UnknownHandleFailsBeforeAnyDialog) {
    SaveFixture f;
    f.handle = Uuid::new_v4();
    expect_error(f.save(), pdf_errors::kNotFound);
    EXPECT_TRUE(f.dialog->requests.empty());
}

TEST(SaveReportPdf, DiscardWhileTheDialogIsOpenStillWritesTheWholeFile) {
    SaveFixture f;
    f.dialog->answer = {f.folder.path("laudo.pdf")};
    f.dialog->while_open = [&] {
        ASSERT_TRUE(f.state->pdf_store.discard(f.handle));
        for (int i = 0; i < 4; ++i) f.state->pdf_store.insert(pdf_download(kReport, "%PDF-other"));
    };
    auto outcome = f.save();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->text(), "true");
    EXPECT_EQ(read_file(f.folder.path("laudo.pdf")), f.document);
}

TEST(SaveReportPdf, UnwritablePathFailsWithSaveFailed) {
    SaveFixture f;
    f.dialog->answer = {f.folder.path("nao-existe/laudo.pdf")};
    expect_error(f.save(), pdf_errors::kSaveFailed);
    EXPECT_TRUE(f.folder.names().empty());
}

}  // namespace
}  // namespace sormavine

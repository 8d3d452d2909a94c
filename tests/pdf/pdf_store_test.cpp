#include "pdf/pdf_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/app_state.h"
#include "commands/report_commands.h"
#include "pdf/pdf_messages.h"
#include "pdf_test_support.h"

namespace sormavine {
namespace {

using test::pdf_download;
using test::text_of;

constexpr const char* kReport = "0D3F7A52-9C1B-4E2A-8B6D-5F4E3C2B1A09";

std::vector<Uuid> insert_many(PdfStore& store, int count) {
    std::vector<Uuid> handles;
    for (int i = 0; i < count; ++i) {
        auto stored = store.insert(pdf_download(kReport, "%PDF-" + std::to_string(i)));
        EXPECT_TRUE(stored.has_value());
        handles.push_back(stored->handle);
    }
    return handles;
}

TEST(PdfStore, InsertReplyNamesTheReportNotTheHandle) {
    PdfStore store;
    auto download = pdf_download(kReport);
    download.charged_cents = 150;
    auto stored = store.insert(std::move(download));
    ASSERT_TRUE(stored.has_value());

    const std::string report = "0d3f7a52-9c1b-4e2a-8b6d-5f4e3c2b1a09";
    std::string handle = stored->handle.to_string();
    EXPECT_EQ(handle.size(), 36u);
    EXPECT_EQ(stored->handle.bytes()[6] >> 4, 4);  // version 4
    EXPECT_EQ(stored->url, "sormavine-pdf://localhost/" + handle);
    EXPECT_EQ(stored->url.size(), 62u);
    EXPECT_EQ(stored->file_name, "laudo-" + report + ".pdf");
    EXPECT_EQ(stored->file_name.size(), 46u);

    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    expected["handle"] = handle;
    expected["url"] = "sormavine-pdf://localhost/" + handle;
    expected["reportId"] = report;
    expected["fileName"] = "laudo-" + report + ".pdf";
    expected["chargedCents"] = 150;
    expected["balanceCents"] = nullptr;
    EXPECT_EQ(stored->to_json().dump(), expected.dump());

    EXPECT_EQ(*store.get_named(stored->handle), "laudo-" + report + ".pdf");
    EXPECT_EQ(text_of(**store.get(stored->handle)), "%PDF-1.7 test");
}

TEST(PdfStore, FifthInsertEvictsTheFirstEvenWhenJustLookedUp) {
    PdfStore store;
    auto handles = insert_many(store, 4);
    for (const auto& handle : handles) EXPECT_TRUE(store.get(handle).has_value());
    ASSERT_TRUE(store.get(handles[0]).has_value());

    auto fifth = store.insert(pdf_download(kReport, "%PDF-5"));
    ASSERT_TRUE(fifth.has_value());
    auto evicted = store.get(handles[0]);
    ASSERT_FALSE(evicted.has_value());
    EXPECT_EQ(evicted.error(), CommandError::of(pdf_errors::kNotFound));
    EXPECT_FALSE(store.get_named(handles[0]).has_value());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(text_of(**store.get(handles[i])), "%PDF-" + std::to_string(i));
    EXPECT_EQ(text_of(**store.get(fifth->handle)), "%PDF-5");
}

TEST(PdfStore, DiscardFreesASlotAndRepeatsQuietly) {
    PdfStore store;
    auto handles = insert_many(store, 4);
    ASSERT_TRUE(store.discard(handles[2]).has_value());
    ASSERT_TRUE(store.discard(handles[2]).has_value());
    ASSERT_TRUE(store.discard(Uuid::new_v4()).has_value());

    ASSERT_TRUE(store.insert(pdf_download(kReport)).has_value());
    for (int i : {0, 1, 3}) EXPECT_TRUE(store.get(handles[i]).has_value()) << i;
    EXPECT_FALSE(store.get(handles[2]).has_value());
}

TEST(PdfStore, CopiesOfOneReportAreSeparateEntries) {
    PdfStore store;
    auto first = store.insert(pdf_download(kReport));
    auto second = store.insert(pdf_download(kReport));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->handle, second->handle);
    EXPECT_EQ(*store.get_named(first->handle), *store.get_named(second->handle));
    insert_many(store, 2);
    store.insert(pdf_download(kReport));
    EXPECT_FALSE(store.get(first->handle).has_value());
    EXPECT_TRUE(store.get(second->handle).has_value());
}

TEST(PdfStore, BytesTakenBeforeADiscardStayWhole) {
    PdfStore store;
    auto stored = store.insert(pdf_download(kReport, "%PDF-1.4 whole document"));
    ASSERT_TRUE(stored);
    auto bytes = store.get(stored->handle);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(store.discard(stored->handle));
    insert_many(store, 4);
    EXPECT_EQ(text_of(**bytes), "%PDF-1.4 whole document");
}

TEST(PdfStore, AFailedChangeBreaksTheStoreForGood) {
    bool fail_next = false;
    PdfStore store([&] {
        if (fail_next) throw std::runtime_error("lost in the middle");
    });
    auto kept = store.insert(pdf_download(kReport));
    ASSERT_TRUE(kept);

    fail_next = true;
    auto unavailable = CommandError::of(pdf_errors::kStoreUnavailable);
    EXPECT_EQ(store.discard(kept->handle).error(), unavailable);
    fail_next = false;

    EXPECT_EQ(store.insert(pdf_download(kReport)).error(), unavailable);
    EXPECT_EQ(store.get(kept->handle).error(), unavailable);
    EXPECT_EQ(store.get_named(kept->handle).error(), unavailable);
    EXPECT_EQ(store.discard(kept->handle).error(), unavailable);
}

TEST(PdfStore, DiscardCommandRepliesNullOrTheStoreError) {
    auto created = AppState::create_with("http://127.0.0.1:9/", nullptr);
    ASSERT_TRUE(created);
    AppState& state = **created;
    auto stored = state.pdf_store.insert(pdf_download(kReport));
    ASSERT_TRUE(stored);

    for (int i = 0; i < 2; ++i) {
        auto outcome = commands::discard_report_pdf(state, stored->handle);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->text(), "null");
    }
    EXPECT_FALSE(state.pdf_store.get(stored->handle).has_value());
    EXPECT_TRUE(commands::discard_report_pdf(state, Uuid::new_v4()).has_value());
}

}  // namespace
}  // namespace sormavine

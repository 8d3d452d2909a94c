/*
 * Builds small PDFs in memory and checks how many pages inspection reports or which error it
 * returns. Most files go through the table in Outcomes, which calls inspect_pdf. The budget test
 * calls read_pdf_structure directly, because there it can choose the decompression limit. The last
 * test feeds hand-computed bytes to the stream decoders, each writing into its own buffer sink.
 */
#include "media/pdf_inspection.h"

#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>

#include "fixtures.h"
#include "media/pdf_decoders.h"
#include "media/pdf_structure.h"

namespace sormavine::test {
namespace {

// Errors are compared as whole values, so a changed code or message fails the table. This one
// covers damaged files as well as files that need a user password.
const CommandError kUnreadable =
    CommandError::make("unsupported_file", "O PDF selecionado é inválido ou protegido por senha.");
const CommandError kEncrypted = CommandError::make("unsupported_file", "PDF protegido por senha não é compatível.");
const CommandError kPageCount = CommandError::make("invalid_file", "Cada PDF deve ter entre 1 e 10 páginas.");

// The parent is an object number, so it must agree with the place of the parent in the list given
// to pdf_from_objects.
std::string page(int parent) {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 100 100] >>";
}

// Catalogue (1) -> root (2) -> [intermediate (3) -> pages 4, 5, 6; page 7;
// intermediate (8) -> intermediate (9) -> pages 10, 11]: six pages, while the
// root claims three.
std::string nested_pdf() {
    // List position decides the object number: inserting an entry shifts all later ones and breaks
    // the references to them.
    return pdf_from_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R] /Count 3 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>", page(3), page(3), page(3), page(2),
         "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 2 >>",
         "<< /Type /Pages /Parent 8 0 R /Kids [10 0 R 11 0 R] /Count 2 >>", page(9), page(9)},
        "/Root 1 0 R");
}

std::string lying_count_pdf() {
    std::string pdf = simple_pdf(11);
    auto at = pdf.find("/Count 11");
    // Both strings are nine characters long. The trailing space keeps every later byte where it
    // was, so the xref offsets stay right and the count is the only thing wrong.
    pdf.replace(at, 9, "/Count 3 ");
    return pdf;
}

std::string looping_pdf() {
    // Object 4 names its own parent, object 2, as a kid. A walk without a check for visited nodes
    // would go round forever.
    return pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                             page(2), "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"},
                            "/Root 1 0 R");
}

std::string encrypt_entry_pdf() {
    // An /Encrypt dictionary that no standard handler can open.
    return pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             page(2), "<< /Filter /Private /V 1 /R 2 /Length 40 >>"},
                            "/Root 1 0 R /Encrypt 4 0 R");
}

TEST(PdfInspection, Outcomes) {
    std::string one = simple_pdf(1);
    struct Case {
        const char* name;
        std::string pdf;
        std::optional<std::uint32_t> pages;  // empty: the error below
        CommandError error;
    };
    // With only an owner password the file opens under the empty user password, so encryption
    // itself can be reported. With a user password it cannot be opened and counts as unreadable.
    // The lying count has eleven real pages behind a claim of three, so the expected page error
    // shows that the claim is not believed.
    const Case cases[] = {
        {"one page", one, 1, {}},
        {"ten pages", simple_pdf(10), 10, {}},
        {"eleven pages", simple_pdf(11), std::nullopt, kPageCount},
        {"no page", simple_pdf(0), std::nullopt, kPageCount},
        {"nested page tree", nested_pdf(), 6, {}},
        {"count that lies", lying_count_pdf(), std::nullopt, kPageCount},
        {"object and cross-reference streams", pdf_with_object_streams(10), 10, {}},
        {"owner password only", encrypted_pdf(2, "", "dono"), std::nullopt, kEncrypted},
        {"user password", encrypted_pdf(2, "usuario", "dono"), std::nullopt, kUnreadable},
        {"encrypt entry", encrypt_entry_pdf(), std::nullopt, kUnreadable},
        {"damaged", one.substr(0, 30), std::nullopt, kUnreadable},
        {"signature only", "%PDF-", std::nullopt, kUnreadable},
        {"page tree loop", looping_pdf(), std::nullopt, kUnreadable},
        {"object stream within the budget", object_stream_pdf(1000), 1, {}},
        {"object stream beyond the budget", object_stream_pdf(media::kPdfDecompressionBudget), std::nullopt, kUnreadable},
    };
    for (const Case& c : cases) {
        auto info = media::inspect_pdf(to_bytes(c.pdf));
        // Rows with a page count leave the error empty, and it is not looked at. A failed ASSERT
        // ends the whole test, so later rows do not run.
        if (c.pages) {
            ASSERT_TRUE(info) << c.name << ": " << info.error().message;
            EXPECT_EQ(info->page_count, *c.pages) << c.name;
        } else {
            ASSERT_FALSE(info) << c.name;
            EXPECT_EQ(info.error(), c.error) << c.name;
        }
    }
}

TEST(PdfInspection, BudgetStopsAStreamThatInflatesFar) {
    // Under 100 kB that would inflate to 24 MB.
    std::string bomb = object_stream_pdf(24'000'000);
    // Confirms that the input itself is small, so its size comes from inflation and not from the
    // file read.
    ASSERT_LT(bomb.size(), 1'000'000U);
    auto outcome = media::read_pdf_structure(reinterpret_cast<const std::uint8_t*>(bomb.data()), bomb.size(), 10);
    EXPECT_EQ(outcome.status, media::PdfStatus::unreadable);
    // The same document is fine when the budget allows it.
    std::string pdf = object_stream_pdf(5000);
    auto data = reinterpret_cast<const std::uint8_t*>(pdf.data());
    // The last argument is the budget in bytes. The padding alone takes 5000, and the objects
    // beside it need some more: 6000 is enough, 5000 is not.
    auto small = media::read_pdf_structure(data, pdf.size(), 10, 6000);
    EXPECT_EQ(small.status, media::PdfStatus::readable);
    auto tight = media::read_pdf_structure(data, pdf.size(), 10, 5000);
    EXPECT_EQ(tight.status, media::PdfStatus::unreadable);
}

// The decoder must already be linked to this sink. finish() has to come before the buffer is
// fetched, since Pl_Buffer hands out its data only once the pipeline is finished.
std::string run(Pipeline& decoder, Pl_Buffer& sink, const Bytes& input) {
    decoder.write(input.data(), input.size());
    decoder.finish();
    auto buffer = sink.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TEST(PdfDecoders, LzwRunLengthAndPredictors) {
    {
        // The classic example: "-----A---B" as 256 45 258 258 65 259 66 257.
        Pl_Buffer sink("sink");
        media::LzwDecoder lzw(1, &sink);
        // The first 258 arrives before that entry is complete, so it must be built from the
        // previous string plus its own first byte: "--". Code 259 is then "---".
        EXPECT_EQ(run(lzw, sink, {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), "-----A---B");
    }
    {
        Pl_Buffer sink("sink");
        media::RunLengthDecoder rle(&sink);
        // Length 2 copies three bytes, 254 repeats the next byte 257 - 254 = 3 times, and 128 ends
        // the data, so the 'x' is dropped.
        EXPECT_EQ(run(rle, sink, {2, 'a', 'b', 'c', 254, 'z', 128, 'x'}), "abczzz");
    }
    {
        // PNG rows of three bytes ("Up", as cross-reference streams use, then "Sub").
        media::PredictorParams params;
        params.predictor = 12;
        params.columns = 3;
        Pl_Buffer sink("sink");
        media::PredictorDecoder png(params, &sink);
        // Each row starts with its own filter tag. Row one adds to zeros, row two gives 1+1, 2+1,
        // 3+1, and row three sums leftwards to 10, 30, 60, written in octal here.
        EXPECT_EQ(run(png, sink, {2, 1, 2, 3, 2, 1, 1, 1, 1, 10, 20, 30}), std::string("\1\2\3\2\3\4\12\36\74", 9));
    }
    {
        media::PredictorParams params;
        params.predictor = 2;
        params.columns = 4;
        Pl_Buffer sink("sink");
        media::PredictorDecoder tiff(params, &sink);
        // This predictor has no tag byte: 5, 5+1, 6+1, 7+1.
        EXPECT_EQ(run(tiff, sink, {5, 1, 1, 1}), std::string("\5\6\7\10", 4));
    }
}

}  // namespace
}  // namespace sormavine::test

// The PDF reader's stream decoders on their own: Flate, LZW and RunLength,
// each optionally followed by a TIFF or PNG predictor, as the reader chains
// them, under a decompression budget. The first six bytes choose the filter
// and the predictor's parameters; the rest is the encoded stream.
#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_Flate.hh>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/pdf_budget.h"
#include "media/pdf_decoders.h"

namespace {

constexpr std::size_t kHeader = 6;
constexpr std::uint64_t kBudget = 4 * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sormavine::media;
    if (size < kHeader) return 0;
    static const int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    static const int kDepths[] = {1, 2, 4, 8, 16};
    PredictorParams params;
    params.predictor = kPredictors[data[1] % 8];
    params.colors = 1 + data[2] % 4;
    params.bits_per_component = kDepths[data[3] % 5];
    params.columns = 1 + data[4] % 64;
    params.early_change = data[5] & 1;

    DecompressionBudget budget{kBudget};
    BudgetScope scope(budget);
    Pl_Discard sink;
    try {
        BudgetCounter counter(&sink);
        std::unique_ptr<PredictorDecoder> predictor;
        Pipeline* after_filter = &counter;
        if (params.predictor != 1) {
            predictor = std::make_unique<PredictorDecoder>(params, &counter);
            after_filter = predictor.get();
        }
        std::unique_ptr<Pipeline> filter;
        switch (data[0] % 3) {
            case 0: filter = std::make_unique<Pl_Flate>("inflate", after_filter, Pl_Flate::a_inflate); break;
            case 1: filter = std::make_unique<LzwDecoder>(params.early_change, after_filter); break;
            default: filter = std::make_unique<RunLengthDecoder>(after_filter); break;
        }
        // Two writes, so that state kept between writes is exercised too.
        const std::size_t half = (size - kHeader) / 2;
        filter->write(data + kHeader, half);
        filter->write(data + kHeader + half, size - kHeader - half);
        filter->finish();
    } catch (...) {
        // A damaged stream or a spent budget ends the stream; both are fine.
    }
    if (budget.used > kBudget + 65536) __builtin_trap();
    return 0;
}

/*
 * Puts a byte counter behind the PDF reader's expanding decoders. Registered once for the process,
 * a `BudgetedFilter` builds the chain of pipelines for a stream, and its counter charges the
 * budget that a `BudgetScope` has made current on the thread.
 */
#include "media/pdf_budget.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <memory>
#include <mutex>

#include "media/pdf_decoders.h"

namespace sormavine::media {

namespace {

// Per thread, so inspections running in parallel do not charge each other although the filters are
// registered process-wide.
thread_local DecompressionBudget* t_budget = nullptr;

enum class Codec { flate, lzw, run_length };

// decoder -> budget counter -> predictor (when asked for) -> the reader's sink
class BudgetedFilter : public QPDFStreamFilter {
public:
    explicit BudgetedFilter(Codec codec) : codec_(codec) {}

    bool setDecodeParms(QPDFObjectHandle params) override {
        // Run-length data takes no parameters, so anything but null is refused.
        if (codec_ == Codec::run_length) return params.isNull();
        auto read = read_predictor_params(params);
        if (!read) return false;
        params_ = *read;
        return true;
    }

    // Built from the sink backwards, because each stage needs its successor at construction. The
    // stages are members since the reader gets only a raw pointer.
    Pipeline* getDecodePipeline(Pipeline* next) override {
        Pipeline* tail = next;
        if (codec_ != Codec::run_length && params_.predictor != 1) {
            predictor_ = std::make_unique<PredictorDecoder>(params_, tail);
            tail = predictor_.get();
        }
        // Counts what the codec puts out, before the predictor: ten PNG-predicted rows of 5 bytes
        // cost 60, their filter bytes included.
        counter_ = std::make_unique<BudgetCounter>(tail);
        switch (codec_) {
            case Codec::flate:
                decoder_ = std::make_unique<Pl_Flate>("inflate", counter_.get(), Pl_Flate::a_inflate);
                break;
            case Codec::lzw:
                decoder_ = std::make_unique<LzwDecoder>(params_.early_change, counter_.get());
                break;
            case Codec::run_length:
                decoder_ = std::make_unique<RunLengthDecoder>(counter_.get());
                break;
        }
        return decoder_.get();
    }

private:
    Codec codec_;
    PredictorParams params_;
    std::unique_ptr<Pipeline> predictor_;
    std::unique_ptr<Pipeline> counter_;
    std::unique_ptr<Pipeline> decoder_;
};

}  // namespace

DecompressionBudget* current_budget() { return t_budget; }

// Remembers the outer budget so scopes can nest; they must end in reverse order on the thread that
// opened them.
BudgetScope::BudgetScope(DecompressionBudget& budget) : previous_(t_budget) { t_budget = &budget; }
BudgetScope::~BudgetScope() { t_budget = previous_; }

void install_budgeted_pdf_filters() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The factories make a new filter on each call, as a filter holds the parameters and
        // pipelines of one stream.
        QPDF::registerStreamFilter("/FlateDecode", [] { return std::make_shared<BudgetedFilter>(Codec::flate); });
        QPDF::registerStreamFilter("/LZWDecode", [] { return std::make_shared<BudgetedFilter>(Codec::lzw); });
        QPDF::registerStreamFilter("/RunLengthDecode",
                                   [] { return std::make_shared<BudgetedFilter>(Codec::run_length); });
    });
}

}  // namespace sormavine::media

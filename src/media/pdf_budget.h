#pragma once
// Bounds what the PDF reader may decompress. The reader's decoders for the
// expanding filters (Flate, LZW, RunLength) are replaced by ones that count
// their output against the budget of the inspection running on the thread,
// and stop once it is spent.
#include <cstdint>

namespace sormavine::media {

struct DecompressionBudget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    bool exceeded = false;
};

// The budget of the inspection running on this thread, if any.
DecompressionBudget* current_budget();

// Installs the counting decoders in the PDF reader; done once per process,
// before the first document is read.
void install_budgeted_pdf_filters();

// Charges decoded bytes to the budget of this thread while it lives.
class BudgetScope {
public:
    explicit BudgetScope(DecompressionBudget& budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    DecompressionBudget* previous_;
};

}  // namespace sormavine::media

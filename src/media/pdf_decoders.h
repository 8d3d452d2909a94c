#pragma once
// Stream decoders for the PDF reader that charge their output to the
// thread's decompression budget (see pdf_budget.h).
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sormavine::media {

// Passes data on, charging it to the current budget; throws once the budget
// is spent.
class BudgetCounter : public Pipeline {
public:
    explicit BudgetCounter(Pipeline* next) : Pipeline("budget", next) {}
    void write(unsigned char const* data, size_t len) override;
    void finish() override;
};

// The /Predictor, /Colors, /BitsPerComponent, /Columns and /EarlyChange
// entries of a stream's decode parameters.
struct PredictorParams {
    int predictor = 1;
    int colors = 1;
    int bits_per_component = 8;
    int columns = 1;
    int early_change = 1;

    std::size_t row_bytes() const;
    std::size_t pixel_bytes() const;
};

// Empty when the parameters are not a dictionary (or null) or hold values the
// decoders do not handle.
std::optional<PredictorParams> read_predictor_params(QPDFObjectHandle params);

// Undoes the PNG (10 to 15) or TIFF (2) predictor row by row.
class PredictorDecoder : public Pipeline {
public:
    PredictorDecoder(const PredictorParams& params, Pipeline* next);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

private:
    void decode_png_row(std::size_t filled);
    void decode_tiff_row(std::size_t filled);

    PredictorParams params_;
    std::size_t row_bytes_;
    std::size_t pixel_bytes_;
    std::size_t record_;  // bytes per input row, the PNG filter byte included
    std::vector<unsigned char> current_;
    std::vector<unsigned char> previous_;
    std::size_t filled_ = 0;
};

// LZW as PDF uses it: 9 to 12-bit codes, most significant bit first, with
// clear (256) and end (257) codes.
class LzwDecoder : public Pipeline {
public:
    LzwDecoder(int early_change, Pipeline* next);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

private:
    void reset();
    void on_code(unsigned code);
    void emit(unsigned code);

    struct Entry {
        std::uint16_t prefix;
        unsigned char last;
        unsigned char first;
        std::uint16_t length;
    };
    int early_change_;
    std::vector<Entry> table_;
    std::vector<unsigned char> scratch_;
    unsigned code_size_ = 9;
    std::uint32_t bits_ = 0;
    unsigned bit_count_ = 0;
    int previous_ = -1;
    bool ended_ = false;
};

class RunLengthDecoder : public Pipeline {
public:
    explicit RunLengthDecoder(Pipeline* next) : Pipeline("runlength", next) {}
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

private:
    int pending_ = -1;       // the length byte of a run or literal not yet complete
    unsigned literal_ = 0;   // literal bytes still to copy
    bool ended_ = false;
};

}  // namespace sormavine::media

/*
 * Decodes PDF streams incrementally, as qpdf pipelines that accept input cut at any point. Each
 * decoder keeps its unfinished row, code or run in members between `write` calls and passes output
 * to the next stage. `BudgetCounter` sits among them and stops the chain by throwing.
 * `read_predictor_params` vets the parameters first, and the predictor sizes its buffers from them
 * without checking again.
 */
#include "media/pdf_decoders.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "media/pdf_budget.h"

namespace sormavine::media {

namespace {

// A predictor row wider than this is refused rather than allocated: real
// rows are a few bytes (cross-reference streams) to a few hundred kilobytes.
constexpr std::size_t kMaxRowBytes = 1U << 20;

// A missing key gives the fallback; a value that is not an integer from 0 to 2^30 clears `ok`. The
// flag is never set back to true, so one flag can serve a series of calls.
int int_entry(QPDFObjectHandle& dict, const char* key, int fallback, bool& ok) {
    if (!dict.hasKey(key)) return fallback;
    QPDFObjectHandle value = dict.getKey(key);
    if (!value.isInteger()) {
        ok = false;
        return fallback;
    }
    long long v = value.getIntValue();
    if (v < 0 || v > (1LL << 30)) {
        ok = false;
        return fallback;
    }
    return static_cast<int>(v);
}

}  // namespace

void BudgetCounter::write(unsigned char const* data, size_t len) {
    if (DecompressionBudget* budget = current_budget()) {
        // Charged before the check, so a block that crosses the limit is not passed on. With a
        // limit of 100 and 90 used, 10 more bytes pass and 11 throw.
        budget->used += len;
        if (budget->used > budget->limit) {
            // Outlives the exception, so `read_pdf_structure` can still tell when the throw was
            // caught inside the reader.
            budget->exceeded = true;
            throw std::length_error("decompression budget exceeded");
        }
    }
    getNext()->write(data, len);
}

void BudgetCounter::finish() { getNext()->finish(); }

// Rounds up to whole bytes: 10 columns of one 1-bit colour take (10 + 7) / 8 = 2 bytes.
std::size_t PredictorParams::row_bytes() const {
    return (static_cast<std::size_t>(columns) * static_cast<std::size_t>(colors) *
                static_cast<std::size_t>(bits_per_component) +
            7) /
           8;
}

// Distance in bytes to the left neighbour used by the PNG filters; samples smaller than a byte
// still use 1, while three 16-bit colours give 6.
std::size_t PredictorParams::pixel_bytes() const {
    return std::max<std::size_t>(1, (static_cast<std::size_t>(colors) * static_cast<std::size_t>(bits_per_component) + 7) / 8);
}

std::optional<PredictorParams> read_predictor_params(QPDFObjectHandle params) {
    PredictorParams p;
    if (params.isNull()) return p;
    if (!params.isDictionary()) return std::nullopt;
    bool ok = true;
    p.predictor = int_entry(params, "/Predictor", 1, ok);
    p.colors = int_entry(params, "/Colors", 1, ok);
    p.bits_per_component = int_entry(params, "/BitsPerComponent", 8, ok);
    p.columns = int_entry(params, "/Columns", 1, ok);
    p.early_change = int_entry(params, "/EarlyChange", 1, ok);
    if (!ok || p.colors < 1 || p.columns < 1 || p.early_change > 1) return std::nullopt;
    switch (p.bits_per_component) {
        case 1: case 2: case 4: case 8: case 16: break;
        default: return std::nullopt;
    }
    // Colours and columns are bounded before `row_bytes` is called, which keeps its product at or
    // below 64 * 2^20 * 16 = 2^30.
    if (p.colors > 64 || static_cast<std::size_t>(p.columns) > kMaxRowBytes || p.row_bytes() > kMaxRowBytes) {
        return std::nullopt;
    }
    if (p.predictor == 2 && p.bits_per_component != 8 && p.bits_per_component != 16) return std::nullopt;
    if (p.predictor != 1 && p.predictor != 2 && (p.predictor < 10 || p.predictor > 15)) return std::nullopt;
    return p;
}

// The initialisers rely on the declaration order in the class: `record_` has to be set before
// `current_` is sized by it. `previous_` starts as zeros because PNG defines the row above the
// first one that way.
PredictorDecoder::PredictorDecoder(const PredictorParams& params, Pipeline* next)
    : Pipeline("predictor", next),
      params_(params),
      row_bytes_(params.row_bytes()),
      pixel_bytes_(params.pixel_bytes()),
      record_(params.predictor >= 10 ? row_bytes_ + 1 : row_bytes_),
      current_(record_),
      previous_(row_bytes_ + 1, 0) {}

// Collects input until one record is full, so rows may be split over several calls.
void PredictorDecoder::write(unsigned char const* data, size_t len) {
    while (len > 0) {
        std::size_t take = std::min(len, record_ - filled_);
        std::copy_n(data, take, current_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += take;
        data += take;
        len -= take;
        if (filled_ == record_) {
            if (params_.predictor >= 10) {
                decode_png_row(filled_);
            } else {
                decode_tiff_row(filled_);
            }
            filled_ = 0;
        }
    }
}

void PredictorDecoder::finish() {
    // A short last row is decoded as far as it goes.
    if (filled_ > 0) {
        // Clears what is left of the preceding row, so that it does not enter the sums; only the
        // bytes that arrived are passed on.
        std::fill(current_.begin() + static_cast<std::ptrdiff_t>(filled_), current_.end(), 0);
        if (params_.predictor >= 10) {
            decode_png_row(filled_);
        } else {
            decode_tiff_row(filled_);
        }
        filled_ = 0;
    }
    getNext()->finish();
}

void PredictorDecoder::decode_png_row(std::size_t filled) {
    unsigned char* row = current_.data() + 1;
    const unsigned char* up = previous_.data();
    const std::size_t bpp = pixel_bytes_;
    // The first byte of each row selects its filter, so predictors 10 to 15 are all handled alike.
    switch (current_[0]) {
        case 0: break;
        case 1:
            // Works in place from left to right, so the left neighbour is already decoded: 5, 1, 1
            // becomes 5, 6, 7 at one byte per pixel.
            for (std::size_t i = bpp; i < row_bytes_; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < row_bytes_; ++i) row[i] = static_cast<unsigned char>(row[i] + up[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < row_bytes_; ++i) {
                unsigned left = i >= bpp ? row[i - bpp] : 0;
                row[i] = static_cast<unsigned char>(row[i] + ((left + up[i]) >> 1));
            }
            break;
        case 4:
            for (std::size_t i = 0; i < row_bytes_; ++i) {
                int a = i >= bpp ? row[i - bpp] : 0;
                int b = up[i];
                int c = i >= bpp ? up[i - bpp] : 0;
                int p = a + b - c;
                int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Picks the neighbour closest to `p`, with ties going to left, then up. For a =
                // 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is used.
                int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                row[i] = static_cast<unsigned char>(row[i] + pred);
            }
            break;
        default:
            throw std::runtime_error("bad PNG predictor row");
    }
    std::copy_n(row, row_bytes_, previous_.begin());
    // `filled` includes the filter byte; a last record holding nothing else writes nothing.
    if (filled > 1) getNext()->write(row, filled - 1);
}

void PredictorDecoder::decode_tiff_row(std::size_t filled) {
    unsigned char* row = current_.data();
    const std::size_t colors = static_cast<std::size_t>(params_.colors);
    if (params_.bits_per_component == 8) {
        for (std::size_t i = colors; i < row_bytes_; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - colors]);
    } else {
        const std::size_t step = colors * 2;
        for (std::size_t i = step; i + 1 < row_bytes_; i += 2) {
            // Samples are big-endian and added as whole 16-bit values, so a carry reaches the high
            // byte: 0x01F0 + 0x0020 = 0x0210. Overflow wraps.
            unsigned v = ((unsigned{row[i]} << 8) | row[i + 1]) + ((unsigned{row[i - step]} << 8) | row[i - step + 1]);
            row[i] = static_cast<unsigned char>(v >> 8);
            row[i + 1] = static_cast<unsigned char>(v);
        }
    }
    getNext()->write(row, filled);
}

LzwDecoder::LzwDecoder(int early_change, Pipeline* next) : Pipeline("lzw", next), early_change_(early_change) {
    table_.reserve(4096);
    // Large enough for any entry: an entry is at most one byte longer than an earlier one, and
    // only 3838 can follow the 258 initial ones.
    scratch_.resize(4096);
    reset();
}

void LzwDecoder::reset() {
    table_.clear();
    // Slots 256 and 257 are placeholders for the clear and end codes, which makes 258 the first
    // code added.
    for (unsigned i = 0; i < 258; ++i) table_.push_back({0, static_cast<unsigned char>(i), static_cast<unsigned char>(i), 1});
    code_size_ = 9;
    previous_ = -1;
}

void LzwDecoder::write(unsigned char const* data, size_t len) {
    for (size_t i = 0; i < len && !ended_; ++i) {
        // Fewer than 12 bits are left over between bytes, so at most 19 are in use here.
        bits_ = (bits_ << 8) | data[i];
        bit_count_ += 8;
        while (bit_count_ >= code_size_ && !ended_) {
            unsigned code = (bits_ >> (bit_count_ - code_size_)) & ((1U << code_size_) - 1);
            bit_count_ -= code_size_;
            on_code(code);
        }
        bits_ &= (1U << bit_count_) - 1;
    }
}

void LzwDecoder::finish() { getNext()->finish(); }

// Follows the prefix links from the last byte to the first, filling the buffer from its end. The
// length ends the walk, as single-byte entries have prefix 0, itself a valid code.
void LzwDecoder::emit(unsigned code) {
    std::size_t length = table_[code].length;
    std::size_t at = length;
    for (unsigned c = code;; c = table_[c].prefix) {
        scratch_[--at] = table_[c].last;
        if (at == 0) break;
    }
    getNext()->write(scratch_.data(), length);
}

void LzwDecoder::on_code(unsigned code) {
    if (code == 256) {
        reset();
        return;
    }
    if (code == 257) {
        ended_ = true;
        return;
    }
    // The first code after a clear has no predecessor to extend, so it must be a plain byte and
    // adds no entry.
    if (previous_ < 0) {
        if (code > 255) throw std::runtime_error("bad LZW code");
        emit(code);
        previous_ = static_cast<int>(code);
        return;
    }
    auto prev = static_cast<unsigned>(previous_);
    unsigned char first;
    if (code < table_.size()) {
        first = table_[code].first;
    } else if (code == table_.size() && table_.size() < 4096) {
        // The code names the entry about to be added, which starts and ends with the first byte of
        // the previous string: 65 then 258 gives "A", then "AA".
        first = table_[prev].first;
    } else {
        throw std::runtime_error("bad LZW code");
    }
    // A full table stays as it is and decoding goes on with 12-bit codes until a clear.
    if (table_.size() < 4096) {
        table_.push_back({static_cast<std::uint16_t>(prev), first, table_[prev].first,
                          static_cast<std::uint16_t>(table_[prev].length + 1)});
    }
    // Comes after the insertion because `code` may be the new entry.
    emit(code);
    previous_ = static_cast<int>(code);
    // With `early_change_` 1 the codes grow to 10 bits at 511 entries, with 0 at 512.
    if (code_size_ < 12 && table_.size() + static_cast<unsigned>(early_change_) >= (1U << code_size_)) ++code_size_;
}

// A length byte below 128 announces that many plus one literal bytes; one above 128 repeats the
// next byte 257 minus length times. So 2, a, b, c copies three bytes and 254, x writes x three
// times.
void RunLengthDecoder::write(unsigned char const* data, size_t len) {
    size_t i = 0;
    while (i < len && !ended_) {
        if (literal_ > 0) {
            size_t take = std::min<size_t>(literal_, len - i);
            getNext()->write(data + i, take);
            literal_ -= static_cast<unsigned>(take);
            i += take;
            continue;
        }
        if (pending_ < 0) {
            unsigned char length = data[i++];
            if (length == 128) {
                ended_ = true;
            } else if (length < 128) {
                literal_ = length + 1U;
            } else {
                pending_ = length;
            }
            continue;
        }
        // `pending_` is 129 to 255 here, giving counts from 128 down to 2, so the array suffices.
        unsigned char run[128];
        unsigned count = 257U - static_cast<unsigned>(pending_);
        std::fill_n(run, count, data[i++]);
        getNext()->write(run, count);
        pending_ = -1;
    }
}

void RunLengthDecoder::finish() { getNext()->finish(); }

}  // namespace sormavine::media

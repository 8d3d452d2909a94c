/*
 * Opens a PDF from memory just far enough to tell whether it is readable, whether it is encrypted
 * and how many pages it has. `read_pdf_structure` puts a budget in force before the reader starts,
 * and `count_pages` then walks the page tree. Exceptions from the reader end here, as a default
 * result.
 */
#include "media/pdf_structure.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjGen.hh>

#include <set>
#include <vector>

#include "media/pdf_budget.h"

namespace sormavine::media {

namespace {

// A separate logger, so the reader's process-wide default is left alone.
std::shared_ptr<QPDFLogger> silent_logger() {
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    return logger;
}

// Either sign is enough, so a node with a missing or wrong /Type still counts as a branch if it
// has a /Kids array.
bool is_pages_node(QPDFObjectHandle& node) {
    return node.getKey("/Type").isNameAndEquals("/Pages") || node.getKey("/Kids").isArray();
}

// Walks the page tree without recursion. Intermediate nodes met twice (a
// loop, or a node shared by two parents) make the document unreadable; kids
// that are not dictionaries are skipped. Returns -1 for an unreadable tree.
long long count_pages(QPDFObjectHandle root, std::uint32_t max_pages) {
    QPDFObjectHandle top = root.getKey("/Pages");
    if (!top.isDictionary()) return 0;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> stack{top};
    long long pages = 0;
    while (!stack.empty()) {
        QPDFObjectHandle node = stack.back();
        stack.pop_back();
        if (!node.isDictionary()) continue;
        if (!is_pages_node(node)) {
            // Stops at one page over the limit, which is enough for the caller to refuse the
            // document and bounds the pages counted.
            if (++pages > max_pages) return pages;
            continue;
        }
        // Direct objects have no identity to compare. Pages are not recorded, so one listed twice
        // counts twice.
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return -1;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) continue;
        int n = kids.getArrayNItems();
        // Pushed in reverse so that the first kid is popped first.
        for (int i = n - 1; i >= 0; --i) stack.push_back(kids.getArrayItem(i));
    }
    return pages;
}

}  // namespace

PdfStructure read_pdf_structure(const std::uint8_t* data, std::size_t size, std::uint32_t max_pages,
                                std::uint64_t budget) {
    install_budgeted_pdf_filters();
    // Both are declared outside the `try`, so the budget stays in force until `pdf` is destroyed.
    DecompressionBudget spent{budget};
    BudgetScope scope(spent);
    PdfStructure result;
    try {
        QPDF pdf;
        pdf.setLogger(silent_logger());
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("exam.pdf", reinterpret_cast<const char*>(data), size);
        // The reader may catch the budget exception and try to repair the file, so a normal return
        // does not prove that the budget held.
        if (spent.exceeded) return result;
        QPDFObjectHandle encrypt = pdf.getTrailer().getKey("/Encrypt");
        // The trailer is checked as well, so an /Encrypt dictionary is enough even if the reader
        // does not report encryption.
        if (pdf.isEncrypted() || encrypt.isDictionary()) {
            result.status = PdfStatus::encrypted;
            return result;
        }
        long long pages = count_pages(pdf.getRoot(), max_pages);
        // Walking the tree can load and decompress further objects, hence the second look at the
        // budget.
        if (spent.exceeded || pages < 0) return result;
        result.status = PdfStatus::readable;
        result.pages = static_cast<std::uint32_t>(pages);
    } catch (...) {
        // The reader reports every failure by throwing.
        result = PdfStructure{};
    }
    return result;
}

}  // namespace sormavine::media

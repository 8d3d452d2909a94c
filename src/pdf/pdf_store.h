#pragma once
// Report PDFs kept in memory and served on the local PDF scheme.
#include <shared_mutex>

namespace sormavine {

class PdfStore {
public:
    // Filled by the report-documents module.
};

struct PdfStoreLock {
    std::shared_mutex mutex;
    PdfStore store;
};

}  // namespace sormavine

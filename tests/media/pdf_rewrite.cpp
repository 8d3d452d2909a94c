/*
 * Passes a finished PDF through qpdf and returns the rewritten bytes. Both public functions share
 * one read-and-write routine and differ only in the writer settings they hand it as a callback.
 */
#include "media/pdf_rewrite.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>

namespace sormavine::test {

namespace {

std::string write_with(const std::string& source, const std::function<void(QPDFWriter&)>& configure) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so the source must outlive the QPDF object.
    pdf.processMemoryFile("fixture", source.data(), source.size());
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Settings must be in place before write(), and the output buffer exists only after it.
    configure(writer);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace

std::string rewrite_with_object_streams(const std::string& pdf) {
    return write_with(pdf, [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); });
}

std::string rewrite_encrypted(const std::string& pdf, const std::string& user_password,
                              const std::string& owner_password) {
    return write_with(pdf, [&](QPDFWriter& w) {
        // Grants every permission, so the passwords are the only restriction.
        w.setR6EncryptionParameters(user_password.c_str(), owner_password.c_str(), true, true, true, true, true,
                                    true, qpdf_r3p_full, true);
    });
}

}  // namespace sormavine::test

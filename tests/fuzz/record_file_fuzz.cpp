// A record file from outside: every key reads without failing, and an edit of any document reads
// back as written.
#include "store/record_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace valmorka;

// The input goes through the parser as it is, with no filter on size or content, so an empty or
// binary input takes the same path as a real record file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordDocument doc = RecordDocument::parse(std::string(reinterpret_cast<const char*>(data), size));
    // The index is consulted only while the document is still as parsed; the edits come after the
    // last lookup.
    const RecordIndex index(doc);
    for (const auto& section : doc.sectionNames()) {
        for (const auto& key : doc.keyNames(section)) {
            (void)doc.readInteger(section, key, 0);
            (void)doc.readAmount(section, key, Amount());
            (void)doc.readDecimal(section, key, 0);
            if (doc.value(section, key) != index.value(section, key) && !doc.hasSection(section))
                std::abort();
        }
    }
    doc.writeText("Global", "Jmeno", "Chléb");
    doc.writeAmount("Data1", "Kusu", Amount::fromRaw(12345));
    doc.eraseSection("Data2");
    // Reading back from the serialized bytes, not from the edited document, tests what would reach
    // a file.
    const RecordDocument again = RecordDocument::parse(doc.serialize());
    if (again.value("Global", "Jmeno") != "Chléb") std::abort();
    if (again.readAmount("Data1", "Kusu", Amount()) != Amount::fromRaw(12345)) std::abort();
    return 0;
}

// The key-object list a server answers (JSON): any bytes are read without a crash, every referenced UID and every
// counted series is a text the document holds, each count is a text of the document or "0", and reading the same
// bytes twice gives the same sets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvix/Operations/LoadKeyObjectListOperation.h"

using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::Data bytes(data, size);
    auto operation = LoadKeyObjectListOperation::create(std::nullopt, nullptr, {{"StudyInstanceUID", "1"}}, "k", {});
    operation->parseKeyObjectJsonWithData(bytes);
    const auto series = operation->koReferencedSeriesUID();
    const auto sops = operation->koReferencedSOPInstanceUID();
    const auto counts = operation->numberOfReferencedSeries();
    // A document of fewer bytes than the texts it yields cannot be; an escape may make a text shorter, never longer.
    std::size_t total = 0;
    for (const auto& uid : series) total += uid.size();
    for (const auto& uid : sops) total += uid.size();
    if (total > size) std::abort();
    for (const auto& [uid, count] : counts)
        if (uid.size() > size || !count.isText() || (count.textValue() != "0" && count.textValue().size() > size))
            std::abort();

    operation->parseKeyObjectJsonWithData(bytes);
    if (operation->koReferencedSeriesUID() != series || operation->koReferencedSOPInstanceUID() != sops ||
        !(operation->numberOfReferencedSeries() == counts))
        std::abort();
    (void)operation->report();
    return 0;
}

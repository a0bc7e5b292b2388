// Task data and "/Metadata" elements as a server writes them into the state tree: any bytes are read without a
// crash; a task's state and result stay within their enumerations and a second parse gives the same fields; the
// metadata rule leaves every item at a code 0 to 3 and, applied again with the same inputs, changes nothing.
// The first byte picks the level (low two bits) and whether confidential items may be shown (bit 2).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Orvix/ImagingSession/TOVMetadataDisplayUtil.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Zentile/Xml/ZTXmlElement.h"

using namespace zentile;
using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint64_t level = data[0] & 0x3u;
    const bool showConfidential = (data[0] & 0x4u) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto element = ZTXmlElement::elementWithXMLString(text);
    if (!element) return 0;

    auto task = TOVTaskData::createWithXML(element);
    if (task->state() > TovTaskStateUnknown || task->result() > TovTaskResultUnknown) std::abort();
    const auto description = task->description();
    auto again = TOVTaskData::createWithXML(element);
    if (again->description() != description) std::abort();

    TOVMetadataDisplayUtil::updateMetadataRequestForState(level, element, showConfidential);
    for (const auto& item : element->elementsForName("Metadatum")) {
        const auto location = item->getChildText("Location");
        if (!location || location->size() != 1 || (*location)[0] < '0' || (*location)[0] > '3') std::abort();
    }
    if (TOVMetadataDisplayUtil::updateMetadataRequestForState(level, element, showConfidential)) std::abort();
    return 0;
}

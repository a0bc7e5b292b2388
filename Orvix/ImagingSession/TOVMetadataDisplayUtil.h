#pragma once
// The rule that sets the "Location" code of every "Metadatum" of the "/Metadata" element for a display level
// (0 Off, 2 Full, anything else Limited), for whether confidential patient items may be shown, and for the device
// (a tablet, by the platform's interface idiom). Stateless; it touches only the element it is given.
#include <cstdint>
#include <memory>
#include <string>

namespace zentile {

class ZTXmlElement;

}  // namespace zentile

namespace orvix {

class TOVMetadataDisplayUtil {
public:
    enum Level : std::uint64_t { Off = 0, Limited = 1, Full = 2 };

    // updateMetadataRequestForState:metadataTree:showConfidential: sets the codes in place and answers whether any
    // "Location" changed. An element without the ordered-child attribute gets it ("Metadatum"), which alone is no
    // change; a missing element, or one without children, answers false.
    static bool updateMetadataRequestForState(std::uint64_t state, const std::shared_ptr<zentile::ZTXmlElement>& metadataTree,
                                              bool showConfidential);

    // The code of one key at the level, as the rule computes it (the device and the feature read at each call).
    static int locationForKey(const std::string& key, std::uint64_t state, bool showConfidential);

    TOVMetadataDisplayUtil() = delete;
};

}  // namespace orvix

#pragma once
// Reads the optional features of the server's study-browser configuration document from its "Configuration"
// element: the image-exchange entry, the dictation entry and the visible search fields.
//
// An entry is a dictionary of texts whose "Type" names the feature type. The newer containers
// ("ImageExchangeInformation", "DictationInformation") are read through their "Type" and the element names the
// bundle's types list ("ConfiguredFeaturesTypes.plist") gives for that type; a type the list does not name gives
// no entry. The older containers ("Kestine", "NusaDictationLicenses") are read only when the newer one is absent.
// The visible search fields are "StudyDescription", "ReferringPhysiciansName" and "PatientBirthDate", in that
// order, each when its flag is true; none when "SearchFieldsVisibility" is absent.
//
// Entries can hold values the server issues to be passed on (an image-exchange token, dictation licence and
// partner identifiers): the parser never logs them. Without the types list (logged once per bundle) the parser
// knows no types and still reads the older containers and the search fields.
//
// Made and used on the main thread; it keeps no state beyond its three fields. The types list is read once per
// bundle directory and shared, under a lock.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/XMLReading/TreeNode.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

inline constexpr const char* ConfiguredFeaturesTypesResource = "ConfiguredFeaturesTypes";
inline constexpr const char* DictationInformationTypesKey = "DictationInformation";
inline constexpr const char* ImageExchangeInformationTypesKey = "ImageExchangeInformation";

class OrvixConfiguredFeaturesParser : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixConfiguredFeaturesParser>;
    using Entry = std::optional<base::Dictionary>;

    // On the "Configuration" element, with the main bundle's types list. A missing element raises
    // NSInvalidArgumentException (there is no parser without one).
    static Ref create(TreeNode::Ref xmlRoot);
    // With a types list of the caller's: {"DictationInformation": {type: [names]}, "ImageExchangeInformation": ...}.
    static Ref create(TreeNode::Ref xmlRoot, const base::Dictionary& typesList);

    const TreeNode::Ref& xmlRoot() const { return _xmlRoot; }
    const base::Dictionary& dictationTypesDictionary() const { return _dictationTypesDictionary; }
    const base::Dictionary& imageExchangeTypesDictionary() const { return _imageExchangeTypesDictionary; }

    Entry getImageExchangeServerInfo() const;
    Entry getDictationInformation() const;
    std::optional<std::vector<std::string>> getSearchFieldsVisibilityInformation() const;

    // "Kestine": "ServerUrl", "AuthenticationToken" and "Type" "kestine" when both "ServerURL" and "Authenticate"
    // have a text that is not empty.
    Entry parseLegacyKestineInformation() const;
    Entry parseImageExchangeInformation() const;
    // "NusaDictationLicenses": "LicenseGUID", "PartnerGUID" and "Type" "nusa" when both elements are there (an
    // empty text counts).
    Entry parseLegacyNusaDictation() const;
    Entry parseDictationInformation() const;
    // The listed children that have a text, under their names, and "Type" (the feature's own) last.
    base::Dictionary parseTypedFeatureInformation(const TreeNode& feature, const std::vector<std::string>& names) const;
    std::vector<std::string> parseSearchFieldsVisibilityInfo() const;

private:
    OrvixConfiguredFeaturesParser() = default;
    // The typed entry of the container with the table, or none.
    Entry parseTyped(const char* container, const base::Dictionary& table) const;

    TreeNode::Ref _xmlRoot;
    base::Dictionary _dictationTypesDictionary;
    base::Dictionary _imageExchangeTypesDictionary;
};

}  // namespace orvix

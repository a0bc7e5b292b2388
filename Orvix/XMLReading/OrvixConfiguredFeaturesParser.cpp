/*
 * Turns feature elements below one XML node into optional dictionaries or a list of search fields.
 * Creation copies two type tables out of a types list; the getters then choose a container by its
 * presence and hand over to a parse method. Typed containers share one path: the "Type" text
 * selects a row of the table, and that row decides which children are copied. Parsers share only
 * the cache of bundle lists; after creation their methods just read their own fields.
 */
#include "Orvix/XMLReading/OrvixConfiguredFeaturesParser.h"

#include <map>
#include <mutex>

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/StudyBrowserDocument.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/base/PropertyList.h"

namespace orvix {

namespace doc = studybrowserdocument;

namespace {

// The main bundle's types list, read once per bundle directory (tests move the bundle).
base::Dictionary bundleTypesList() {
    static std::mutex lock;
    static std::map<std::string, base::Dictionary> lists;
    auto bundle = base::Bundle::mainBundle();
    // Held through the file read as well, so two first callers cannot both load the list or touch
    // the map together.
    std::lock_guard guard(lock);
    if (auto known = lists.find(bundle->bundlePath()); known != lists.end()) return known->second;
    base::Dictionary list;
    auto path = bundle->pathForResource(ConfiguredFeaturesTypesResource, "plist");
    auto contents = path ? base::PropertyList::readFile(*path) : std::nullopt;
    const base::Dictionary* read = contents ? contents->dictionary() : nullptr;
    // Both tables must be there: a file with only one of them leaves the list empty, as if the
    // file were missing.
    if (read && (*read)[DictationInformationTypesKey].dictionary() && (*read)[ImageExchangeInformationTypesKey].dictionary())
        list = *read;
    else
        Logger::logError("ConfiguredFeaturesTypes.plist is missing or lacks its tables: no configured feature types are known");
    // The empty list of a failed read is stored too, so the error is not logged again for this
    // directory and a file added later goes unnoticed while the process runs.
    lists.emplace(bundle->bundlePath(), list);
    return list;
}

// The names the table lists for the type; none unless they are all texts.
std::optional<std::vector<std::string>> namesOfType(const base::Dictionary& table, const std::string& type) {
    const base::Array* listed = table[type].array();
    if (!listed) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& value : *listed) {
        auto name = value.text();
        // One value that is not a text discards the whole row: "A" followed by a number gives
        // none, not a list with just "A".
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

OrvixConfiguredFeaturesParser::Ref OrvixConfiguredFeaturesParser::create(TreeNode::Ref xmlRoot) {
    return create(std::move(xmlRoot), bundleTypesList());
}

OrvixConfiguredFeaturesParser::Ref OrvixConfiguredFeaturesParser::create(TreeNode::Ref xmlRoot,
                                                                       const base::Dictionary& typesList) {
    // Checked before the parser exists, because the other methods dereference _xmlRoot without a
    // test.
    if (!xmlRoot)
        throw base::Exception(base::NSInvalidArgumentException,
                              "-[OrvixConfiguredFeaturesParser init] not supported: a Configuration element is needed");
    Ref parser(new OrvixConfiguredFeaturesParser);
    parser->_xmlRoot = std::move(xmlRoot);
    // Each table is taken on its own, so a caller's list may hold just one; the other field then
    // stays empty.
    if (const base::Dictionary* table = typesList[DictationInformationTypesKey].dictionary())
        parser->_dictationTypesDictionary = *table;
    if (const base::Dictionary* table = typesList[ImageExchangeInformationTypesKey].dictionary())
        parser->_imageExchangeTypesDictionary = *table;
    return parser;
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::getImageExchangeServerInfo() const {
    // Presence alone decides. A newer container whose type is unknown gives none, even with a
    // usable "Kestine" element beside it.
    if (doc::element(*_xmlRoot, "ImageExchangeInformation")) return parseImageExchangeInformation();
    if (doc::element(*_xmlRoot, "Kestine")) return parseLegacyKestineInformation();
    return std::nullopt;
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::getDictationInformation() const {
    if (doc::element(*_xmlRoot, "DictationInformation")) return parseDictationInformation();
    if (doc::element(*_xmlRoot, "NusaDictationLicenses")) return parseLegacyNusaDictation();
    return std::nullopt;
}

std::optional<std::vector<std::string>> OrvixConfiguredFeaturesParser::getSearchFieldsVisibilityInformation() const {
    // Keeps two answers apart: none when the container is absent, an empty list when it is there
    // but no flag is true.
    if (!doc::element(*_xmlRoot, "SearchFieldsVisibility")) return std::nullopt;
    return parseSearchFieldsVisibilityInfo();
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::parseLegacyKestineInformation() const {
    auto serverURL = doc::text(*_xmlRoot, "Kestine/ServerURL");
    auto authenticate = doc::text(*_xmlRoot, "Kestine/Authenticate");
    if (!serverURL || serverURL->empty() || !authenticate || authenticate->empty()) return std::nullopt;
    return base::Dictionary{{"ServerUrl", *serverURL}, {"AuthenticationToken", *authenticate}, {"Type", "kestine"}};
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::parseImageExchangeInformation() const {
    return parseTyped("ImageExchangeInformation", _imageExchangeTypesDictionary);
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::parseLegacyNusaDictation() const {
    // Looks for the elements rather than their texts, since doc::text gives none both for a
    // missing element and for one without text, and only the first may refuse the entry.
    auto licence = doc::element(*_xmlRoot, "NusaDictationLicenses/LicenseGUID");
    auto partner = doc::element(*_xmlRoot, "NusaDictationLicenses/PartnerGUID");
    if (!licence || !partner) return std::nullopt;
    return base::Dictionary{{"LicenseGUID", licence->leafvalue().value_or("")},
                            {"PartnerGUID", partner->leafvalue().value_or("")},
                            {"Type", "nusa"}};
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::parseDictationInformation() const {
    return parseTyped("DictationInformation", _dictationTypesDictionary);
}

OrvixConfiguredFeaturesParser::Entry OrvixConfiguredFeaturesParser::parseTyped(const char* container,
                                                                             const base::Dictionary& table) const {
    auto feature = doc::element(*_xmlRoot, container);
    if (!feature) return std::nullopt;
    auto type = doc::text(*feature, "Type");
    if (!type) return std::nullopt;
    // The text is matched as delivered, so blanks around the type name become part of the key
    // looked up.
    auto names = namesOfType(table, *type);
    if (!names) return std::nullopt;
    return parseTypedFeatureInformation(*feature, *names);
}

base::Dictionary OrvixConfiguredFeaturesParser::parseTypedFeatureInformation(const TreeNode& feature,
                                                                            const std::vector<std::string>& names) const {
    base::Dictionary entry;
    // A listed child without text is skipped and does not spoil the entry. Names go through
    // doc::text as slash paths, so a name "A/B" would read B inside A and be stored under "A/B".
    for (const auto& name : names)
        if (auto value = doc::text(feature, name)) entry.set(name, std::move(*value));
    // A row may list "Type" itself; that copy is dropped before the final one is set.
    entry.remove("Type");
    entry.set("Type", doc::text(feature, "Type").value_or(""));
    return entry;
}

std::vector<std::string> OrvixConfiguredFeaturesParser::parseSearchFieldsVisibilityInfo() const {
    static const struct {
        const char* flag;
        const char* field;
    } kFields[] = {{"ShowStudyDescription", "StudyDescription"},
                   {"ShowReferringPhysician", "ReferringPhysiciansName"},
                   {"ShowPatientBirthDate", "PatientBirthDate"}};
    std::vector<std::string> fields;
    // A missing flag counts as false. With "True" for the first flag, no second flag and "yes" for
    // the third, the result is "StudyDescription" alone.
    for (const auto& [flag, field] : kFields)
        if (doc::isTrue(doc::text(*_xmlRoot, std::string("SearchFieldsVisibility/") + flag))) fields.emplace_back(field);
    return fields;
}

}  // namespace orvix

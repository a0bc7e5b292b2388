/*
 * Renders the session's study browser configuration as one line of text for diagnosis. Absent
 * parts are written as "(none)", which keeps them apart from parts that are present but empty.
 */
#include "Orvix/Models/StudyBrowserConfiguration.h"

#include <cmath>

namespace orvix {

namespace {

// The entry's keys, never its values: some are tokens the server issued.
std::string keysOf(const StudyBrowserConfiguration::Entry& entry) {
    if (!entry) return "(none)";
    std::string keys = "{";
    // The text starts as "{", so a size above 1 means a key is already there: keys a and b give
    // "{a, b}", and an empty entry gives "{}".
    for (const auto& [key, value] : *entry) keys += (keys.size() > 1 ? ", " : "") + key;
    return keys + "}";
}

}  // namespace

std::string StudyBrowserConfiguration::description() const {
    std::string text = "<StudyBrowserConfiguration searchCriteriaDefaults: " +
                       (_searchCriteriaDefaults ? _searchCriteriaDefaults->description() : std::string("(none)"));
    text += " supportedModalities: ";
    // Each listed modality is dereferenced, so the list must hold no null pointers; an option
    // without a modality prints "(null)".
    if (_supportedModalities) {
        text += "(";
        for (std::size_t i = 0; i < _supportedModalities->size(); ++i)
            text += (i ? ", " : "") + (*_supportedModalities)[i]->modality().value_or("(null)");
        text += ")";
    } else {
        text += "(none)";
    }
    text += " imageExchangeServerInfo: " + keysOf(_imageExchangeServerInfo);
    text += " dictationInformation: " + keysOf(_dictationInformation);
    text += " searchFieldsVisiblity: ";
    if (_searchFieldsVisiblity) {
        text += "(";
        for (std::size_t i = 0; i < _searchFieldsVisiblity->size(); ++i)
            text += (i ? ", " : "") + (*_searchFieldsVisiblity)[i];
        text += ")";
    } else {
        text += "(none)";
    }
    text += " inactivityLogoutTimer: ";
    // Not-a-number gets a fixed spelling because to_string may add a sign to it on some platforms.
    // Ordinary values print with six decimals, so 900 becomes "900.000000".
    if (!_inactivityLogoutTimer)
        text += "(none)";
    else if (std::isnan(*_inactivityLogoutTimer))
        text += "nan";
    else
        text += std::to_string(*_inactivityLogoutTimer);
    text += std::string(" restrictedURLLaunchMode: ") + (_restrictedURLLaunchMode ? "YES" : "NO") + ">";
    return text;
}

}  // namespace orvix

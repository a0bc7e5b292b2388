/*
 * Builds identity keys by appending an item's identifying values to one text in a fixed order and
 * handing that text to identityKeyForInput. Changing the order or number of values changes the
 * input, and so the key that other holders of the item compare with.
 */
#include "Orvix/Models/StudyContentObjectHasher.h"

#include "Orvix/Models/IdentityKey.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StructuredReport.h"

namespace orvix {

std::string StudyContentObjectHasher::hashedKeyUidForSeriesObject(const Series& series) {
    std::string input;
    appendIdentityKeyInput(input, series.repositoryName());
    appendIdentityKeyInput(input, series.studyInstanceUID());
    // The dynamic type decides, so a report passed as a plain Series still adds its URL step, with
    // an absent value when it has no URL.
    if (auto report = dynamic_cast<const StructuredReport*>(&series)) {
        const auto& url = report->reportURL();
        appendIdentityKeyInput(input, url ? std::optional<std::string>(url->absoluteString()) : std::nullopt);
    }
    appendIdentityKeyInput(input, series.seriesInstanceUID());
    return identityKeyForInput(input);
}

std::string StudyContentObjectHasher::hashedKeyUidForNonDicomInstance(const NonDicomInstance& document) {
    std::string input;
    appendIdentityKeyInput(input, document.repositoryName());
    appendIdentityKeyInput(input, document.folderUUID());
    appendIdentityKeyInput(input, document.loadURL());
    return identityKeyForInput(input);
}

}  // namespace orvix

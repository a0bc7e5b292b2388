/*
 * Parses a study search answer into studies and folders and stores them as the operation's result.
 * The server kind decides the expected root name and whether folders are read at all. After
 * parsing, studies may be merged into exams, and only then are the lists copied into the result
 * and marked as a success. A missing body or a refused document stores a failure instead and
 * leaves the earlier lists untouched.
 */
#include "Orvix/Operations/LoadSearchResultsOperation.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/PopulateFromXmlElement.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"

namespace orvix {

using namespace zentile;

LoadSearchResultsOperation::Ref LoadSearchResultsOperation::create(
    base::Dictionary params, std::optional<net::URL> url, bool supportsNonDicom, std::string resultsTag,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation =
        Ref(new LoadSearchResultsOperation(std::move(url), std::move(params), std::move(operationRequester)));
    operation->_supportsNonDicom = supportsNonDicom;
    operation->_resultsTag = std::move(resultsTag);
    return operation;
}

void LoadSearchResultsOperation::processSearchResults(const base::Data* body) {
    if (!body || body->empty()) {
        Logger::logWarning("Search: the answer has no body");
        storeFailure();
        return;
    }
    // Cleared so that parsing another answer replaces the earlier items instead of adding to them.
    _studies.clear();
    _folders.clear();
    const char* rootName = _supportsNonDicom ? "Results" : "StudyList";
    base::Error error;
    auto root = XMLParser::create()->parseXMLFileWithData(body, &error);
    if (!root && XMLParserErrorIsRefusal(error)) {
        // The server answered with what no search answers (an HTML page, a document far too large or deep): the
        // search failed, and "no results" would say otherwise.
        Logger::logWarning("Search: the answer was refused (" + error.localizedDescription + ")");
        storeFailure();
        return;
    }
    // This case and a wrong root name fall through to the success path with both lists empty; only
    // the two early returns above report a failure.
    if (!root) {
        Logger::logWarning("Search: the answer is not an XML document; no results");
    } else if (root->key() != rootName) {
        Logger::logWarning(std::string("Search: the answer is not a \"") + rootName + "\" document; no results");
    } else {
        for (const auto& child : root->children()) {
            const auto name = child->key();
            if (name == "Study")
                _studies.push_back(populateFromXmlElement<Study>(*child));
            else if (name == "Folder" && _supportsNonDicom)
                _folders.push_back(populateFromXmlElement<Folder>(*child));
        }
    }
    // Has to run before the result is filled, because the array below copies the entries of
    // _studies as they are at that moment.
    consolidateResultsByAccessionNumberIfNeeded();
    auto& results = mutableResult();
    results.set("Studies", base::Array(_studies.begin(), _studies.end()));
    if (_supportsNonDicom)
        results.set("Folders", base::Array(_folders.begin(), _folders.end()));
    else
        results.remove("Folders");
    storeSuccess();
}

void LoadSearchResultsOperation::consolidateResultsByAccessionNumberIfNeeded() {
    if (!AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureGroupByExam)) return;
    const std::size_t count = _studies.size();
    auto exams = StudyExamGroupingUtil::examsFromStudyList(_studies);
    // As many exams as studies means that no two were grouped, so the plain studies stay. With
    // three studies of which two share a key, two exams come back and replace all three.
    if (exams.size() == count) return;
    _studies.assign(exams.begin(), exams.end());
}

}  // namespace orvix

#include "Orvix/Models/Exam.h"

namespace orvix {

std::shared_ptr<Exam> Exam::create() { return std::shared_ptr<Exam>(new Exam()); }

void Exam::addStudy(const std::shared_ptr<Study>& study) {
    if (!study) return;
    updateProperties(*study);
    _studies.push_back(study);
}

void Exam::updateProperties(const Study& study) {
    if (_studies.empty()) {
        importPropertyValuesFromStudy(study);
        return;
    }
    // Absent texts order before every present one, so a dated study wins over an undated exam.
    const auto date = study.studyDate();
    if (date > studyDate() || (date == studyDate() && study.studyTime() > studyTime()))
        importPropertyValuesFromStudy(study);
}

}  // namespace orvix

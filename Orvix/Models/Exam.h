#pragma once
// A Study that stands for all studies of one patient and accession number (exam grouping, StudyExamGroupingUtil).
// It shows the fields of its most recent study; its own identity key is set by whoever makes it.
#include <memory>
#include <vector>

#include "Orvix/Models/Study.h"

namespace orvix {

class Exam : public Study {
public:
    static std::shared_ptr<Exam> create();

    // The grouped studies, in the order they were added.
    const std::vector<std::shared_ptr<Study>>& studies() const { return _studies; }
    void setStudies(std::vector<std::shared_ptr<Study>> studies) { _studies = std::move(studies); }

    // updateProperties with the study, then appends it.
    void addStudy(const std::shared_ptr<Study>& study);
    // Takes the study's study fields when the exam has no studies yet, or when the study is later: a later
    // studyDate text, or an equal one with a later studyTime text. Of two equal ones the first added stays.
    void updateProperties(const Study& study);

private:
    Exam() = default;

    std::vector<std::shared_ptr<Study>> _studies;
};

}  // namespace orvix

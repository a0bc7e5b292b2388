/*
 * Checks the view models that series, documents, studies and folders hand out: which icon or
 * cached thumbnail is shown, which fields are copied, and how the birth date is written. The
 * fixture supplies recording app services, the shipped resources and a fixed locale; the tests set
 * fields on a model first and ask for its view model afterwards. Thumbnails come from the
 * services' cache, keyed by the item's own UID. Images are compared by pointer, so an expectation
 * names one particular picture, not one that looks the same.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/StudyContentIcons.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "Orvix/Models/Volume.h"
#include "platform/base/Bundle.h"
#include "platform/base/Locale.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "platform/graphics/Image.h"

using namespace orvix;

namespace {

using orvixtest::RecordingAppServices;
using orvixtest::ScopedAppBundle;
using Text = std::optional<std::string>;

// The 16 bytes are two rows of 8, set to zero by make_unique. The content does not matter, since
// the tests look for this very object.
std::shared_ptr<ui::Image> picture() {
    return ui::Image::create(2, 2, 8, std::make_unique<std::uint8_t[]>(16));
}

class ViewModelTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the resource path set here comes after
    // ScopedAppBundle's constructor. The locale is fixed because the expected birth dates depend
    // on it.
    ViewModelTest() {
        base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
        base::Locale::setCurrentLocaleIdentifier("en_US_POSIX");
    }
    ~ViewModelTest() override { base::Locale::setCurrentLocaleIdentifier(""); }

    // Reports a missing icon by name. Without this check a failed lookup would give null, which
    // would compare equal to a view model that shows nothing.
    static std::shared_ptr<ui::Image> icon(const char* name) {
        auto image = StudyContentIcons::iconNamed(name);
        EXPECT_TRUE(image) << name << " is missing from the bundle";
        return image;
    }

    ScopedAppBundle bundle;
    RecordingAppServices::Installation services = RecordingAppServices::install();
};

TEST_F(ViewModelTest, SeriesShowTheIconOfTheirKindOrTheirThumbnail) {
    struct Case {
        const char* name;
        std::shared_ptr<Series> item;
        const char* modality;
        const char* uid;
        const char* icon;  // null: the thumbnail cache
        bool countShown;
    };
    auto pdf = Instance::create();
    pdf->setIsPDF(pdf);
    // The table fixes the precedence: the modality KO wins over a PDF, and a UID ending in
    // studystack gives the stack icon in either spelling. The modality is matched exactly, so a
    // lower-case ko falls through to the thumbnail.
    const Case cases[] = {
        {"key objects", Series::create(), "KO", "1.1", StudyContentIcons::KOSeries, true},
        {"structured report", StructuredReport::create(), "SR", "1.2", StudyContentIcons::StructuredReport, false},
        {"RIS report", StructuredReport::create(), "RIS", "1.3", StudyContentIcons::RIS, false},
        {"KO before PDF", [] { auto i = Instance::create(); i->setIsPDF(i); return i; }(), "KO", "1.4",
         StudyContentIcons::KOSeries, true},
        {"PDF report item", pdf, "DOC", "1.5", StudyContentIcons::PdfReport, false},
        {"whole-study stack", Series::create(), "CT", "1.6.studystack", StudyContentIcons::Stack, false},
        {"stack in capitals", Volume::create(), "CT", "1.6.StudyStack", StudyContentIcons::Stack, false},
        {"modality in lower case", Series::create(), "ko", "1.7", nullptr, true},
        {"plain series", Series::create(), "CT", "1.8", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.item->setModality(std::string(c.modality));
        c.item->setSeriesInstanceUID(std::string(c.uid));
        c.item->setNumberOfSeriesRelatedInstances("12");
        auto viewModel = c.item->getStudyContentViewModel();
        EXPECT_EQ(viewModel->thumbnailImage(), c.icon ? icon(c.icon) : nullptr);
        // The count is set to 12 on every item, yet reports, the PDF report and stacks must give
        // no value at all.
        EXPECT_EQ(viewModel->numberOfSeriesRelatedInstances(), c.countShown ? Text("12") : std::nullopt);
        EXPECT_EQ(viewModel->uid(), c.uid);
        EXPECT_EQ(viewModel->type(), c.modality);
        EXPECT_FALSE(viewModel->thumbnailFullLoadingUrl());
    }
}

// The cache is keyed by the series instance UID. A fresh view model is asked for after the insert,
// so nothing is said about one made earlier.
TEST_F(ViewModelTest, AThumbnailShowsOnceTheCacheHoldsIt) {
    auto series = Series::create();
    series->setSeriesInstanceUID("1.2.3");
    series->setSeriesDescription("Axial");
    EXPECT_FALSE(series->getStudyContentViewModel()->thumbnailImage());
    auto thumbnail = picture();
    services->thumbnailCache().insert("1.2.3", thumbnail);
    auto viewModel = series->getStudyContentViewModel();
    EXPECT_EQ(viewModel->thumbnailImage(), thumbnail);
    EXPECT_EQ(viewModel->contentDescription(), "Axial");
    EXPECT_EQ(viewModel->hashedSeriesKey(), series->hashedSeriesKey());
}

TEST_F(ViewModelTest, DocumentsShowTheirTypeIconOrThumbnail) {
    // A null icon means the cached thumbnail. Types are compared as whole, case-sensitive strings:
    // IMAGE/PNG and a PNG type with a charset parameter both count as unsupported.
    const std::pair<const char*, const char*> cases[] = {
        {"video/mp4", StudyContentIcons::Mpg},
        {"video/quicktime", StudyContentIcons::Mov},
        {"video/x-msvideo", StudyContentIcons::Avi},
        {"application/pdf", nullptr},
        {"image/png", nullptr},
        {"image/bmp", StudyContentIcons::Unsupported},
        {"IMAGE/PNG", StudyContentIcons::Unsupported},
        {"image/png; charset=x", StudyContentIcons::Unsupported},
    };
    auto thumbnail = picture();
    // All cases share this one UID, so a thumbnail is at hand for every document. The video and
    // unsupported types must show their icon in spite of it.
    services->thumbnailCache().insert("doc-1", thumbnail);
    for (const auto& [type, iconName] : cases) {
        SCOPED_TRACE(type);
        auto document = NonDicomInstance::create();
        document->setMimeType(std::string(type));
        document->setDocumentUID("doc-1");
        document->setThumbnailURL("https://s.example/thumb/1");
        document->setDocumentDate("20240101");
        auto viewModel = document->getStudyContentViewModel();
        EXPECT_EQ(viewModel->thumbnailImage(), iconName ? icon(iconName) : thumbnail);
        EXPECT_EQ(viewModel->numberOfSeriesRelatedInstances(), "1");
        EXPECT_EQ(viewModel->thumbnailFullLoadingUrl(), "https://s.example/thumb/1");
        EXPECT_EQ(viewModel->date(), "20240101");
        EXPECT_EQ(viewModel->date(), document->seriesDate());
        EXPECT_FALSE(viewModel->seriesNumber());
    }
}

// Only an exact match counts: a capital letter or a trailing blank is enough to fail, and so is a
// type that was never set.
TEST_F(ViewModelTest, OnlyKnownDocumentTypesAreSupported) {
    for (const char* type : {"image/png", "image/tiff", "image/tif", "image/jpg", "image/jpeg", "video/mp4",
                             "video/quicktime", "video/x-msvideo", "application/pdf"}) {
        auto document = NonDicomInstance::create();
        document->setMimeType(std::string(type));
        EXPECT_TRUE(document->isSupported()) << type;
    }
    for (const char* type : {"image/bmp", "Image/png", "application/pdf ", "", "invalid"}) {
        auto document = NonDicomInstance::create();
        document->setMimeType(std::string(type));
        EXPECT_FALSE(document->isSupported()) << type;
    }
    EXPECT_FALSE(NonDicomInstance::create()->isSupported());
    auto placeholder = NonDicomInstance::dummyNonDicomInstanceForUnloading();
    EXPECT_FALSE(placeholder->isSupported());
    auto url = net::URL::parse(*placeholder->loadURL());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "invalid");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_FALSE(placeholder->documentUID());
}

TEST_F(ViewModelTest, StudyPartsCopyTheirFieldsWithTheBirthDateLocalised) {
    auto study = Study::create();
    study->setStudyInstanceUID("1.2");
    study->setPatientBirthDate("19800201");
    study->setPatientName("Family, Given");
    study->setRepositoryName("R");
    auto viewModel = study->getStudyViewModel();
    EXPECT_EQ(viewModel->studyInstanceUID(), "1.2");
    EXPECT_EQ(viewModel->patientBirthDate(), "02/01/1980");
    EXPECT_EQ(viewModel->patientName(), "Family, Given");
    EXPECT_EQ(viewModel->hashedStudyKey(), study->hashedStudyKey());

    study->setPatientBirthDate("1980-02-01");
    EXPECT_EQ(study->getStudyViewModel()->patientBirthDate(), "");

    auto folder = Folder::create();
    folder->setFolderUUID("f-1");
    folder->setPatientBirthDate("19800201");
    folder->setSeriesURL("https://s.example/folder/f-1");
    auto folderModel = folder->getStudyViewModel();
    // For a folder the UUID fills the study UID field, and the identifier key takes the place of
    // the hashed study key.
    EXPECT_EQ(folderModel->studyInstanceUID(), "f-1");
    EXPECT_EQ(folderModel->seriesURL(), "https://s.example/folder/f-1");
    EXPECT_EQ(folderModel->hashedStudyKey(), folder->getIdentifierKey());

    base::Locale::setCurrentLocaleIdentifier("de_DE");
    // The locale is read when the view model is made: the same folder, asked again, now gives the
    // day first, with dots.
    EXPECT_EQ(folder->getStudyViewModel()->patientBirthDate(), "01.02.1980");
}

}  // namespace

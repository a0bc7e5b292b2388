// The metadata rule: the code of each key by level, confidentiality, device idiom and feature; what counts as a
// change; the ordered-child attribute.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/ImagingSession/TOVMetadataDisplayUtil.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/ui/Device.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// Saves the shared device idiom and the shared configuration before each test and puts them back
// afterwards. Both are reached through process-wide accessors, so an idiom or feature left behind
// here would change the codes that later tests get.
class MetadataDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        _idiom = ui::Device::currentDevice()->userInterfaceIdiom();
        _configuration = AppConfiguration::sharedAppConfiguration();
    }
    void TearDown() override {
        ui::Device::currentDevice()->setUserInterfaceIdiom(_idiom);
        AppConfiguration::setSharedAppConfiguration(_configuration);
    }
    void device(bool tablet) {
        ui::Device::currentDevice()->setUserInterfaceIdiom(tablet ? ui::UserInterfaceIdiom::Pad
                                                                  : ui::UserInterfaceIdiom::Phone);
    }
    // Installs a fresh configuration on each call instead of editing the shared one. An earlier
    // row's feature therefore cannot leak into the next, and the configuration saved in SetUp
    // stays untouched for TearDown.
    void feature(bool on) {
        auto configuration = AppConfiguration::create();
        if (on) configuration->setFeatures({AppFeatureAccessionNumInMetadata});
        AppConfiguration::setSharedAppConfiguration(configuration);
    }
    // Builds one Metadatum, holding a Key and a Location, for each pair in the order given.
    // Repeated keys would stay separate items, since nothing is merged.
    static std::shared_ptr<ZTXmlElement> tree(const std::vector<std::pair<std::string, std::string>>& items) {
        auto metadata = ZTXmlElement::elementWithName("Metadata");
        for (const auto& [key, location] : items) {
            auto item = ZTXmlElement::elementWithName("Metadatum");
            item->addChild(ZTXmlElement::elementWithName("Key", key));
            item->addChild(ZTXmlElement::elementWithName("Location", location));
            metadata->addChild(item);
        }
        return metadata;
    }

private:
    ui::UserInterfaceIdiom _idiom{};
    AppConfiguration::Ref _configuration;
};

TEST_F(MetadataDisplayTest, CodesByKeyLevelConfidentialityIdiomAndFeature) {
    struct Case {
        const char* key;
        std::uint64_t level;
        bool confidential;
        bool tablet;
        bool accessionFeature;
        int expected;
    };
    // Neighbouring rows mostly differ in one input, so a failure points to the condition that
    // broke. StudyDate at level 1 gives 0 on a phone and 2 on a tablet, shown or not. PatientsName
    // at level 1 needs both the tablet and the confidential flag to reach 2. AccessionNumber gets
    // its 2 at level 1 from the feature, not from the tablet, and the feature has no effect at
    // level 2.
    const std::vector<Case> cases = {
        {"PatientsName", 2, true, false, false, 2},
        {"SeriesNumber", 2, true, false, false, 1},
        {"Modality", 2, true, false, false, 3},
        {"NoSuchKey", 2, true, false, false, 0},
        {"patientsname", 2, true, false, false, 0},  // keys compare exactly
        {"PatientsName", 2, false, false, false, 0},
        {"InstitutionName", 2, false, true, false, 0},
        {"PatientsBirthDate%PatientsAge%PatientsSex", 2, false, false, false, 0},
        {"ImageType", 2, false, false, false, 1},
        {"#WINDOWLEVEL", 2, false, false, false, 3},
        {"StudyDate", 1, true, false, false, 0},
        {"PatientsName", 1, true, false, false, 0},
        {"#WINDOWLEVEL", 1, true, false, false, 2},
        {"StudyDate", 1, true, true, false, 2},
        {"PatientsName", 1, true, true, false, 2},
        {"StudyDate", 1, false, true, false, 2},
        {"PatientsName", 1, false, true, false, 0},
        {"AccessionNumber", 1, false, false, true, 2},
        {"AccessionNumber", 1, true, true, false, 0},
        {"AccessionNumber", 2, false, false, true, 0},
        {"SeriesDescription", 1, true, true, true, 0},
        {"#SLICENUMBER", 7, true, false, false, 2},  // any other level is Limited
        {"PatientsName", 0, true, true, true, 0},
        {"Modality", 0, true, false, false, 0},
    };
    for (const auto& c : cases) {
        // Several rows share a key, so the trace adds the level and each flag that is set to tell
        // them apart in a failure.
        SCOPED_TRACE(std::string(c.key) + " level " + std::to_string(c.level) + (c.confidential ? " shown" : "") +
                     (c.tablet ? " tablet" : "") + (c.accessionFeature ? " feature" : ""));
        device(c.tablet);
        feature(c.accessionFeature);
        // The location starts at 9, a code that no row expects. The update must therefore report a
        // change in each row, including those that end at 0, and a location left unwritten would
        // show up as 9.
        auto metadata = tree({{c.key, "9"}});
        EXPECT_TRUE(TOVMetadataDisplayUtil::updateMetadataRequestForState(c.level, metadata, c.confidential));
        EXPECT_EQ(metadata->getText("Metadatum/Location"), std::to_string(c.expected));
    }
}

TEST_F(MetadataDisplayTest, AnswersWhetherAnyLocationChanged) {
    device(false);
    feature(false);
    // Both locations start at 0. Level 2 turns them into 2 and 3, so the first call answers true,
    // and repeating it finds nothing to alter. Level 0 brings both back to 0, again a change once
    // and then none.
    auto metadata = tree({{"PatientsName", "0"}, {"Modality", "0"}});
    EXPECT_TRUE(TOVMetadataDisplayUtil::updateMetadataRequestForState(2, metadata, true));
    EXPECT_FALSE(TOVMetadataDisplayUtil::updateMetadataRequestForState(2, metadata, true));
    EXPECT_TRUE(TOVMetadataDisplayUtil::updateMetadataRequestForState(0, metadata, true));
    EXPECT_FALSE(TOVMetadataDisplayUtil::updateMetadataRequestForState(0, metadata, true));

    // An item without a key or a location.
    auto bare = ZTXmlElement::elementWithName("Metadata");
    bare->addChild(ZTXmlElement::elementWithName("Metadatum"));
    // Level 0 yields code 0, yet the answer is true: a Location that was absent and now reads 0
    // counts as changed.
    EXPECT_TRUE(TOVMetadataDisplayUtil::updateMetadataRequestForState(0, bare, true));
    EXPECT_EQ(bare->getText("Metadatum/Location"), "0");

    // A null tree is accepted and answers false.
    EXPECT_FALSE(TOVMetadataDisplayUtil::updateMetadataRequestForState(2, nullptr, true));
}

TEST_F(MetadataDisplayTest, TheOrderedChildAttributeIsAddedWithoutCountingAsAChange) {
    // With no items there is no location to alter, so the answer is false, but the attribute must
    // still be written. A caller that looks only at the answer would not learn of it.
    auto empty = ZTXmlElement::elementWithName("Metadata");
    EXPECT_FALSE(TOVMetadataDisplayUtil::updateMetadataRequestForState(2, empty, true));
    ASSERT_NE(empty->attributeForName(kOrderedChildName), nullptr);
    EXPECT_EQ(empty->attributeForName(kOrderedChildName)->stringValue(), "Metadatum");

    // Modality is already at 3, its code at level 2 even with confidential data hidden. The
    // attribute is thus added to a tree whose items all stay as they were.
    auto settled = tree({{"Modality", "3"}});
    EXPECT_FALSE(TOVMetadataDisplayUtil::updateMetadataRequestForState(2, settled, false));
    EXPECT_NE(settled->attributeForName(kOrderedChildName), nullptr);
}

}  // namespace
}  // namespace orvixtest::imaging

// The view-interaction model's readings of the state (with their defaults), its writes, and its slab notification.
#include <gtest/gtest.h>

#include "Orvix/Viewer/ClientEngineViewInteractionModel.h"
#include "ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"

using namespace zentile;
using namespace orvix;

namespace {

using Model = ClientEngineViewInteractionModel;

class ClientEngineViewInteractionModelTest : public viewertest::ViewerStateTest {};

TEST_F(ClientEngineViewInteractionModelTest, AnEmptyTreeOffersEveryViewAndNothingElse) {
    // An empty text gives a tree without any of the paths read below, so each getter has to fall
    // back to its default.
    loadState("");
    auto model = Model::create(framework);
    // The getters are called through member pointers, so one loop covers all that share a default:
    // the views count as enabled and available, the optional modes as off.
    for (auto read : {&Model::twoDEnabled, &Model::threeDEnabled, &Model::mipMprEnabled, &Model::twoDAvailable,
                      &Model::threeDAvailable, &Model::mipMprAvailable})
        EXPECT_TRUE(((*model).*read)());
    for (auto read : {&Model::slabMode, &Model::extentsEnabled, &Model::lensModeOn, &Model::linkScrollingEnabled,
                      &Model::linkScrollingBySliceNumberEnabled, &Model::gspsDisplayOn})
        EXPECT_FALSE(((*model).*read)());
    EXPECT_EQ(model->maxSlices(), 0);
    EXPECT_EQ(model->slabThickness(), 0.0);
    EXPECT_EQ(model->slabAtThickness(), 0u);
    // Reading wrote nothing.
    EXPECT_EQ(pendingDifference(), "<DiffScript />");

    // Once the framework has gone, the defaults again and no fault.
    framework.reset();
    // The model outlives the framework here. Reads must still return their defaults, and the write
    // that follows must pass without effect or crash.
    EXPECT_TRUE(model->twoDEnabled());
    EXPECT_FALSE(model->gspsDisplayOn());
    model->setLensEnabled(true);
}

TEST_F(ClientEngineViewInteractionModelTest, ItReadsTheServersTexts) {
    // Mixes the spellings a server may send: "false", "0" and "no" for off, "YES", "1", "true" and
    // "True" for on, and numbers with a unit behind them.
    loadState("<Single2DView><Enabled>false</Enabled><Available></Available><ShowGspsData>True</ShowGspsData>"
              "</Single2DView><Single3DView><Enabled>0</Enabled><Available>no</Available><Lens>True</Lens>"
              "</Single3DView><MipMprView><Enabled>YES</Enabled><Available>1</Available><Slab><Enabled>1</Enabled>"
              "<Thickness>12.5mm</Thickness></Slab><Extents><Enabled>true</Enabled></Extents></MipMprView>"
              "<SubsetSelector><Max>240 slices</Max></SubsetSelector><ViewLinkInfo><Position><Enabled>1</Enabled>"
              "</Position><SliceNumber><Enabled>false</Enabled></SliceNumber></ViewLinkInfo>");
    auto model = Model::create(framework);
    EXPECT_FALSE(model->twoDEnabled());
    EXPECT_TRUE(model->twoDAvailable());  // an empty text reads as the default
    EXPECT_FALSE(model->threeDEnabled());
    EXPECT_FALSE(model->threeDAvailable());
    EXPECT_TRUE(model->mipMprEnabled());
    EXPECT_TRUE(model->mipMprAvailable());
    EXPECT_TRUE(model->slabMode());
    // The leading number counts and the rest of the text is dropped: "12.5mm" reads as 12.5, and
    // "240 slices" below as 240.
    EXPECT_DOUBLE_EQ(model->slabThickness(), 12.5);
    EXPECT_TRUE(model->extentsEnabled());
    EXPECT_EQ(model->maxSlices(), 240);
    EXPECT_TRUE(model->linkScrollingEnabled());
    EXPECT_FALSE(model->linkScrollingBySliceNumberEnabled());
    // "True" with a capital turns this one on, yet the same text leaves the lens off in the table
    // below.
    EXPECT_TRUE(model->gspsDisplayOn());
    // The lens takes only "1" and "true".
    struct Lens {
        std::string text;
        bool on;
    } lenses[] = {{"True", false}, {"yes", false}, {"1", true}, {"true", true}, {"0", false}};
    // One model reads all the rows, so each answer must follow the latest text from the server and
    // not a value kept from an earlier row.
    for (const auto& lens : lenses) {
        serverSets("/Single3DView/Lens", lens.text);
        EXPECT_EQ(model->lensModeOn(), lens.on) << lens.text;
    }
}

TEST_F(ClientEngineViewInteractionModelTest, WritesSetTheirPathsAndAreQueuedForTheServer) {
    // None of the written paths exists yet, so each write also has to create its path.
    loadState("");
    auto model = Model::create(framework);
    struct Case {
        std::function<void()> write;
        std::string path;
        std::string value;
    } cases[] = {
        {[&] { model->setSlabAtThickness(3); }, "/MipMprView/Slab/SlabAtThickness", "3"},
        {[&] { model->setExtentsEnabled(true); }, "/MipMprView/Extents/Enabled", "1"},
        {[&] { model->setExtentsEnabled(false); }, "/MipMprView/Extents/Enabled", "0"},
        {[&] { model->setCineControlVisible(true); }, "/MipMprView/Cine/ControlVisible", "1"},
        {[&] { model->setThicknessControlVisible(false); }, "/MipMprView/Slab/ThicknessControlVisible", "0"},
        {[&] { model->setLensEnabled(true); }, "/Single3DView/Lens", "1"},
        {[&] { model->setHideMPROrthoViews(true); }, "/MipMprView/OrthoPanes/Visible", "0"},
        {[&] { model->setHideMPROrthoViews(false); }, "/MipMprView/OrthoPanes/Visible", "1"},
    };
    // The rows run in order on one tree, so a later row overwrites an earlier one on the same
    // path, as with the extents going from "1" to "0". Hiding the ortho views is stored inverted:
    // hide true writes "0" to Visible.
    for (const auto& c : cases) {
        c.write();
        // The value is in the local tree at once, without waiting for the server; the next checks
        // look at what is queued and sent.
        EXPECT_EQ(stateManager()->getValueWithAppStatePath(c.path), c.value) << c.path;
        EXPECT_NE(pendingDifference(), "<DiffScript />") << c.path;
        EXPECT_EQ(sentValue(c.path), c.value) << c.path;
    }
    // Reads back through the getters what the rows left behind: "3" as a number, and the lens's
    // "1", which is one of the two texts its reader accepts.
    EXPECT_EQ(model->slabAtThickness(), 3u);
    EXPECT_TRUE(model->lensModeOn());
}

TEST_F(ClientEngineViewInteractionModelTest, AChangeOfTheSlabIsAnnounced) {
    // Other sits beside Slab under the same parent, to show that only changes inside Slab are
    // announced.
    loadState("<MipMprView><Slab><Enabled>0</Enabled><Thickness>1</Thickness></Slab><Other>a</Other></MipMprView>");
    auto model = Model::create(framework);
    int announced = 0;
    auto observer = viewertest::makeObserver();
    // Registered without a sender filter, and the handler expects no sender in the notification,
    // so an observer cannot tell from it which model announced the change.
    base::NotificationCenter::defaultCenter()->addObserver(observer, SlabThicknessChangeNotification, nullptr,
                                                           [&](const base::Notification& n) {
                                                               EXPECT_FALSE(n.object);
                                                               ++announced;
                                                           });
    // The count goes to 1 for the thickness, to 2 for the enabled flag, and stays at 2 for the
    // sibling.
    serverSets("/MipMprView/Slab/Thickness", "5");
    EXPECT_EQ(announced, 1);
    serverSets("/MipMprView/Slab/Enabled", "1");
    EXPECT_EQ(announced, 2);
    serverSets("/MipMprView/Other", "b");
    EXPECT_EQ(announced, 2);
    // The announcement comes from the model, so once it is destroyed a slab change must pass
    // unannounced.
    model.reset();
    serverSets("/MipMprView/Slab/Thickness", "7");
    EXPECT_EQ(announced, 2);
    // The handler captures a local counter by reference, so it must be unregistered before the
    // test returns.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

}  // namespace

#pragma once
// What the collaboration tests share: a framework whose state is initialised in the test (as a state document on
// the response channel would initialise it), a view with a picture of a known size, the markup instances of the
// state, and the colour of a drawn pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Session/ZTClientStateManager.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Views/ZTView.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/graphics/BitmapContext.h"

namespace collabtest {

inline constexpr double kPatience = 30.0;

inline bool pumpUntil(const std::function<bool()>& condition, double seconds = kPatience) {
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Runs what the main loop holds now (posted tasks run in order: once the marker ran, so has everything before it).
inline void drainMainLoop() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    base::RunLoop::main().post([done] { done->store(true); });
    pumpUntil([done] { return done->load(); });
}

// The guid the server makes from a connection number (the low 32 bits, least significant byte first).
inline zentile::ZTGuid::Ref participant(int number) { return zentile::ZTWebClient::makeSessionId(number); }

inline std::string sessionPath(const zentile::ZTGuid& id) {
    return std::string(zentile::kCollaborationManagerAppStateRoot) + zentile::ZTXmlElement::getSessionElementName(id);
}

inline std::shared_ptr<zentile::ZTXmlStateManager> stateOf(const std::shared_ptr<zentile::ZTFramework>& framework) {
    return framework->state()->stateManager();
}

// Initialises the framework's state with the document, as participant `local`: the client takes the session id
// the connection gives, then the state document arrives.
inline void initializeState(const std::shared_ptr<zentile::ZTFramework>& framework, const zentile::ZTGuid::Ref& local,
                            const std::string& applicationState) {
    framework->client()->setSessionId(local);
    framework->collaborationManager()->clientConnectedChanged();
    framework->clientStateManager()->_parseApplicationStateData(base::Data(
        "<Session><SessionID>" + local->stringValue() + "</SessionID>" + applicationState + "</Session>"));
    drainMainLoop();
}

// A state with the participants, each with "MarkupVisible" as given and an optional "DefaultColor".
struct Participant {
    Participant(zentile::ZTGuid::Ref id, std::string markupVisible = "True", std::optional<std::string> color = {})
        : id(std::move(id)), markupVisible(std::move(markupVisible)), color(std::move(color)) {}
    zentile::ZTGuid::Ref id;
    std::string markupVisible;
    std::optional<std::string> color;
};
inline std::string stateWith(const std::vector<Participant>& participants, const std::string& owner = {}) {
    std::string sessions;
    for (const auto& p : participants) {
        sessions += "<SessionId-" + p.id->stringValue() + "><MarkupVisible>" + p.markupVisible + "</MarkupVisible>";
        if (p.color) sessions += "<DefaultColor>" + *p.color + "</DefaultColor>";
        sessions += "</SessionId-" + p.id->stringValue() + ">";
    }
    return "<ApplicationState><Zentile><Collaboration><Sessions>" + sessions + "</Sessions>" +
           (owner.empty() ? std::string() : "<OwnerSession>" + owner + "</OwnerSession>") +
           "</Collaboration></Zentile></ApplicationState>";
}

// Counts the calls of one value-changed (or child-changed) handler.
class HandlerCount : public base::Object {
public:
    static std::shared_ptr<HandlerCount> onValue(const std::shared_ptr<zentile::ZTXmlStateManager>& state, const std::string& path) {
        auto count = std::shared_ptr<HandlerCount>(new HandlerCount());
        state->addValueChangedHandler(path, count, base::Selector(&HandlerCount::changed, "changed:"));
        return count;
    }
    void changed(std::shared_ptr<zentile::ZTValueChangedEventArgs>) { ++calls; }
    int calls = 0;

private:
    HandlerCount() = default;
};

// Counts the firings of one publisher.
class FireCount : public base::Object {
public:
    static std::shared_ptr<FireCount> on(const std::shared_ptr<zentile::ZTEventPublisher>& publisher) {
        auto count = std::shared_ptr<FireCount>(new FireCount());
        publisher->addSubscriber(count, base::Selector(&FireCount::fired, "fired:"));
        return count;
    }
    void fired(const base::Value&) { ++calls; }
    int calls = 0;

private:
    FireCount() = default;
};

// A view of `frame` showing a picture of pictureWidth x pictureHeight pixels (fitted and centred), connected as
// far as the tools and the layer are concerned. The view holds its active renderer weakly (its table holds it in
// the system): the renderer lives as long as this record.
struct ShownView {
    std::shared_ptr<zentile::ZTView> view;
    std::shared_ptr<zentile::ZTViewRenderer> renderer;
};
inline ShownView viewWithPicture(const std::shared_ptr<zentile::ZTFramework>& framework, const std::string& name,
                                 ui::Rect frame, double pictureWidth, double pictureHeight) {
    ShownView shown;
    shown.view = zentile::ZTView::create(framework, frame);
    shown.view->setViewName(name);
    shown.renderer = zentile::ZTImageRenderer::rendererWithView(shown.view->contentLayer());
    shown.renderer->setSourceSize(zentile::ZTRectangle(0, 0, pictureWidth, pictureHeight));
    shown.view->setActiveRenderer(std::string("image/jpeg"), shown.renderer);
    shown.view->setIsViewConnected(true);
    return shown;
}

// The markup instances of one participant's type on a view, as (instance element name, markup element).
inline zentile::ZTXmlElement::List instancesOf(const std::shared_ptr<zentile::ZTFramework>& framework, const std::string& view,
                                      const zentile::ZTGuid& session, const std::string& type) {
    auto element = stateOf(framework)->getTree(zentile::ZTCollaborationManager::getMarkupTypePath(view, session, type), false);
    return element ? element->children() : zentile::ZTXmlElement::List{};
}

inline std::optional<std::string> flagOf(const std::shared_ptr<zentile::ZTFramework>& framework, const std::string& view) {
    return stateOf(framework)->getValue(zentile::ZTCollaborationManager::getViewUpdateBroadcastPath(view, false));
}

// Channels of a premultiplied ARGB32 pixel.
inline int alphaOf(std::uint32_t pixel) { return static_cast<int>((pixel >> 24) & 0xFF); }
inline int redOf(std::uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
inline int greenOf(std::uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
inline int blueOf(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

// Some pixel in the square of side 2r + 1 around (x, y) is covered well enough and has this colour (the pixels
// are premultiplied, so an anti-aliased edge is compared once its alpha is divided out).
inline bool paintedNear(const ui::BitmapContext& bitmap, double x, double y, const zentile::ZTColor& color, int r = 2) {
    const int cx = static_cast<int>(x * bitmap.scale());
    const int cy = static_cast<int>(y * bitmap.scale());
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const std::uint32_t p = bitmap.pixelAt(cx + dx, cy + dy);
            const int a = alphaOf(p);
            if (a < 64) continue;
            auto close = [a](int premultiplied, int wanted) { return std::abs(premultiplied * 255 / a - wanted) <= 40; };
            if (close(redOf(p), color.r()) && close(greenOf(p), color.g()) && close(blueOf(p), color.b())) return true;
        }
    return false;
}

inline bool blankNear(const ui::BitmapContext& bitmap, double x, double y, int r = 3) {
    const int cx = static_cast<int>(x * bitmap.scale());
    const int cy = static_cast<int>(y * bitmap.scale());
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (alphaOf(bitmap.pixelAt(cx + dx, cy + dy)) != 0) return false;
    return true;
}

}  // namespace collabtest

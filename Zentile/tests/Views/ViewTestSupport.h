#pragma once
// What the view tests share: a headless window, a view subclass that records its updates, a delegate with a
// preferred configuration, readers of the commands a client holds, and parts made in the test.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Mime/ZTMimePart.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Views/ZTEncoderConfiguration.h"
#include "Zentile/Views/ZTEncoderFormat.h"
#include "Zentile/Views/ZTView.h"
#include "Zentile/Views/ZTViewDelegate.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"
#include "platform/ui/View.h"
#include "support/ReferenceServer.h"
#include "platform/ui/Window.h"

namespace viewtest {

inline constexpr double kPatience = 30.0;

inline bool pumpUntil(const std::function<bool()>& condition, double seconds = kPatience) {
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Runs what the main loop holds now (posted tasks run in order, so everything posted before the marker has run).
inline void drainMainLoop() {
    auto done = std::make_shared<bool>(false);
    base::RunLoop::main().post([done] { *done = true; });
    pumpUntil([done] { return *done; });
}

// A server-rendered view the way the application subclasses it: it overrides the update hook and calls the base.
class RecordingView : public zentile::ZTView {
public:
    struct Update {
        std::optional<std::string> eventMimeType;
        std::optional<std::string> activeMimeType;  // the view's own at the time of the update
        std::shared_ptr<zentile::ZTViewRenderer> renderer;
        std::shared_ptr<zentile::ZTViewRenderer> activeRenderer;
    };

    static std::shared_ptr<RecordingView> create(const std::shared_ptr<zentile::ZTFramework>& framework,
                                                 const ui::Rect& frame) {
        auto view = std::shared_ptr<RecordingView>(new RecordingView);
        view->initWithFramework(framework, frame);
        return view;
    }

    void onViewUpdated(std::shared_ptr<zentile::ZTViewUpdatedEventArgs> args) override {
        updates.push_back({args->mimeType(), mimeType(), args->renderer(), activeRenderer()});
        zentile::ZTView::onViewUpdated(args);
    }

    std::vector<Update> updates;

private:
    RecordingView() = default;
};

// Listens to one publisher and keeps every argument with the thread it came on.
class Recorder : public base::Object {
public:
    static std::shared_ptr<Recorder> on(const std::shared_ptr<zentile::ZTEventPublisher>& publisher) {
        auto recorder = std::shared_ptr<Recorder>(new Recorder);
        publisher->addSubscriber(recorder, base::Selector(&Recorder::record, "record:"));
        return recorder;
    }
    void record(const base::Value& argument) {
        arguments.push_back(argument);
        onMainThread.push_back(base::isMainThread());
    }
    std::vector<base::Value> arguments;
    std::vector<bool> onMainThread;

private:
    Recorder() = default;
};

// Gives the view the configuration it holds.
class PreferringDelegate : public base::Object, public zentile::ZTViewDelegate {
public:
    static std::shared_ptr<PreferringDelegate> create(std::shared_ptr<zentile::ZTEncoderConfiguration> configuration) {
        auto delegate = std::shared_ptr<PreferringDelegate>(new PreferringDelegate);
        delegate->configuration = std::move(configuration);
        return delegate;
    }
    std::shared_ptr<zentile::ZTEncoderConfiguration> preferredEncoderConfigurationForView(
        const std::shared_ptr<zentile::ZTView>&) override {
        ++asked;
        return configuration;
    }
    std::shared_ptr<zentile::ZTEncoderConfiguration> configuration;
    int asked = 0;

private:
    PreferringDelegate() = default;
};

// Both formats of one MIME type at one quality.
inline std::shared_ptr<zentile::ZTEncoderConfiguration> configurationOf(const std::string& mimeType, std::int64_t quality) {
    return zentile::ZTEncoderConfiguration::configurationWithInteractiveQuality(
        zentile::ZTEncoderFormat::formatWithMimeType(mimeType, quality), zentile::ZTEncoderFormat::formatWithMimeType(mimeType, quality));
}

inline std::string typeOf(const zentile::ZTXmlElement::Ref& command) { return command->getChildText("__Type").value_or(""); }

// The commands of that type the client holds for its next batch, in queue order.
inline std::vector<zentile::ZTXmlElement::Ref> queued(const std::shared_ptr<zentile::ZTWebClient>& client, const std::string& type) {
    std::vector<zentile::ZTXmlElement::Ref> out;
    for (const auto& command : client->queuedCommands())
        if (typeOf(command) == type) out.push_back(command);
    return out;
}

// Every command of that type in the batches the server has recorded, in order (none when the server cannot say).
inline std::vector<zentile::ZTXmlElement::Ref> recordedCommands(const zentile::test::ReferenceServer& server,
                                                       const std::string& type) {
    std::vector<zentile::ZTXmlElement::Ref> out;
    auto answer = server.control("GET", "/_control/batches");
    auto batches = answer.status == 200 ? zentile::ZTXmlElement::elementWithXMLString(answer.body) : nullptr;
    if (!batches) return out;
    for (const auto& batch : batches->elementsForName("batch"))
        if (auto commands = batch->childForName("commands"))
            for (const auto& command : commands->elementsForName("command"))
                if (typeOf(command) == type) out.push_back(command);
    return out;
}

inline std::vector<std::string> queuedTypes(const std::shared_ptr<zentile::ZTWebClient>& client) {
    std::vector<std::string> out;
    for (const auto& command : client->queuedCommands()) out.push_back(typeOf(command));
    return out;
}

// The parameters of a command (every child but the protocol's own), as name -> text.
inline std::map<std::string, std::string> parametersOf(const zentile::ZTXmlElement::Ref& command) {
    std::map<std::string, std::string> out;
    for (const auto& child : command->children()) {
        const std::string name = child->name();
        if (name == "__Type" || name == "response-id" || name == "sequence") continue;
        out[name] = child->hasElements() ? child->XMLString() : child->getText().value_or("");
    }
    return out;
}

inline std::shared_ptr<zentile::ZTMimePart> partOf(const std::string& description, const std::string& mimeType,
                                          const base::Data& body, std::optional<zentile::ZTMimePart::Parameters> parameters = {}) {
    auto part = zentile::ZTMimePart::create();
    part->setContentDescription(description);
    part->setContentType(mimeType);
    part->setContentLength(body.length());
    part->setData(body);
    part->setContentParameters(std::move(parameters));
    return part;
}

// Every line at once, so a test sees them before the call returns.
struct SynchronousLogging {
    SynchronousLogging() { zentile::ZTLog::setAsynchronousDelivery(false); }
};

}  // namespace viewtest

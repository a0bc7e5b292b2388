/*
 * Turns a parameter dictionary into a running operation. performOperationWithParams reads the
 * operation type, finds the step registered for it in a process-wide registry and runs that step
 * with a Request, through which the step reaches the base URL, the requester and the slot that
 * keeps its operation. Each request gets a generation number, which is returned to the caller and
 * also stamped on every result passed to the requester, so answers can be matched to requests.
 */
#include "Orvix/Operations/OrvixOperationService.h"

#include "Orvix/Logging/Logger.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

namespace {

// Created on first use, so it exists whenever a registration runs. Apart from kinds(), which fills
// it first, nothing should read it directly.
std::map<OrvixOperation, OrvixOperationService::Registration>& registry() {
    static std::map<OrvixOperation, OrvixOperationService::Registration> kinds;
    return kinds;
}

OrvixOperationService::Ref& sharedInstance() {
    static OrvixOperationService::Ref instance;
    return instance;
}

// Process-wide, so a generation is never handed out twice, not even by a new shared instance.
std::uint64_t nextGeneration() {
    static std::uint64_t generation = 0;
    // The first number handed out is 1, which leaves 0 free to mean that no step was run. The
    // counter has no lock.
    return ++generation;
}

// Hands the requester each result with the generation of the request it answers.
class GenerationStampingClient : public OrvixOperationServiceClientProtocol {
public:
    GenerationStampingClient(std::shared_ptr<OrvixOperationServiceClientProtocol> client, std::uint64_t generation)
        : _client(std::move(client)), _generation(generation) {}

    void processOperationResult(const base::Dictionary& result) override {
        // The result arrives as const, so the generation is added to a copy.
        base::Dictionary stamped = result;
        stamped.set(OperationGenerationKey, static_cast<unsigned long long>(_generation));
        _client->processOperationResult(stamped);
    }

private:
    const std::shared_ptr<OrvixOperationServiceClientProtocol> _client;
    const std::uint64_t _generation;
};

}  // namespace

// ---- Request

OrvixOperationService::Request::Request(OrvixOperationService& service, OrvixOperation kind,
                                        const base::Dictionary& params,
                                        std::shared_ptr<OrvixOperationServiceClientProtocol> requester,
                                        std::uint64_t generation)
    : _service(service), _kind(kind), _params(params), _generation(generation) {
    // A missing requester stays null instead of being wrapped: operations test for null before
    // answering, and the wrapper calls its client without a test.
    if (requester) _requester = std::make_shared<GenerationStampingClient>(std::move(requester), generation);
}

const std::optional<net::URL>& OrvixOperationService::Request::baseURL() const { return _service._baseURL; }

// This drops the service's reference only; it cancels nothing.
void OrvixOperationService::Request::releaseKeptOperation() { _service._keptOperations.erase(slotOf(_kind)); }

void OrvixOperationService::Request::keep(std::shared_ptr<base::Object> operation) {
    // Whatever the slot held is replaced, and the earlier operation is let go without being
    // cancelled.
    _service._keptOperations[slotOf(_kind)] = std::move(operation);
}

// ---- registry

std::map<OrvixOperation, OrvixOperationService::Registration>& OrvixOperationService::kinds() {
    // The areas' own kinds come first, so a later registration (a test's) is the one that holds.
    static bool registered = false;
    if (!registered) {
        // The flag has to be set before the call: the built-in registrations go through
        // registerKind, which calls kinds() again and would otherwise recurse without end.
        registered = true;
        registerBuiltInKinds();
    }
    return registry();
}

void OrvixOperationService::registerKind(OrvixOperation kind, KindStep step, std::optional<OrvixOperation> slotOfKind) {
    // Registering a kind again replaces its step and slot. Without a slot argument a kind gets its
    // own; related search results name SearchResults and so share that one.
    kinds()[kind] = {std::move(step), slotOfKind.value_or(kind)};
}

bool OrvixOperationService::isKindRegistered(OrvixOperation kind) { return kinds().count(kind) != 0; }

std::optional<OrvixOperationService::Registration> OrvixOperationService::registrationOfKind(OrvixOperation kind) {
    auto found = kinds().find(kind);
    if (found == kinds().end()) return std::nullopt;
    return found->second;
}

void OrvixOperationService::unregisterKind(OrvixOperation kind) { kinds().erase(kind); }

OrvixOperation OrvixOperationService::slotOf(OrvixOperation kind) {
    auto found = kinds().find(kind);
    // A kind that is not registered counts as its own slot.
    return found != kinds().end() ? found->second.slot : kind;
}

// ---- the shared instance

OrvixOperationService::Ref OrvixOperationService::getSharedInstance() {
    auto& instance = sharedInstance();
    // The instance made here has no base URL until setBaseURL is called, which also holds for the
    // first call after destroyInstance.
    if (!instance) instance = create(std::nullopt);
    return instance;
}

void OrvixOperationService::setBaseURLWithBaseURL(const std::optional<net::URL>& baseURL) {
    getSharedInstance()->setBaseURL(baseURL);
}

void OrvixOperationService::destroyInstance() { sharedInstance().reset(); }

// This acts on the shared HTTP client as a whole, not on one service's operations, and leaves the
// kept operations in their slots.
void OrvixOperationService::cancelAllOperations() { net::HTTPClient::shared()->cancelAllOperations(); }

OrvixOperationService::Ref OrvixOperationService::create(const std::optional<net::URL>& baseURL) {
    return Ref(new OrvixOperationService(baseURL));
}

// ---- dispatch

std::uint64_t OrvixOperationService::performOperationWithParams(
    const base::Dictionary& params, std::shared_ptr<OrvixOperationServiceClientProtocol> serviceClient) {
    const base::Value* type = params.find(OperationTypeKey);
    // Integers, doubles and booleans are accepted as the type; anything else, such as a text, is
    // logged and answered with 0.
    if (!type || !(type->isInteger() || type->isDouble() || type->isBool())) {
        Logger::logError("Operation request without an operation type");
        return 0;
    }
    // Read as an unsigned number: anything outside 1 to 22 runs the first kind.
    const auto value = static_cast<std::uint64_t>(type->integerValue());
    // A negative type wraps round to a huge unsigned value: -1 becomes 2^64 - 1, fails the
    // comparison and runs ModalityList.
    const auto kind = value < kOrvixOperationCount ? static_cast<OrvixOperation>(value) : OrvixOperation::ModalityList;
    if (!isKindRegistered(kind)) {
        Logger::logError("No operation is registered for the operation type " + std::to_string(static_cast<std::uint64_t>(kind)));
        return 0;
    }
    const KindStep step = kinds().at(kind).step;  // a copy: a step may register kinds itself
    Request request(*this, kind, params, std::move(serviceClient), nextGeneration());
    step(request);
    // A number other than 0 says that a step ran, not that a request was sent: a step that finds
    // its input missing just returns.
    return request.generation();
}

std::shared_ptr<base::Object> OrvixOperationService::keptOperation(OrvixOperation kind) const {
    // The lookup goes by slot, so the operation found may have been kept for another kind that
    // shares it.
    auto found = _keptOperations.find(slotOf(kind));
    return found != _keptOperations.end() ? found->second : nullptr;
}

std::string OrvixOperationService::description() const {
    return "<OrvixOperationService base URL: " + (_baseURL ? _baseURL->stringWithoutQuery() : std::string("(empty)")) +
           ", " + std::to_string(_keptOperations.size()) + " kept operations>";
}

}  // namespace orvix

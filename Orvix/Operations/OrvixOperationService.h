#pragma once
// The one process-wide service that runs the application's requests to the server's HTTP interface outside the
// rendering session. A requester hands it a request dictionary ("OperationType" and the kind's keys) and itself;
// the service builds that kind's operation against its base URL, keeps it in the kind's slot (dropping the one kept
// before, whose request still completes and reports) and starts it. The result comes later through the
// requester's processOperationResult, on the main thread, with the generation performOperationWithParams answered.
//
// Kinds are registered, each by its own area (registerKind); the service knows none of them itself.
//
// Threads: main thread only; no locks. Ownership: the service holds its kept operations; an operation holds its
// requester and the HTTP client's completion holds the operation, so a result still arrives after the service
// dropped the operation or went away altogether.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/OperationRequests/OrvixOperationRequests.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/Operations/OrvixOperationUrls.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

class OrvixOperationService : public base::Object, public OrvixOperationRequests {
public:
    using Ref = std::shared_ptr<OrvixOperationService>;

    // What a kind's step is handed: the request, its requester, the service's base URL and the kind's slot.
    class Request {
    public:
        OrvixOperation kind() const { return _kind; }
        const base::Dictionary& params() const { return _params; }
        // The requester, given to the operation: each result it receives carries this request's generation.
        // None when the request named none.
        const std::shared_ptr<OrvixOperationServiceClientProtocol>& requester() const { return _requester; }
        std::uint64_t generation() const { return _generation; }
        const std::optional<net::URL>& baseURL() const;
        std::optional<net::URL> resourceURL(OrvixOperationUrls path) const { return path.url(baseURL()); }
        // Empties the kind's slot (for kinds whose kept operation goes before the new one is built).
        void releaseKeptOperation();
        // Keeps the operation in the kind's slot, releasing the one kept before.
        void keep(std::shared_ptr<base::Object> operation);

    private:
        friend class OrvixOperationService;
        Request(OrvixOperationService& service, OrvixOperation kind, const base::Dictionary& params,
                std::shared_ptr<OrvixOperationServiceClientProtocol> requester, std::uint64_t generation);

        OrvixOperationService& _service;
        const OrvixOperation _kind;
        const base::Dictionary& _params;
        std::shared_ptr<OrvixOperationServiceClientProtocol> _requester;
        const std::uint64_t _generation;
    };
    // Reads the request's keys, builds the operation, keeps it and starts it.
    using KindStep = std::function<void(Request& request)>;
    struct Registration {
        KindStep step;
        OrvixOperation slot;  // the kind whose slot keeps the operation
    };

    // Registers the step of a kind (replacing one registered before). Kinds that share a slot name the kind whose
    // slot they use. Main thread, before the kind is asked for.
    static void registerKind(OrvixOperation kind, KindStep step, std::optional<OrvixOperation> slotOfKind = std::nullopt);
    static bool isKindRegistered(OrvixOperation kind);
    // For tests that put a kind of their own in place for a while.
    static std::optional<Registration> registrationOfKind(OrvixOperation kind);
    static void unregisterKind(OrvixOperation kind);

    // The shared instance; on first use (and after destroyInstance) a new one with the empty base URL.
    static Ref getSharedInstance();
    // Sets the shared instance's base URL, making the instance first when there is none.
    static void setBaseURLWithBaseURL(const std::optional<net::URL>& baseURL);
    // Forgets the shared instance and with it the kept operations (their requests still complete and report).
    static void destroyInstance();
    // Drops the completions queued for the main thread on the HTTP client's shared session; requests under way and
    // separately configured sessions are not touched.
    static void cancelAllOperations();

    // initWithBaseURL: a service of its own (the shared one is made the same way). nullopt is the empty URL.
    static Ref create(const std::optional<net::URL>& baseURL);

    const std::optional<net::URL>& baseURL() const { return _baseURL; }
    void setBaseURL(const std::optional<net::URL>& baseURL) { _baseURL = baseURL; }

    // Runs the request's step at once; answers the generation its results will carry, 0 when nothing was started
    // because the request names no operation type or a kind nobody registered. Values past the last kind (OAuth) run
    // the modality list operation.
    std::uint64_t performOperationWithParams(const base::Dictionary& params,
                                             std::shared_ptr<OrvixOperationServiceClientProtocol> serviceClient) override;

    // The operation kept in the kind's slot.
    std::shared_ptr<base::Object> keptOperation(OrvixOperation kind) const;
    template <class T>
    std::shared_ptr<T> keptOperation(OrvixOperation kind) const {
        return std::dynamic_pointer_cast<T>(keptOperation(kind));
    }

    std::string description() const override;

private:
    explicit OrvixOperationService(std::optional<net::URL> baseURL) : _baseURL(std::move(baseURL)) {}
    static std::map<OrvixOperation, Registration>& kinds();
    // Registers the kinds of every area once (OrvixOperationKinds.cpp).
    static void registerBuiltInKinds();
    static OrvixOperation slotOf(OrvixOperation kind);

    std::optional<net::URL> _baseURL;
    std::map<OrvixOperation, std::shared_ptr<base::Object>> _keptOperations;  // by the kind of their slot
};

}  // namespace orvix

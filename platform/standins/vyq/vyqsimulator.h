#ifndef VYQSIMULATOR_H
#define VYQSIMULATOR_H

/// \file
/// Control of the simulated MOST service behind the Vyq middleware stand-in.
/// \ingroup kov_standins

#include "vyq/kovvyq_export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// Control of the simulated MOST service behind our Vyq middleware stand-in, and the middleware's
/// fault injection, for tests. Include as "vyq/vyqsimulator.h".
///
/// The service ("VYQSMOSTServer", instance "MOSTSubSystem", version 4.5) runs on a thread of its
/// own (Simulator::threadId()). It reads every request a client sends, journals it, and answers
/// on that thread; the answers reach each client through its connection's loop. It speaks the
/// stream form of "vyq/vyq.h": integers aligned to their width, vectors as a 4-byte count and the
/// elements, message records as channel, transmission variant (kind, and a value only for kinds 1
/// and 2), header (target 16, source 16, function block 8, instance 8, function 16, operation
/// type 8, a further 32-bit word) and payload buffer.
///
/// Default behaviour (after construction and after reset()):
/// - every request gets a result of kind VYQ_KIND_RESULT_OK (id: the request number, requestId:
///   the request's id) after its own answers;
/// - 3 RegisterMOSTClient, 9 RegisterMOSTSubnet and 15 RegisterMOSTClientExt: the response
///   0x80000000 with the scripted client id and bus address (default 1 and 0x0100); the client is
///   registered from then on. 8, 10, 16 unregister it;
/// - 0 RequestRegisterDevices: the keys are the client's devices; information 0x80000005
///   (activate) with the keys. 4 RequestUnregisterDevices: 0x80000006 (deactivate) with the keys
///   the client had registered;
/// - 1 RequestRegisterDevCtrls: the keys are the client's controllers; information 0x80000003
///   (connect) with one entry per key that a function block serves: a remote one
///   (addRemoteFunctionBlock) or a device of a registered client (at that client's address). 5
///   RequestUnregisterDevCtrls: 0x80000004 (disconnect) with the keys the client had registered;
/// - 2 RequestProcessMessage and 14 RequestProcessMessageVector: each message is journaled; one
///   whose target address is that of a registered client is delivered back to it as information
///   0x80000001 (when it is subscribed); every message goes to the responder, whose answers are
///   injected as messages;
/// - other requests: journaled, result only. An unknown request number gets VYQ_KIND_REJECTED.
/// Informations reach only clients that subscribed to their id (VYQClientSendRegister); the
/// response 0x80000000 and results go to the requesting client.
///
/// Attributes 0xC0000000 to 0xC0000004 start without a value; a client that sets a notification
/// gets the current state at once (VYQ_KIND_ATTRIBUTE_INVALID without a value, else
/// VYQ_KIND_ATTRIBUTE_VALUE with its bytes) and every change; its notification hook is called
/// when it sets or clears one.
///
/// Misuse of the C interface (see "vyq/vyq.h") is listed in violations() and never dereferenced.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
namespace VyqSim {

/// The unit of every time-out of the simulator.
using Milliseconds = std::chrono::milliseconds;

/// How long the waits below give up by default; they return as soon as their condition holds.
constexpr Milliseconds DefaultWaitTimeout{30000};

/// The MOST service's interface name, as clients connect to it.
constexpr const char* MostInterfaceName = "VYQSMOSTServer";
/// The MOST service's instance name.
constexpr const char* MostInstanceName = "MOSTSubSystem";

/// Request numbers of the MOST service.
enum Request : uint32_t {
    RequestRegisterDevices = 0,
    RequestRegisterDevCtrls = 1,
    RequestProcessMessage = 2,
    RegisterMOSTClient = 3,
    RequestUnregisterDevices = 4,
    RequestUnregisterDevCtrls = 5,
    RequestChangeInstID = 6,
    RequestCleanUp = 7,
    UnRegisterMOSTClient = 8,
    RegisterMOSTSubnet = 9,
    UnRegisterMOSTSubnet = 10,
    RequestSetRegistryFilter = 11,
    RequestSetCommunicationCtrl = 12,
    RequestRegisterExtDevices = 13,
    RequestProcessMessageVector = 14,
    RegisterMOSTClientExt = 15,
    UnRegisterMOSTClientExt = 16,
    RequestEnableNotificationProxy = 17
};

/// Response, information and attribute ids of the MOST service.
enum Id : uint32_t {
    ResponseMOSTClient = 0x80000000u,
    InformationProcessMessage = 0x80000001u,
    Information2 = 0x80000002u,
    InformationConnect = 0x80000003u,
    InformationDisconnect = 0x80000004u,
    InformationActivate = 0x80000005u,
    InformationDeactivate = 0x80000006u,
    Information7 = 0x80000007u,
    Information8 = 0x80000008u,
    InformationRegistry = 0x80000009u,
    Attribute0 = 0xC0000000u,
    AttributeRegistry = 0xC0000001u,
    Attribute2 = 0xC0000002u,
    Attribute3 = 0xC0000003u,
    Attribute4 = 0xC0000004u
};

/// One MOST message record.
struct KOVVYQ_EXPORT Message {
    uint32_t channel = 0; ///< 0 control channel, 1 high channel
    uint32_t transmissionKind = 1; ///< the transmission variant's kind
    uint32_t transmissionValue = 0; ///< on the wire only for kinds 1 and 2
    uint16_t targetDeviceId = 0; ///< header: the target's bus address
    uint16_t sourceDeviceId = 0; ///< header: the sender's bus address
    uint8_t functionBlockId = 0; ///< header: the function block
    uint8_t instanceId = 0; ///< header: the function block's instance
    uint16_t functionId = 0; ///< header: the function
    uint8_t operationType = 0; ///< header: the operation type
    uint32_t headerWord = 0; ///< header: the further 32-bit word
    std::vector<uint8_t> payload; ///< the payload bytes

    /// The function block and instance as one key (block * 256 + instance).
    uint16_t key() const { return static_cast<uint16_t>(functionBlockId * 256 + instanceId); }
    /// Equal when every field is.
    bool operator==(const Message& other) const;
};

/// A function block served at a bus address, as a connect information names it.
struct DeviceInfo {
    uint16_t deviceId = 0; ///< the bus address
    uint16_t key = 0; ///< function block * 256 + instance
};

/// One request a client sent to the service, with what the service read from it.
struct KOVVYQ_EXPORT RequestRecord {
    uint64_t sequence = 0; ///< running number over the journals since the last reset()
    uint32_t number = 0; ///< the request number (a Request)
    int32_t requestId = 0; ///< the id the client gave the request
    uint32_t clientHandle = 0; ///< the sending client (as CVyqServer handles name it)
    std::vector<uint8_t> bytes; ///< the request's stream
    bool decoded = false; ///< the bytes held what the request takes, and nothing more
    std::vector<uint32_t> values; ///< leading integers in order (e.g. the client id)
    std::vector<uint16_t> keys; ///< key vectors
    std::vector<Message> messages; ///< message records (requests 2 and 14)
    std::vector<std::pair<uint16_t, std::string>> keyTexts; ///< request 13
    std::string text; ///< request 15
    std::vector<uint32_t> subscribed; ///< information ids registered with the request
};

/// A message the service journaled: sent by a client (outgoing) or delivered to one.
struct KOVVYQ_EXPORT MessageRecord {
    uint64_t sequence = 0; ///< running number over the journals since the last reset()
    uint32_t clientId = 0; ///< the sender's client id as written in the request
    int32_t requestId = 0; ///< the id of the request that carried it
    bool loopedBack = false; ///< delivered back to a client of this process
    Message message; ///< the message
};

/// One message the service sent to a client.
struct KOVVYQ_EXPORT DeliveryRecord {
    uint64_t sequence = 0; ///< taken as the client's hook was called (or the message was dropped)
    uint32_t clientHandle = 0; ///< the receiving client (as CVyqServer handles name it)
    uint32_t kind = 0; ///< the message kind (a VYQ_KIND_ value)
    uint32_t id = 0; ///< the response, information or attribute id (an Id)
    int32_t requestId = 0; ///< the request it answers (results and responses)
    std::vector<uint8_t> bytes; ///< the message's stream
};

class SimulatorPrivate;

/// The process-wide simulated service and fault switches. All members are thread-safe.
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVVYQ_EXPORT Simulator {
public:
    /// The one simulated service of the process, created on first use.
    static Simulator& instance();

    /// The service thread, where every request is answered.
    std::thread::id threadId() const;

    /// Back to the defaults: scripts, attributes, remote function blocks and journals; the
    /// service forgets its registrations, subscriptions and notifications (clients stay attached).
    /// Waits until the service thread is idle first.
    void reset();

    /// \name The service's presence
    /// false: every attached client of the service is told that the component disconnected and
    /// registrations are forgotten; true: clients of running connections are connected again.
    ///@{
    void setServiceAvailable(bool available);
    /// Whether the service is present (default true).
    bool isServiceAvailable() const;
    /// Clients of the service now connected (their handles).
    std::vector<uint32_t> attachedClients() const;
    /// Waits until at least `count` clients are attached; false on time-out.
    bool waitForAttachedClients(std::size_t count, Milliseconds timeout = DefaultWaitTimeout) const;

    ///@}
    /// \name Scripting
    /// Client id and bus address of the next registrations (client id 0 refuses registration).
    ///@{
    void setRegistration(uint32_t clientId, uint16_t deviceId);
    /// The kind of the result of every later request with that number (VYQ_KIND_RESULT_OK,
    /// VYQ_KIND_RESULT_FAILED, VYQ_KIND_RESULT_TIMEOUT, VYQ_KIND_REJECTED). A request with another
    /// kind than OK is journaled and otherwise not carried out.
    void setRequestResult(uint32_t number, uint32_t kind);
    /// Holds the requests with that number: each is journaled as it arrives and carried out
    /// (answered) only once they are released with `held` false, in the order they came. A held
    /// request of a client that went away meanwhile is not carried out. reset() drops held ones.
    void setRequestsHeld(uint32_t number, bool held);
    /// Whether (un)registering devices and controllers is confirmed with the informations above.
    void setConfirmRegistrations(bool confirm);
    /// A function block elsewhere on the bus: controllers registered under the key are connected
    /// to `deviceId` (now, and when they register later). Removing it disconnects them.
    void addRemoteFunctionBlock(uint16_t key, uint16_t deviceId);
    /// Removes the remote function block of the key; its controllers are disconnected.
    void removeRemoteFunctionBlock(uint16_t key);
    /// Called on the service thread for every message a client sends (also looped-back ones);
    /// the messages it returns are injected to registered clients as if from the bus.
    using Responder = std::function<std::vector<Message>(const Message& sent)>;
    /// Sets the responder (none by default).
    void setResponder(Responder responder);
    /// An attribute's value bytes (in stream form); std::nullopt: no value.
    void setAttribute(uint32_t attributeId, std::optional<std::vector<uint8_t>> value);

    ///@}
    /// \name Injection (delivered on the service thread, after what is already queued)
    /// A message from the bus as information 0x80000001 to subscribed clients: to the registered
    /// client whose address is the target, or to every registered client when none is. The number
    /// of clients it was sent to.
    ///@{
    int injectMessage(const Message& message);
    /// Information 0x80000003 (connect) with the devices to every subscribed client; the number of clients.
    int sendConnect(const std::vector<DeviceInfo>& devices);
    /// Information 0x80000004 (disconnect) with the keys; the number of clients.
    int sendDisconnect(const std::vector<uint16_t>& keys);
    /// Information 0x80000005 (activate) with the keys; the number of clients.
    int sendActivate(const std::vector<uint16_t>& keys);
    /// Information 0x80000006 (deactivate) with the keys; the number of clients.
    int sendDeactivate(const std::vector<uint16_t>& keys);
    /// Any message to every attached client (subscribed or not): unknown ids, kinds and values,
    /// results for made-up requests, attributes. The number of clients.
    int sendRaw(uint32_t kind, uint32_t id, int32_t requestId, const std::vector<uint8_t>& bytes);

    ///@}
    /// \name Journal
    /// Each journal (requests, messages, deliveries) keeps its latest JournalLimit entries, the
    /// oldest dropped first, so that a long demo or soak run stays flat. The lists and the waits
    /// for requests and deliveries see the entries kept; sequence numbers, messageCount() and
    /// waitForMessages() go on counting past dropped ones.
    ///@{
    static constexpr std::size_t JournalLimit = 10000;
    /// Every request kept, oldest first.
    std::vector<RequestRecord> requests() const;
    /// The requests kept with that number.
    std::vector<RequestRecord> requests(uint32_t number) const;
    /// The `occurrence`-th request of that number since the last reset() (among the entries
    /// kept), once it arrived.
    std::optional<RequestRecord> waitForRequest(uint32_t number, Milliseconds timeout = DefaultWaitTimeout,
                                                int occurrence = 1) const;
    /// Every message clients sent, in order.
    std::vector<MessageRecord> messages() const;
    /// How many messages clients sent since the last reset(), also those no longer kept.
    uint64_t messageCount() const;
    /// Until messageCount() is at least `count`.
    bool waitForMessages(std::size_t count, Milliseconds timeout = DefaultWaitTimeout) const;
    /// Every message the service sent to clients, in order, once the client's hook returned.
    std::vector<DeliveryRecord> deliveries() const;
    /// Waits until the `occurrence`-th message of that kind and id since the last reset() was handled by its client; false on time-out.
    bool waitForDelivery(uint32_t kind, uint32_t id, Milliseconds timeout = DefaultWaitTimeout,
                         int occurrence = 1) const;
    /// Until the service thread has nothing queued and every message it sent has been handled.
    bool waitForIdle(Milliseconds timeout = DefaultWaitTimeout) const;

    ///@}
    /// \name Faults of the middleware
    /// The next `count` stops of every connection (C and C++) are ignored; -1 ignores all until
    /// set again. Ignored stops are counted.
    ///@{
    void setStopsIgnored(int count);
    /// How many stops were ignored.
    int ignoredStops() const;
    /// The next `count` calls of VYQAllocBuffer answer null, as when memory runs out; -1 makes all
    /// of them fail until set again.
    void setBufferAllocationsFailing(int count);
    /// The misuse of the C interface found since the last reset(), one text each.
    std::vector<std::string> violations() const;

    /// Not copyable: there is one service.
    Simulator(const Simulator&) = delete;
    /// Not copyable: there is one service.
    Simulator& operator=(const Simulator&) = delete;

    ///@}
private:
    Simulator();
    ~Simulator();
    friend class SimulatorPrivate;
};

/// Writes and reads a message record in the service's stream form (for tests of peers).
KOVVYQ_EXPORT std::vector<uint8_t> encodeMessage(const Message& message);

} // namespace VyqSim

#endif // VYQSIMULATOR_H

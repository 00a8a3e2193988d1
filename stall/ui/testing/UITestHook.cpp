/*
 * Serves a line-based test protocol on a loopback socket from inside the frame loop. Serve accepts
 * a client, drains what has arrived into an input buffer and cuts it into lines; RunLine carries
 * out each one against the UI manager, the window or the animation manager, and Answer sends one
 * line of JSON back. An idle request is the exception: it stays pending across calls until IsIdle
 * holds, and holds back the lines behind it. The queue must be set before packets are injected,
 * because it is handed back to the UI manager afterwards.
 */
#include "stall/ui/testing/UITestHook.h"

#include "data/volm4/PaymentPrompt.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKScriptItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"
#include "utilities/Base64.h"
#include "utilities/ByteBuffer.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <arpa/inet.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <cstdlib>
#include <typeinfo>

namespace {

constexpr const char* kUITestHookCategory = "UI Test Hook";
// Maps an index in the "payloads" array to a packet slot. The limit of 4 in MakePacket's loop must
// match the length of this table.
constexpr CAppBusPacket::PayloadIndex kSlots[] = { CAppBusPacket::PayloadIndex::First,
                                                   CAppBusPacket::PayloadIndex::Second,
                                                   CAppBusPacket::PayloadIndex::Third,
                                                   CAppBusPacket::PayloadIndex::Fourth };

// Taken through a reference, typeid gives the item's dynamic type, so a derived item reports its
// own class. The demangler allocates its result with malloc, hence the free, which also accepts
// the null of a failed call; the raw name is then used instead.
std::string TypeName(const CLKBaseItem& item)
{
    const char* raw = typeid(item).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : raw;
    std::free(demangled);
    return name;
}

// With an empty indentation the writer puts the whole value on one line. The protocol depends on
// this, since a line break ends an answer.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Valid JSON that is not an object is refused too, because the callers look up members by name.
bool ParseObject(const std::string& text, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream input(text);
    return Json::parseFromStream(builder, input, &value, &errors) && value.isObject();
}

// The packet a "packet" or "send" line describes; false for a payload of a kind the hook does not know.
bool MakePacket(const Json::Value& request, const std::string& defaultTo, std::unique_ptr<CAppBusPacket>& out)
{
    auto packet = std::make_unique<CAppBusPacket>();
    // A missing member reads as null, and null converts to an empty text, so neither field is
    // required.
    packet->SetVerbResource(request["verb"].asString(), request["resource"].asString());
    packet->SetTo(request.get("to", defaultTo).asString());
    packet->SetFrom("UI Test Hook");
    const Json::Value& payloads = request["payloads"];
    // Anything but an array counts as no payloads, and entries after the fourth are ignored.
    for (Json::ArrayIndex i = 0; payloads.isArray() && i < payloads.size() && i < 4; ++i) {
        const Json::Value& payload = payloads[i];
        if (payload.isString()) {
            packet->SetPayload(kSlots[i], std::make_unique<std::string>(payload.asString()));
        } else if (payload.isBool()) {
            packet->SetPayload(kSlots[i], std::make_unique<bool>(payload.asBool()));
        } else if (payload.isInt()) {
            // isInt accepts whole numbers within the int32_t range. A value such as 1.5 or
            // 3000000000 matches no branch and makes the whole request fail.
            packet->SetPayload(kSlots[i], std::make_unique<int32_t>(payload.asInt()));
        } else if (payload.isObject() && payload["base64"].isString()) {
            const std::string bytes = Base64Decode(payload["base64"].asString());
            auto buffer = std::make_unique<CByteBuffer>(bytes.size());
            // An empty text still fills the slot, with a buffer of length zero and nothing to
            // write into it.
            if (!bytes.empty()) {
                buffer->Write(0, bytes.data(), bytes.size());
            }
            packet->SetPayload(kSlots[i], std::move(buffer));
        } else if (payload.isObject() && payload["prompt"].isInt()) {
            // A payment prompt: its type and its money texts by name.
            auto prompt = std::make_unique<CPaymentPrompt>();
            prompt->SetType(payload["prompt"].asInt());
            prompt->SetSubtotal(payload.get("subtotal", "").asString());
            prompt->SetTax(payload.get("tax", "").asString());
            prompt->SetAmountDue(payload.get("due", "").asString());
            prompt->SetCardBalance(payload.get("balance", "").asString());
            prompt->SetAmountPaid(payload.get("charged", "").asString());
            prompt->SetSeventhText(payload.get("refund", "").asString());
            packet->SetPayload(kSlots[i], std::move(prompt));
        } else if (!payload.isNull()) {
            return false;
        }
    }
    // Handed over only when every payload was understood, so a refused request leaves the caller's
    // pointer as it was.
    out = std::move(packet);
    return true;
}

void SetBlocking(int socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    // Changes just the one flag and keeps the others the socket has.
    fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

}  // namespace

std::unique_ptr<CUITestHook> CUITestHook::CreateFromEnvironment()
{
    const char* text = std::getenv(kPortVariable);
    // Text that does not start with a number converts to 0, which the range check below treats
    // like an unset variable: no hook.
    const int port = text ? std::atoi(text) : 0;
    if (port <= 0 || port > 65535) {
        return nullptr;
    }
    const int listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenSocket < 0) {
        return nullptr;
    }
    const int reuse = 1;
    // Lets a restarted stall bind the port again while connections of the previous run are still
    // in their closing wait.
    setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Binding to loopback keeps the port reachable from this machine only.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listenSocket, 1) != 0) {
        LOG_ERROR(kUITestHookCategory, "Cannot listen on loopback port %d: %s", port, strerror(errno));
        // Closed after logging, since close may change the errno the message prints. No hook
        // exists yet that would own the socket.
        close(listenSocket);
        return nullptr;
    }
    LOG_INFO(kUITestHookCategory, "Listening on loopback port %d", port);
    // From here on the hook owns the listening socket and closes it in its destructor.
    return std::make_unique<CUITestHook>(listenSocket);
}

CUITestHook::CUITestHook(int listenSocket)
    : m_listen(listenSocket)
{}

CUITestHook::~CUITestHook()
{
    Drop();
    if (m_listen >= 0) {
        close(m_listen);
    }
}

// Clears the input as well, so that half a line from one client is not joined to the first line of
// the next. The listening socket stays open for that next client.
void CUITestHook::Drop()
{
    if (m_client >= 0) {
        close(m_client);
        m_client = -1;
    }
    m_input.clear();
}

// Runs once per call without waiting for input. It first empties the socket, then works through
// the complete lines; an unfinished line stays in m_input for a later call.
bool CUITestHook::Serve(CUIManager& manager, CLKWnd& window, int passes)
{
    if (m_client < 0) {
        // The listening socket does not block, so without a waiting client this returns at once
        // and the frame loop goes on. The accepted socket needs the flag itself, as it does not
        // inherit it.
        m_client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (m_client < 0) {
            return false;
        }
    }
    char buffer[4096];
    while (true) {
        const ssize_t count = recv(m_client, buffer, sizeof(buffer), 0);
        if (count > 0) {
            m_input.append(buffer, static_cast<size_t>(count));
            continue;
        }
        // A count of 0 means the client closed the connection. This and real errors drop the
        // client along with its unanswered lines; an interrupted call is repeated, and an empty
        // socket ends the reading.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Drop();
            return false;
        }
        if (errno != EINTR) {
            break;
        }
    }
    bool changed = false;
    size_t end;
    // Tested on each round because Answer drops the client when a send fails.
    while (m_client >= 0) {
        if (m_waitingForIdle) {
            if (!IsIdle(window)) {
                // Leaves the remaining lines in the buffer, so the frame loop can go on and bring
                // the UI to rest before the next call asks again.
                break;
            }
            m_waitingForIdle = false;
            Json::Value reply(Json::objectValue);
            reply["idle"] = true;
            reply["passes"] = passes;
            Answer(Compact(reply));
            continue;
        }
        if ((end = m_input.find('\n')) == std::string::npos) {
            break;
        }
        const std::string line = m_input.substr(0, end);
        m_input.erase(0, end + 1);
        if (line == "idle") {
            // No answer yet: the next round of this loop checks for idleness, so a UI already at
            // rest is answered within the same call.
            m_waitingForIdle = true;
            continue;
        }
        std::string answer;
        // RunLine stands on the left of the || so that it runs for every line; the other way
        // round, the first change would keep later lines from being executed.
        changed = RunLine(line, manager, window, passes, answer) || changed;
        Answer(answer);
    }
    return changed;
}

bool CUITestHook::IsIdle(CLKWnd& window) const
{
    // Work can sit in four places: running animations, a requested redraw, posts pending at the
    // window and packets in the modules' queue. A queue that was never set counts as empty.
    return CLKAnimationManager::Get().GetCount() == 0 && !window.HasRedrawRequest() && window.GetPendingPosts() == 0 &&
           !(m_modulesToUI && m_modulesToUI->HasItems());
}

void CUITestHook::Answer(const std::string& answer)
{
    const std::string line = answer + '\n';
    // Answers are small against the socket's buffer; the client reads each before its next line.
    SetBlocking(m_client, true);
    // MSG_NOSIGNAL turns writing to a closed connection into an error return instead of a SIGPIPE,
    // which would end the process. A partial send counts as failure, because the client could no
    // longer tell where the next answer starts.
    const bool sent = send(m_client, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    SetBlocking(m_client, false);
    if (!sent) {
        Drop();
    }
}

// Each recognised command fills the answer and returns. A known command with a missing or
// malformed argument falls through the remaining branches to the "unknown line" reply. The result
// tells Serve whether to report a change of the UI.
bool CUITestHook::RunLine(const std::string& line, CUIManager& manager, CLKWnd& window, int passes, std::string& answer)
{
    Json::Value reply(Json::objectValue);
    const size_t space = line.find(' ');
    // Without a space the position is npos, and substr then returns the whole line as the command.
    const std::string command = line.substr(0, space);
    if (command == "tree") {
        // "tree ROOT" describes only the window's roots of that id: a large layout takes long to describe, too
        // long for a test that samples a picture stepping once a second.
        const std::string only = space == std::string::npos ? std::string() : line.substr(space + 1);
        // Set to an array beforehand, so that a name matching no root answers [] and not null.
        reply["roots"] = Json::Value(Json::arrayValue);
        CLKItemGraph& graph = window.GetItemGraph();
        for (int i = 0; i < graph.GetChildCount(); ++i) {
            if (only.empty() || graph.GetChildAt(i)->GetId() == only) {
                reply["roots"].append(DescribeItem(*graph.GetChildAt(i), &window));
            }
        }
        answer = Compact(reply);
        return false;
    }
    if (command == "frames") {
        reply["passes"] = passes;
        reply["presented"] = window.GetPresentedFrames();
        answer = Compact(reply);
        return false;
    }
    if (command == "animation" && space != std::string::npos) {
        reply["running"] = CLKAnimationManager::Get().IsAnyRunning(line.substr(space + 1));
        answer = Compact(reply);
        return false;
    }
    if (command == "animations" && space != std::string::npos) {
        const std::string mode = line.substr(space + 1);
        if (mode == "hold" || mode == "run") {
            m_animationsHeld = mode == "hold";
            reply["ok"] = true;
            answer = Compact(reply);
            return false;
        }
        if (mode.rfind("tick ", 0) == 0) {
            // The offset skips the five characters of "tick ", so "tick 0.25" parses "0.25". Steps
            // from 0 up to but not including 60 seconds are accepted.
            const float seconds = std::strtof(mode.c_str() + 5, nullptr);
            reply["ok"] = seconds >= 0 && seconds < 60;
            if (reply["ok"].asBool()) {
                // Goes to the manager directly, which lets a test step the animations while the
                // frame loop leaves them alone.
                CLKAnimationManager::Get().Tick(seconds);
            }
            answer = Compact(reply);
            return true;
        }
    }
    if ((command == "timers" || command == "screens") && space != std::string::npos) {
        const std::string mode = line.substr(space + 1);
        if (mode == "hold" || mode == "run") {
            if (command == "timers") {
                manager.HoldTimers(mode == "hold");
            } else {
                manager.HoldScreenTimes(mode == "hold");
            }
            reply["ok"] = true;
            answer = Compact(reply);
            return false;
        }
    }
    if (command == "image" && space != std::string::npos) {
        Json::Value request;
        if (ParseObject(line.substr(space + 1), request)) {
            // Looked up as an image item would, or in one registered package only.
            const std::string name = request["name"].asString();
            const std::string packageName = request["package"].asString();
            LKImageSlice slice;
            if (packageName.empty()) {
                slice = GetPackageManager().GetImage(name);
            } else if (CLKPackage* package = GetPackageManager().GetPackage(packageName)) {
                slice = package->GetImage(name);
            }
            reply["found"] = slice.image != nullptr;
            reply["width"] = slice.width;
            reply["height"] = slice.height;
            answer = Compact(reply);
            return false;
        }
    }
    std::unique_ptr<CAppBusPacket> packet;
    if (command == "send" && space != std::string::npos) {
        Json::Value request;
        if (ParseObject(line.substr(space + 1), request) && MakePacket(request, "", packet)) {
            // The packet is only posted here and the UI has not handled anything yet, hence the
            // false result.
            manager.SendPacket(std::move(packet));
            reply["ok"] = true;
            answer = Compact(reply);
            return false;
        }
    }
    if (command == "packet" && space != std::string::npos) {
        Json::Value request;
        if (ParseObject(line.substr(space + 1), request) && MakePacket(request, "UI Mgr", packet)) {
            // Handed over on a queue of the main thread's own: the modules' queue keeps its one pusher.
            CAppBusQueue queue(4);
            // One packet goes into a queue of four, and ProcessPackets below handles it before
            // this call returns.
            const bool queued = queue.Push(packet);
            manager.SetInQueue(&queue);
            manager.ProcessPackets();
            // The local queue ends with this block, so the manager must have its usual queue back
            // before then; otherwise it would keep a pointer to a destroyed object.
            manager.SetInQueue(m_modulesToUI);
            reply["ok"] = queued;
            answer = Compact(reply);
            return true;
        }
    }
    reply["ok"] = false;
    reply["error"] = "unknown line";
    answer = Compact(reply);
    return false;
}

// Calls itself for the children, so the result holds the whole subtree. The same window is passed
// down; without one, no node gets a "window" entry.
Json::Value CUITestHook::DescribeItem(const CLKBaseItem& item, const CLKWnd* window)
{
    Json::Value node(Json::objectValue);
    node["id"] = item.GetId();
    node["type"] = TypeName(item);
    // Null for items that are not script items, which then report an empty text.
    const auto* scriptItem = dynamic_cast<const Core::CLKScriptItem*>(&item);
    node["script"] = scriptItem ? scriptItem->GetScriptTypeName() : CTString();
    node["visible"] = item.IsVisible();
    const LKRect& frame = item.GetFrame();
    node["frame"] = Json::Value(Json::arrayValue);
    for (float side : { frame.x, frame.y, frame.width, frame.height }) {
        node["frame"].append(side);
    }
    // Measuring only asks the next draw to lay the text out again; what it draws stays the same.
    if (auto* text = dynamic_cast<RichText::CRichTextItem*>(const_cast<CLKBaseItem*>(&item))) {
        node["text-width"] = text->MeasureWidth();
    }
    if (window) {
        // The frame's bottom-left corner in root coordinates, scaled to the client area and flipped.
        const CLKBaseItem* parent = item.GetParent();
        // A frame is given in its parent's coordinates, so the parent does the conversion; a
        // root's frame is already in root coordinates.
        const LKPoint origin = parent ? parent->ToRootCoordinates(frame.GetOrigin()) : frame.GetOrigin();
        const LKRect client = window->DesignRectToClient(LKRect(origin.x, origin.y, frame.width, frame.height));
        node["window"] = Json::Value(Json::arrayValue);
        // Turns y from pointing up to pointing down: with a client height of 1000, a rectangle at
        // y 100 and 50 high has its top at 1000 - 100 - 50 = 850.
        for (float side : { client.x, static_cast<float>(window->GetClientHeight()) - client.y - client.height,
                            client.width, client.height }) {
            node["window"].append(side);
        }
    }
    Json::Value properties(Json::objectValue);
    // Values of every property type are written as text, so a client compares strings even for
    // numbers.
    item.GetProperties().ForEach([&properties](const CTString& name, const CLKProperty& property) {
        CTString text;
        property.GetAsString(text);
        properties[name] = text;
    });
    node["properties"] = properties;
    // Set even for a leaf, which then shows [] where it would otherwise have no such member.
    node["children"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < item.GetChildCount(); ++i) {
        node["children"].append(DescribeItem(*item.GetChildAt(i), window));
    }
    return node;
}

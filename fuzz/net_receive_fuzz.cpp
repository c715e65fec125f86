// The receive side of the transport over arbitrary bytes: stream framing in
// chunks of any size, and datagrams from a linked or an unknown sender.
//
// Input: byte 0 picks the path (even: stream, odd: datagrams), byte 1 the
// chunk size of the stream (1 to 256). Datagrams follow as a 16-bit length,
// a sender byte (odd: the link's peer) and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/net/connection.h"
#include "client/net/datagram_listener.h"
#include "client/net/message_types.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void FuzzStream(std::span<const std::uint8_t> data, std::size_t chunk) {
    zarvo::TConnection link;
    link.OnMessage = [](zarvo::TConnection* from, std::span<const std::uint8_t> m) {
        // Every message handed on is whole: exactly its header's length.
        auto h = zarvo::ReadNetMessageHeader(m);
        Check(h && h->Length == m.size() && m.size() >= zarvo::kNetHeaderSize &&
              m.size() <= zarvo::kMaxNetMessageLength);
        from->SendCommand(zarvo::msgRequestThing, h->Type);
    };
    for (std::size_t at = 0; at < data.size() && !link.IsClosed(); at += chunk)
        link.ReceiveStreamBytes(data.subspan(at, std::min(chunk, data.size() - at)));
    Check(link.BufferedBytes() < zarvo::kMaxNetMessageLength + zarvo::TConnection::kReceiveChunk);
}

void FuzzDatagrams(std::span<const std::uint8_t> data) {
    zarvo::TConnectionList links;
    auto owned = std::make_unique<zarvo::TConnection>();
    zarvo::TConnection* link = owned.get();
    link->PeerAddress = zarvo::MakeIPv4Address(0x0A000001, 46124);
    links.Add(std::move(owned));
    for (int i = 0; i < 20; ++i) link->SendCommand(zarvo::msgStopPath, static_cast<std::uint32_t>(i));

    zarvo::TDListener listener;
    listener.Links = &links;
    listener.OnReceive = [](zarvo::TConnection*, std::span<const std::uint8_t> m, int, const sockaddr_in&) {
        Check(m.size() >= zarvo::kNetHeaderSize);
    };
    std::size_t at = 0;
    while (data.size() - at >= 3) {
        std::size_t length = data[at] | (std::size_t(data[at + 1]) << 8);
        const bool linked = data[at + 2] & 1;
        at += 3;
        length = std::min(length, data.size() - at);
        listener.HandleDatagram(data.subspan(at, length), 3,
                                zarvo::MakeIPv4Address(linked ? 0x0A000001 : 0x0A000002, 9));
        at += length;
    }
    link->ProcessUDP();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::span<const std::uint8_t> bytes(data, size);
    if ((data[0] & 1) == 0)
        FuzzStream(bytes.subspan(2), std::size_t(data[1]) + 1);
    else
        FuzzDatagrams(bytes.subspan(2));
    return 0;
}

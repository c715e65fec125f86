// The transport's hot paths: framing a stream of small messages as they
// arrive in receive-sized chunks, and the datagram cycle of a busy link
// (queue, acknowledge, queue again), which reuses its entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "client/net/connection.h"
#include "client/net/message_types.h"
#include "client/net/net_message.h"

namespace {

// Builds count messages back to back. Each is filled with the low byte of its index and then gets
// its header written over its start, so messageLength must leave room for a header.
std::vector<std::uint8_t> Stream(std::size_t messageLength, std::size_t count) {
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> m(messageLength, static_cast<std::uint8_t>(i));
        zarvo::WriteNetMessageHeader(m, zarvo::NetMessageHeader{zarvo::msgThingPosition, 0,
                                                               static_cast<std::uint32_t>(messageLength)});
        stream.insert(stream.end(), m.begin(), m.end());
    }
    return stream;
}

void BM_FrameStream(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    // Fills up to 1 MiB with whole messages: 32768 of 32 bytes, 3956 of 265 bytes or 63 of 16416
    // bytes.
    const std::vector<std::uint8_t> stream = Stream(length, (1u << 20) / length);
    std::size_t delivered = 0;
    zarvo::TConnection link;
    link.OnMessage = [&](zarvo::TConnection*, std::span<const std::uint8_t> m) { delivered += m.size(); };
    for (auto _ : state) {
        // The last chunk is cut to what is left. The stream ends with a complete message, so the
        // next iteration starts on a message boundary although chunks in between may split
        // messages.
        for (std::size_t at = 0; at < stream.size(); at += zarvo::TConnection::kReceiveChunk) {
            const std::size_t n = std::min(zarvo::TConnection::kReceiveChunk, stream.size() - at);
            link.ReceiveStreamBytes(std::span<const std::uint8_t>(stream).subspan(at, n));
        }
    }
    benchmark::DoNotOptimize(delivered);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_FrameStream)->Arg(32)->Arg(265)->Arg(16416);

void BM_DatagramCycle(benchmark::State& state) {
    zarvo::TConnection link;
    const std::vector<std::uint8_t> m = Stream(32, 1);
    // Counts in step with the queue: the first acknowledgement names the first sequence number,
    // and each cycle moves both on by one.
    std::uint32_t sequence = zarvo::kFirstDatagramSequence;
    for (auto _ : state) {
        link.QueueReliableDatagram(m);
        link.AcknowledgeDatagram(sequence++);
    }
    // A single entry left after the whole run shows that one entry served each cycle.
    if (link.DatagramEntryCount() != 1) state.SkipWithError("datagram entries were not reused");
}
BENCHMARK(BM_DatagramCycle);

}  // namespace

BENCHMARK_MAIN();

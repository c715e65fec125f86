/*
 * Appends built messages to one run of bytes and queues a copy of that run on one link or on each
 * link of a list. The batch class hands itself to the two free functions, so a null link or an
 * empty batch is turned away in one place.
 */
#include "client/net/socket_buffer.h"

#include <vector>

#include "client/net/connection_list.h"
#include "client/net/net_message.h"

namespace zarvo {

void SendBatchTo(const TMessageBatch& batch, TConnection* link) {
    if (!link || batch.Empty()) return;
    link->QueueTCP(std::vector<std::uint8_t>(batch.Bytes().begin(), batch.Bytes().end()));
}

void SendBatchToAll(const TMessageBatch& batch, const TConnectionList& links) {
    links.ForEach([&](TConnection& link) { SendBatchTo(batch, &link); });
}

void TSocketBuffer::AddCommand(std::uint32_t type, std::uint32_t parameter) {
    Append(BuildCommandMessage(type, parameter));
}

void TSocketBuffer::AddText(std::uint32_t type, std::uint32_t parameter, std::string_view text) {
    Append(BuildTextMessage(type, parameter, text));
}

void TSocketBuffer::AddText2(std::uint32_t type, std::uint32_t first, std::uint32_t second, std::string_view text) {
    Append(BuildText2Message(type, first, second, text));
}

void TSocketBuffer::SendTo(TConnection* link) const { SendBatchTo(*this, link); }

void TSocketBuffer::SendToAll(const TConnectionList& links) const { SendBatchToAll(*this, links); }

// The parameter owns the batch, so it is freed on return even when link is null and nothing was
// queued.
void TSocketBuffer::SendToAndFree(std::unique_ptr<TSocketBuffer> batch, TConnection* link) {
    if (batch) batch->SendTo(link);
}

}  // namespace zarvo

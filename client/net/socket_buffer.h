#pragma once
// A batch of messages handed to links as one stream write: thing states,
// modifier lists, initiative orders. Queueing a batch sets no event, so it
// leaves with the link's next flush.
//
// A batch belongs to the thread that fills it; handing it to links takes
// their queue locks as any other queueing does.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "client/world/action_gateway.h"

namespace zarvo {

class TConnection;
class TConnectionList;

class TSocketBuffer : public TMessageBatch {
public:
    // The generic layouts, appended.
    void AddCommand(std::uint32_t type, std::uint32_t parameter);
    void AddText(std::uint32_t type, std::uint32_t parameter, std::string_view text);
    void AddText2(std::uint32_t type, std::uint32_t first, std::uint32_t second, std::string_view text);

    // Queues a copy of the filled bytes on the link's stream queue.
    void SendTo(TConnection* link) const;
    // SendTo for every link of the list.
    void SendToAll(const TConnectionList& links) const;
    // SendTo, then the batch is freed.
    static void SendToAndFree(std::unique_ptr<TSocketBuffer> batch, TConnection* link);
};

// The same for any batch of the world's gateway interface.
void SendBatchTo(const TMessageBatch& batch, TConnection* link);
void SendBatchToAll(const TMessageBatch& batch, const TConnectionList& links);

}  // namespace zarvo

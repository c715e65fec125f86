// Every reader of the game messages over arbitrary bytes: none may read
// past the message, and what a reader accepts must fit the message it came
// from (counts, pairs, waypoints, file data, transfer names).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/net/game_messages.h"
#include "client/net/net_message.h"

namespace {

// It aborts instead of using assert, so a broken rule still stops the fuzzer in builds that define
// NDEBUG.
void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// libFuzzer calls this once per input. Readers whose result is discarded run only so that a
// sanitizer can see a read outside the buffer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarvo;
    const std::span<const std::uint8_t> buffer(data, size);
    // The framed length can be smaller than the buffer, so the checks below compare with length
    // and not with size.
    const std::size_t length = MessageBytes(buffer).size();
    Check(length <= size);

    (void)ReadThingIdMessage(buffer);
    (void)ReadThingRecordMessage(buffer);
    (void)ReadHealthMessage(buffer);
    (void)ReadThingVisibleMessage(buffer);
    if (auto m = ReadSetModelMessage(buffer)) Check(m->ModelFile.size() <= kMaxMessageText);
    (void)ReadThingStatsMessage(buffer);
    // The limits follow from the layout: the class name's length byte at 16 plus 100 characters
    // ends at 117, and the model's at 129 plus 255 ends at 385.
    if (auto m = ReadSpawnThingMessage(buffer)) Check(m->ClassName.size() <= 100 && m->ModelFile.size() <= 255);
    (void)ReadLungeMessage(buffer);
    if (auto m = ReadNotificationMessage(buffer)) Check(m->Text.size() <= kNotificationChars);
    if (auto m = ReadAttackTextMessage(buffer)) Check(m->Text.size() <= kMaxMessageText);
    if (auto m = ReadSetListTextMessage(buffer)) Check(m->Text.size() + 20 <= length);
    (void)ReadThingPlacedMessage(buffer);
    (void)ReadAttackRequestMessage(buffer);
    // This is an equality because the record is whatever follows the head, with nothing dropped.
    if (auto m = ReadThingBinaryRecordMessage(buffer)) Check(m->Record.size() + kThingBinaryRecordHeadSize == length);
    if (auto m = ReadExecuteVerbMessage(buffer)) Check(m->Caption.size() <= kVerbCaptionChars);
    (void)ReadSetHeadingMessage(buffer);
    if (auto pairs = ReadCarriedItemsMessage(buffer)) Check(kPairListHeadSize + pairs->size() * 8 <= length);
    if (auto m = ReadModifierMessage(buffer)) Check(m->Name.size() <= kModifierNameField);
    if (auto m = ReadModifierDefMessage(buffer)) Check(m->Text.size() <= kModifierDefChars);
    (void)ReadAddCarriedItemMessage(buffer);
    (void)ReadThingPositionMessage(buffer);
    if (auto m = ReadMovePathMessage(buffer)) {
        // A path whose count was refused must come back with no waypoints at all, not with a
        // partial list.
        Check(m->Waypoints.size() == (m->HasWaypoints ? static_cast<std::size_t>(m->Count) : 0u));
        if (m->HasWaypoints)
            Check(m->Count > 0 && m->Count <= kMaxPathWaypoints &&
                  kMovePathHeadSize + m->Waypoints.size() * 8 <= length && length >= kMinUsableMovePathSize);
    }
    (void)ReadTurnMessage(buffer);
    (void)ReadInitiativeAddMessage(buffer);
    if (auto m = ReadInitiativeOrderMessage(buffer)) Check(kPairListHeadSize + m->Pairs.size() * 8 <= length);
    if (auto m = ReadMapListEntryMessage(buffer)) Check(m->Description.size() <= kMapDescriptionField);
    (void)ReadHourOfDayMessage(buffer);
    (void)ReadEnvironmentMessage(buffer);
    if (auto m = ReadSetAvatarMessage(buffer)) Check(m->FileName.size() + 20 <= length);
    if (auto name = ReadFileBeginMessage(buffer)) Check(IsSafeTransferName(*name));
    // The 17 bytes are the 16 before the data and the one after it.
    if (auto bytes = ReadFileDataMessage(buffer)) Check(bytes->size() + 17 == length);
    return 0;
}

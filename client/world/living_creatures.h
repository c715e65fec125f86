#pragma once
// Living creatures: TLiveMobile, the d20 creature that takes part in
// combat, and its three registered kinds TPlayer, TMonster and TNPC (which
// differ only in their default model).
//
// A creature carries the character-sheet texts of a person or monster,
// can be drawn as a composite human model (body, face textures that blink,
// hair), turns the player's combat choices into messages for the host, and
// reads and writes its sheet through event 1 (the game-data loader's
// exchange) and its block of the thing record.
//
// Sections:
//   TLiveMobile       fields, combat orders, overridden Thing operations
//   sheet records     the two packed sheet layouts of event 1
//   start-up          InitLivingCreatures (class registration)
//
// Implemented in living_creatures.cpp (combat, events, ticks, records) and
// human_model.cpp (the composite model).

#include <cstdint>
#include <span>
#include <string>

#include "client/world/human_model_names.h"
#include "client/world/thing.h"

namespace vn3d {
class TBaseTextureClass;
}

namespace zarvo {

// Activity kinds.
inline constexpr std::int32_t akNone = 0;
inline constexpr std::int32_t akAttack = 1;
inline constexpr std::int32_t akApproach = 3;
inline constexpr std::int32_t akFollow = 4;
inline constexpr std::int32_t akUse = 6;

// Bit 0 of ImageFlags: draw as the composite human model.
inline constexpr std::uint32_t kImageHumanModel = 1;

// The models of players, monsters and non-player characters that name none.
inline constexpr const char* kPlayerModelFile = "PyramidGreen.cgm";
inline constexpr const char* kMonsterModelFile = "PyramidRed.cgm";
inline constexpr const char* kNPCModelFile = "PyramidBlue.cgm";

// The buffer that event 1 passes for the sheet records (values -1 .. -4):
// give it with TEventSender::Object(&buffer).
struct TSheetBuffer {
    std::span<std::uint8_t> Bytes;
};

// Sizes of the sheet records: record A as used, the buffer the game-data
// loader passes for it, and record B.
inline constexpr std::size_t kSheetRecordASize = 1877;
inline constexpr std::size_t kSheetBufferASize = 2553;
inline constexpr std::size_t kSheetRecordBSize = 2083;
// The creature's block of the thing record, from record version 5.
inline constexpr std::int32_t kCreatureBlockSize = 200;

// ============================================================================
// TLiveMobile
// ============================================================================
class TLiveMobile : public TMobile {
    ZARVO_THING_CLASS(TLiveMobile)
public:
    // ---- Combat orders ------------------------------------------------------------
    // Chooses an action of the combat control panel. In the player role the
    // choice goes to the host (moves excepted: their paths go instead);
    // in the host role the creature applies it.
    void SetAction(std::int32_t state, std::int32_t actionId, Thing* target);
    // The order to attack a target (action 101) or use an object (106).
    // In the player role only the host is told; nothing changes locally.
    void ChooseAttackTarget(Thing* target);
    void ChooseUseObject(Thing* object);
    // Drops the planned path, the action and the pending actions; outside
    // its own turn the creature gets its full movement again.
    void ClearActivity();
    // Asks for a path that stops next to the thing, cut to the creature's
    // speed.
    void ApproachThing(Thing* thing);
    // Called for every creature when a new round begins: a creature that
    // acts on its flag orders moves toward its target or its home flag.
    void StartOfRoundMove();
    // Builds the composite human model from the style numbers (only while
    // ImageFlags bit 0 is set) and swaps it in.
    void BuildHumanModel();

    // ---- Sheet ----------------------------------------------------------------------
    // Stores a sheet text (fields 1..21; field 14 and unknown fields are
    // ignored, as is an empty text).
    void SetSheetField(std::int32_t field, const std::string& text);
    // The packed sheet records; false (and nothing written or read) when
    // the buffer is smaller than the record.
    bool WriteSheetRecordA(std::span<std::uint8_t> buffer) const;
    bool ReadSheetRecordA(std::span<const std::uint8_t> buffer);
    bool WriteSheetRecordB(std::span<std::uint8_t> buffer) const;
    bool ReadSheetRecordB(std::span<const std::uint8_t> buffer);

    // The armour value of the sheet: the "Misc" entry of the armour class.
    std::int32_t ArmourValue() const;
    void SetArmourValue(std::int32_t value);

    // The texture field of the composite model's "Head" element, where the
    // face texture is swapped to blink; nullptr while the model has none.
    vn3d::TBaseTextureClass** HeadTextureSlot() const;

    // ---- Overridden operations ---------------------------------------------------------
    void InitDefaults() override;
    void BuildModel() override;
    // Kind 1 sends the creature's attack to the participant who controls
    // it; any kind answers whether such a participant is linked.
    bool SendOwnerRecord(std::int32_t kind) override;
    std::int32_t RecordSize(std::int32_t version) override;
    bool LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                        std::int32_t version) override;
    void Tick() override;
    bool SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) override;
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // Picks up light loose things, wields carried ones, and runs the first
    // verb of heavy or already wielded ones.
    void Interact(Thing* other) override;

    // ---- Fields, in declaration order ---------------------------------------------------
    // Frames left with the eyes closed; 0 = open.
    std::int32_t BlinkCountdown = 0;
    vn3d::TBaseTextureClass* FaceTexture = nullptr;
    vn3d::TBaseTextureClass* BlinkTexture = nullptr;
    std::int32_t ActivityKind = akNone;
    std::string Notes2;
    std::string ShortNotes;
    std::string L1;
    std::string L2;
    std::string Profession;
    std::int32_t Level = 0;
    std::string Race;
    std::int32_t Age = 0;
    std::string Gender;
    std::string PersonalityMajor;
    std::string PersonalityMinor;
    // The player link that controls the creature.
    std::string ControllerName;
    // 0 reads as 2.
    std::int32_t BodyStyle = 0;
    // 0 reads as 1, as do the three below.
    std::int32_t FaceStyle = 0;
    std::int32_t FacePattern = 0;
    std::int32_t HairStyle = 0;
    std::int32_t HairPattern = 0;
    float ArmLength = 0;
    float LegLength = 0;
    std::uint32_t ImageFlags = 0;

private:
    // Whether the creature's turn is the map's current one.
    bool IsCurrentCombatant() const;
    // The host role's application of the orders.
    void ApplyActionLocally(std::int32_t state, std::int32_t actionId);
    void ApplyTargetLocally(std::int32_t activity, std::int32_t actionId);
    // Lets the creature act when it is the current combatant.
    void ActIfCurrent();

    // The head element of the model whose face blinks, by list index, and
    // the model it belongs to (never dereferenced unless it is the current
    // model).
    const void* headModel_ = nullptr;
    std::int32_t headElement_ = -1;
};

class TPlayer : public TLiveMobile {
    ZARVO_THING_CLASS(TPlayer)
public:
    void InitDefaults() override;
};

class TMonster : public TLiveMobile {
    ZARVO_THING_CLASS(TMonster)
public:
    void InitDefaults() override;
};

class TNPC : public TLiveMobile {
    ZARVO_THING_CLASS(TNPC)
public:
    void InitDefaults() override;
};

// Registers TPlayer, TMonster and TNPC with the root's class registry.
// Call once after InitWorldCore.
void InitLivingCreatures();

}  // namespace zarvo

// The stored record of a thing: the base block of Thing and the item block
// of TBaseItem, written and read field by field at their offsets.
//
// Base block (300 bytes from version 3, 256 before; "v" = first version
// whose reader takes the field):
//     0 NetworkId (read into RecordId)   4 text Name        8 text class name
//    12 text DisplayName   16 text OwnerPlayerName   20 text armour class
//    24 InitiativeBonus    28 InitiativeRoll   32 AuxInt3   36 HitPoints
//    40 MaxHitPoints       44 Position x y z   56 MoveTarget x y z
//    68 12 zero            80 AuxFlag2         81 4 zero
//    85 Strength .. Fae (7 x int32)            113 Speed    117 text attacks
//   121 text Damage  125 text AuxText3  129 BehaviourMode  133 ControlValue
//   137 text ModelFile  141 Heading  145 Pitch  149 Visible  150 AuxInt2
//   154 Face  158 Reach  162 RangeIncrement  166 text CriticalText
//   170/174/178 joined ExtraAbilities, Skills, Feats   182 HomePosition
//   194 HoverLight  195 OnGround
//   v3: 196 ShowLabel  197 zero  198 Turnable  199 TakesTurns  200 Outline
//   201 text AvatarFile  205 AuxInt1  209 BaseFortitude, Reflex, Will
//   221 ref WieldedItem  225 DropMode  226 FallSpeed  230 ref Container
//   234 ref AuxRef1  238 text ValueText  242 RangeIncrement  246 Conditions
//   256 ref BoundFlag  260 ref AttackTarget  264 text AuxText1
//   v4: 268 ref verb-list link   v5: 272 Weight   276 24 zero
#include <algorithm>
#include <cstring>

#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/thing.h"
#include "client/world/thing_record.h"
#include "client/world/verbs.h"
#include "platform/binary_io.h"

namespace zarvo {

namespace {

std::int32_t TextIndex(TLoadStreamObject& context, const std::string& text) {
    return context.StringTable.Add(text);
}

std::string TextAt(const TLoadStreamObject& context, std::int32_t index) {
    return context.StringTable.GetString(index);
}

std::int32_t ReferenceOf(const Thing* thing) { return thing ? thing->NetworkId : -1; }

// A reference read from a record: -1 or lower keeps the field, any other
// id names the context's thing of that record id (or nothing).
void ReadReference(platform::BinaryReader& in, const TLoadStreamObject& context, Thing*& field) {
    std::int32_t id = in.i32();
    if (id <= -1) return;
    field = context.FindByRecordId(id);
}

void WriteVector(platform::BinaryWriter& out, const vn3d::TVector3& v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

vn3d::TVector3 ReadVector(platform::BinaryReader& in) {
    vn3d::TVector3 v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

std::string JoinedText(const TZarvoString* list) { return list ? list->GetJoinedText() : std::string(); }

// Copies a block image into the record at offset, cut to the record.
void PlaceBlock(std::span<std::uint8_t> record, std::size_t offset, const std::vector<std::uint8_t>& image,
                std::size_t size) {
    if (offset >= record.size()) return;
    std::size_t n = std::min({image.size(), size, record.size() - offset});
    std::memcpy(record.data() + offset, image.data(), n);
}

}  // namespace

Thing* TLoadStreamObject::FindByRecordId(std::int32_t id) const {
    for (int i = Things.Count() - 1; i >= 0; --i) {
        Thing* thing = Things.Get(i);
        if (thing && thing->RecordId == id) return thing;
    }
    return nullptr;
}

// ============================================================================
// Base block
// ============================================================================

bool Thing::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) {
    if (record.size() < static_cast<std::size_t>(std::max(0, RecordSize(version)))) return false;
    if (context.SkipBaseBlocks) return true;
    context.CoordVersion = 2;

    // Texts enter the string table in this order.
    const bool living = IsMobile();
    const std::int32_t name = TextIndex(context, Name);
    const std::int32_t className = TextIndex(context, ClassName());
    const std::int32_t displayName = TextIndex(context, DisplayName);
    const std::int32_t ownerName = TextIndex(context, OwnerPlayerName);
    const std::int32_t damage = TextIndex(context, Damage);
    const std::int32_t auxText3 = TextIndex(context, AuxText3);
    const std::int32_t modelFile = TextIndex(context, ModelFile);
    std::int32_t armour = -1;
    std::int32_t attacks = -1;
    if (living) {
        if (ArmourClass) armour = TextIndex(context, ArmourClass->GetText());
        if (Attacks) attacks = TextIndex(context, Attacks->GetAttacksText());
    }
    const std::int32_t criticalText = TextIndex(context, CriticalText);
    const std::int32_t extraAbilities = TextIndex(context, JoinedText(ExtraAbilities));
    const std::int32_t skills = TextIndex(context, JoinedText(Skills));
    const std::int32_t feats = TextIndex(context, JoinedText(Feats));
    const std::int32_t avatarFile = TextIndex(context, AvatarFile);
    const std::int32_t valueText = TextIndex(context, ValueText);
    const std::int32_t auxText1 = TextIndex(context, AuxText1);

    platform::BinaryWriter out;
    out.i32(NetworkId);
    out.i32(name);
    out.i32(className);
    out.i32(displayName);
    out.i32(ownerName);
    out.i32(armour);
    out.i32(InitiativeBonus);
    out.i32(InitiativeRoll);
    out.i32(AuxInt3);
    out.i32(HitPoints);
    out.i32(MaxHitPoints);
    WriteVector(out, Position);
    WriteVector(out, MoveTarget);
    out.zeros(12);
    out.u8(AuxFlag2);
    out.zeros(4);
    for (std::int32_t ability : {Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma, Fae})
        out.i32(ability);
    out.i32(Speed);
    out.i32(attacks);
    out.i32(damage);
    out.i32(auxText3);
    out.i32(BehaviourMode);
    out.i32(ControlValue);
    out.i32(modelFile);
    out.f32(Heading);
    out.f32(Pitch);
    out.u8(Visible);
    out.i32(AuxInt2);
    out.i32(Face);
    out.i32(Reach);
    out.i32(RangeIncrement);
    out.i32(criticalText);
    out.i32(extraAbilities);
    out.i32(skills);
    out.i32(feats);
    WriteVector(out, HomePosition);
    out.u8(HoverLight);
    out.u8(OnGround);
    out.u8(ShowLabel);
    out.zeros(1);
    out.u8(Turnable);
    out.u8(TakesTurns);
    out.u8(Outline);
    out.i32(avatarFile);
    out.i32(AuxInt1);
    out.i32(BaseFortitude);
    out.i32(BaseReflex);
    out.i32(BaseWill);
    out.i32(ReferenceOf(WieldedItem));
    out.u8(DropMode);
    out.f32(FallSpeed);
    out.i32(ReferenceOf(Container));
    out.i32(ReferenceOf(AuxRef1));
    out.i32(valueText);
    out.i32(RangeIncrement);
    out.bytes(Conditions, sizeof(Conditions));
    out.i32(ReferenceOf(BoundFlag));
    out.i32(ReferenceOf(AttackTarget));
    out.i32(auxText1);
    out.i32(ReferenceOf(Verbs ? Verbs->LinkedThing : nullptr));
    out.f32(Weight);
    out.padTo(kBaseBlockSize);

    // The writer writes the same fields for every version; an older
    // version's shorter block keeps only what fits in it.
    PlaceBlock(record, 0, out.data(), static_cast<std::size_t>(Thing::RecordSize(version)));
    return true;
}

bool Thing::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                           std::int32_t version) {
    // A record shorter than its version needs is refused before anything is
    // read, so the thing keeps its state.
    if (version < 1 || record.size() < static_cast<std::size_t>(std::max(0, RecordSize(version)))) return false;
    if (context.SkipBaseBlocks) return true;

    platform::BinaryReader in(record.first(static_cast<std::size_t>(Thing::RecordSize(version))));
    const bool living = IsMobile();
    RecordId = in.i32();
    Name = TextAt(context, in.i32());
    in.skip(4);
    DisplayName = TextAt(context, in.i32());
    OwnerPlayerName = TextAt(context, in.i32());
    std::string armourText = TextAt(context, in.i32());
    if (living && ArmourClass) ArmourClass->SetText(armourText);
    InitiativeBonus = in.i32();
    SetInitiativeRoll(in.i32());
    AuxInt3 = in.i32();
    HitPoints = in.i32();
    MaxHitPoints = in.i32();
    Position = ReadVector(in);
    MoveTarget = ReadVector(in);
    in.skip(12);
    AuxFlag2 = in.u8();
    in.skip(4);
    for (std::int32_t* ability : {&Strength, &Dexterity, &Constitution, &Intelligence, &Wisdom, &Charisma, &Fae})
        *ability = in.i32();
    SetSpeed(in.i32());
    std::string attacksText = TextAt(context, in.i32());
    if (living && Attacks) Attacks->SetAttacksText(attacksText);
    Damage = TextAt(context, in.i32());
    AuxText3 = TextAt(context, in.i32());
    BehaviourMode = in.i32();
    ControlValue = in.i32();
    std::string modelFile = TextAt(context, in.i32());
    if (!modelFile.empty()) SetModelFile(modelFile);
    Heading = in.f32();
    Pitch = in.f32();
    Visible = in.u8();
    AuxInt2 = in.i32();
    Face = in.i32();
    Reach = in.i32();
    RangeIncrement = in.i32();
    CriticalText = TextAt(context, in.i32());
    // Only a living thing owns its comma lists; the others share the
    // root's, which a record of one thing must not overwrite.
    std::string extraAbilities = TextAt(context, in.i32());
    std::string skills = TextAt(context, in.i32());
    std::string feats = TextAt(context, in.i32());
    if (ownExtraAbilities_) {
        ownExtraAbilities_->SetJoinedText(extraAbilities);
    } else if (ExtraAbilities && (!Root || ExtraAbilities != &Root->SharedExtraAbilities)) {
        // A thing that keeps a list of its own in the place of the shared
        // one (the text of a note) gets it back.
        ExtraAbilities->SetJoinedText(extraAbilities);
    }
    if (ownSkills_) ownSkills_->SetJoinedText(skills);
    if (ownFeats_) ownFeats_->SetJoinedText(feats);
    HomePosition = ReadVector(in);
    HoverLight = in.u8();
    OnGround = in.u8();
    SetInitiativeRoll(InitiativeRoll);
    if (version < 3) return true;

    ShowLabel = in.u8();
    in.skip(1);
    Turnable = in.u8();
    TakesTurns = in.u8();
    Outline = in.u8();
    AvatarFile = TextAt(context, in.i32());
    AuxInt1 = in.i32();
    BaseFortitude = in.i32();
    BaseReflex = in.i32();
    BaseWill = in.i32();
    ReadReference(in, context, WieldedItem);
    DropMode = in.u8();
    FallSpeed = in.f32();
    ReadReference(in, context, Container);
    ReadReference(in, context, AuxRef1);
    ValueText = TextAt(context, in.i32());
    RangeIncrement = in.i32();
    // The tenth condition byte holds the receiver's own terrain marks.
    in.bytes(Conditions, 9);
    in.skip(1);
    ReadReference(in, context, BoundFlag);
    ReadReference(in, context, AttackTarget);
    AuxText1 = TextAt(context, in.i32());
    if (version >= 4) {
        Thing* linked = Verbs ? Verbs->LinkedThing : nullptr;
        ReadReference(in, context, linked);
        if (Verbs) Verbs->LinkedThing = linked;
    } else {
        in.skip(4);
    }
    if (context.CoordVersion < 2) {
        // Records of the older convention mirror the x axis.
        Position.x = -Position.x;
        MoveTarget.x = -MoveTarget.x;
    }
    if (version >= 5) Weight = in.f32();
    return in.ok();
}

// ============================================================================
// Item block: 64 bytes behind the base block, from version 4
// ============================================================================

std::int32_t TBaseItem::RecordSize(std::int32_t version) {
    return Thing::RecordSize(version) + (version >= 4 ? kItemBlockSize : 0);
}

bool TBaseItem::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context,
                             std::int32_t version) {
    if (!Thing::SaveToRecord(record, context, version)) return false;
    if (context.SkipBaseBlocks || version < 4) return true;
    const std::int32_t itemText = TextIndex(context, ItemText);
    const std::int32_t useCondition = TextIndex(context, UseCondition);
    const std::int32_t useCondition2 = TextIndex(context, UseCondition2);
    const std::int32_t distribution = TextIndex(context, Distribution);
    platform::BinaryWriter out;
    out.i32(ItemCategory);
    out.i32(ItemClass);
    out.i32(ItemClassFlags);
    out.i32(itemText);
    out.f32(Cost);
    out.i32(ItemValue);
    // The weight travels in the base block.
    out.zeros(4);
    out.i32(useCondition);
    out.i32(useCondition2);
    out.i32(distribution);
    out.padTo(kItemBlockSize);
    PlaceBlock(record, static_cast<std::size_t>(Thing::RecordSize(version)), out.data(), kItemBlockSize);
    return true;
}

bool TBaseItem::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                               std::int32_t version) {
    if (!Thing::LoadFromRecord(record, context, version)) return false;
    if (context.SkipBaseBlocks || version < 4) return true;
    platform::BinaryReader in(
        record.subspan(static_cast<std::size_t>(Thing::RecordSize(version)), kItemBlockSize));
    ItemCategory = in.i32();
    ItemClass = in.i32();
    ItemClassFlags = in.i32();
    ItemText = TextAt(context, in.i32());
    Cost = in.f32();
    ItemValue = in.i32();
    float weight = in.f32();
    if (version == 4) Weight = weight;
    UseCondition = TextAt(context, in.i32());
    UseCondition2 = TextAt(context, in.i32());
    Distribution = TextAt(context, in.i32());
    return in.ok();
}

}  // namespace zarvo

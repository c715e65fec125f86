/*
 * Holds the do-nothing defaults of a modifier, the lists that own modifiers, and the pass that
 * runs them over a model. The base list stores modifiers but ignores updates and state;
 * TModifierList creates the real kinds and forwards each call to its items in order.
 * ApplyModifiers resets all back buffers to the base positions, lets the affected modifiers change
 * them, then toggles every BufferSelect. That store has release order, so a thread that acquires
 * the new value also sees the finished vertices.
 */
#include "engine/modifiers.h"

#include "engine/model_records.h"
#include "engine/modifier_skin.h"
#include "engine/modifier_uvw.h"
#include "platform/text.h"

namespace vn3d {

namespace {

// Size of the state of a modifier that keeps none; saved as zeros.
constexpr std::int32_t kPlainStateSize = 260;

std::unique_ptr<TBaseModifierList> MakeBaseModifierList(TModelRecord* model) {
    return std::make_unique<TBaseModifierList>(model);
}

std::unique_ptr<TBaseModifierList> MakeModifierList(TModelRecord* model) {
    return std::make_unique<TModifierList>(model);
}

}  // namespace

TModifierListFactory ModifierListFactory = MakeBaseModifierList;

// Only lists made after this call are TModifierLists; those made earlier keep their class, so it
// has to run before elements are created.
void InstallModifierListFactory() { ModifierListFactory = MakeModifierList; }

// ----------------------------------------------------------------------------
// TVN_ModifierObject
// ----------------------------------------------------------------------------

TVN_ModifierObject::TVN_ModifierObject(TElementRecord* element)
    : OwnerModel(element ? element->Owner : nullptr), Element(element) {}

void TVN_ModifierObject::Apply(std::int32_t) {}
void TVN_ModifierObject::Draw() {}
std::int32_t TVN_ModifierObject::DataSize() const { return kPlainStateSize; }
bool TVN_ModifierObject::ReadState(platform::BinaryReader&) { return true; }
// Update therefore passes over a plain modifier, and its presence alone never causes a buffer
// flip.
bool TVN_ModifierObject::Affects(std::int32_t) const { return false; }
// The number of zeros must stay equal to what DataSize answers.
void TVN_ModifierObject::WriteState(platform::BinaryWriter& out) const { out.zeros(kPlainStateSize); }
void TVN_ModifierObject::ElementDeleted(TElementRecord*) {}
bool TVN_ModifierObject::FigureEditFits(const TFigureEdit&) const { return true; }
void TVN_ModifierObject::FigureEdited(const TFigureEdit&) {}
void TVN_ModifierObject::RenumberVertices(std::span<const std::int32_t>) {}

TVN_ModifierObject* TVN_ModifierObject::CopyTo(TElementRecord* target) const {
    if (!target || !target->Modifiers) return nullptr;
    // The list owns the new modifier and the caller gets a plain pointer. No state is copied here;
    // overrides add their own after this call.
    return target->Modifiers->Add(target, TypeId);
}

void TVN_ModifierObject::Activate() {
    // A modifier that is in no list just sets its own byte.
    if (OwnerList)
        for (int i = 0; i < OwnerList->Count(); ++i) OwnerList->Get(i)->Active = 0;
    Active = 1;
}

// ----------------------------------------------------------------------------
// Lists
// ----------------------------------------------------------------------------

TVN_ModifierObject* TBaseModifierList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

void TBaseModifierList::Put(int index, std::unique_ptr<TVN_ModifierObject> modifier) {
    // The modifier is passed by value, so one that is refused here is destroyed when the call
    // returns.
    if (index < 0 || index >= Count() || !modifier) return;
    modifier->OwnerList = this;
    items_[static_cast<std::size_t>(index)] = std::move(modifier);
}

TVN_ModifierObject* TBaseModifierList::Append(std::unique_ptr<TVN_ModifierObject> modifier) {
    // The raw pointer is taken first because the move into items_ empties modifier. It must not be
    // null, as the next line writes through it.
    TVN_ModifierObject* m = modifier.get();
    m->OwnerList = this;
    for (const auto& existing : items_)
        if (existing.get() == m) return m;
    items_.push_back(std::move(modifier));
    return m;
}

TVN_ModifierObject* TBaseModifierList::Add(TElementRecord* element, std::int32_t) {
    // The requested type is not stored: the modifier keeps kModifierPlain as its TypeId.
    return Append(std::make_unique<TVN_ModifierObject>(element));
}

void TBaseModifierList::Update(std::int32_t) {}
bool TBaseModifierList::AnyAffected(std::int32_t) const { return false; }
bool TBaseModifierList::ReadStateAll(platform::BinaryReader&) { return true; }
void TBaseModifierList::WriteStateAll(platform::BinaryWriter&) const {}

TVN_ModifierObject* TModifierList::Add(TElementRecord* element, std::int32_t type) {
    // The UVW constructor measures the element's bounds at once, so the sizes come from the
    // vertices the element has at this moment.
    if (type == kModifierUVW) return Append(std::make_unique<TUVWModifierObject>(element));
    if (type == kModifierSkin) return Append(std::make_unique<TSkinModifierObject>(element));
    return TBaseModifierList::Add(element, type);
}

void TModifierList::Update(std::int32_t changeFlags) {
    // Order matters: each modifier finds the buffers as the ones before it left them.
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->Affects(changeFlags)) Get(i)->Apply(changeFlags);
}

bool TModifierList::AnyAffected(std::int32_t changeFlags) const {
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->Affects(changeFlags)) return true;
    return false;
}

bool TModifierList::ReadStateAll(platform::BinaryReader& in) {
    bool ok = true;
    // ReadState stands before ok in the expression, so one failure does not keep the later
    // modifiers from being called.
    for (int i = 0; i < Count(); ++i) ok = Get(i)->ReadState(in) && ok;
    return ok;
}

void TModifierList::WriteStateAll(platform::BinaryWriter& out) const {
    // No type or count is written here. ReadStateAll relies on the list already holding the same
    // kinds of modifier in the same order.
    for (int i = 0; i < Count(); ++i) Get(i)->WriteState(out);
}

// ----------------------------------------------------------------------------
// Names and ApplyModifiers
// ----------------------------------------------------------------------------

std::string ModifierTypeName(std::int32_t type) {
    switch (type) {
        case kModifierUVW: return "UVW Map";
        case kModifierSkin: return "Skin";
        case kModifierMeshSmooth: return "Mesh Smooth";
        default: return {};
    }
}

std::int32_t ModifierTypeFromName(const std::string& name) {
    // The lowest matching id wins; "skin" fails for 0 and 1 and gives 2.
    for (std::int32_t type = 0; type <= 3; ++type)
        if (platform::SameTextAscii(ModifierTypeName(type), name)) return type;
    return -1;
}

void ApplyModifiers(TModelRecord* model, std::int32_t changeFlags) {
    if (!model) return;
    // The callers have moved elements or changed what the modifiers read.
    MarkGeometryChanged(model);
    // This pass only asks, so that with nothing affected the back buffers are neither reset nor
    // flipped into view.
    bool any = false;
    for (const auto& e : *model->Elements)
        if (e->Modifiers && e->Modifiers->AnyAffected(changeFlags)) {
            any = true;
            break;
        }
    if (!any) return;

    // Modifiers always start from the base positions.
    for (const auto& e : *model->Elements)
        for (TVertexRecord& v : e->Back()) v.Position = v.BasePosition;
    // The reset above covers all elements, even those whose modifiers are not affected. A modifier
    // that moves vertices must therefore answer Affects for every flag that another modifier
    // reacts to, or its element would show undeformed after the flip. The skin's mask 820 = 512 +
    // 256 + 32 + 16 + 4 contains the 32 of the UVW map.
    for (const auto& e : *model->Elements)
        if (e->Modifiers && e->Modifiers->AnyAffected(changeFlags)) e->Modifiers->Update(changeFlags);
    // Publish only after every back buffer is complete.
    for (const auto& e : *model->Elements)
        e->BufferSelect.store(e->BufferSelect.load(std::memory_order_relaxed) ^ 1, std::memory_order_release);
}

}  // namespace vn3d

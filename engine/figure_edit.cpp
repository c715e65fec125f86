#include "engine/figure_edit.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "engine/modifiers.h"

namespace vn3d {

TPlannedVector TFigureEdit::Position(const TElementRecord&, const TVector3& p, const TVector3&) const {
    return Planned(p);
}
TPlannedVector TFigureEdit::Vertex(const TElementRecord&, const TVector3& v) const { return Planned(v); }
TVector3 TFigureEdit::Normal(const TElementRecord&, const TVector3& n) const { return n; }
TPlannedVector TFigureEdit::Movement(const TElementRecord&, const TVector3& change) const { return Planned(change); }
TVector3 TFigureEdit::Turn(const TElementRecord&, const TVector3& turn, const TVector3&) const { return turn; }
TVector3 TFigureEdit::TurnChange(const TElementRecord&, const TVector3& change) const { return change; }
TPlannedVector TFigureEdit::Extent(const TVector3& size) const { return Planned(size); }
double TFigureEdit::Length(double length) const { return length; }
bool TFigureEdit::Mirrors() const { return false; }

namespace {

using TElementsById = std::unordered_map<std::int32_t, TElementRecord*>;

// The first element of each id, as FindElementById finds it.
TElementsById ElementsById(const TModelRecord& model) {
    TElementsById out;
    for (const auto& e : *model.Elements) out.emplace(e->ElementId, e.get());
    return out;
}

TVector3 ChangeOf(const TElementRecord& e, int first) {
    return {e.Changes[first], e.Changes[first + 1], e.Changes[first + 2]};
}

bool FigureFits(const TModelRecord& model, const TFigureEdit& edit, const TElementsById& byId) {
    TPlannedPlaces plan;
    plan.Position = [&edit](const TElementRecord& e) { return edit.Position(e, e.Position, e.Rotation); };
    plan.Vertex = [&edit](const TElementRecord& e, const TVector3& v) { return edit.Vertex(e, v); };
    if (!PlacesStayFinite(&model, plan)) return false;
    for (const auto& e : *model.Elements) {
        if (!FitsFloat(edit.Movement(*e, ChangeOf(*e, 0)))) return false;
        if (e->Modifiers)
            for (int i = 0; i < e->Modifiers->Count(); ++i)
                if (!e->Modifiers->Get(i)->FigureEditFits(edit)) return false;
    }
    for (const TAnimationRecord& a : model.Animations)
        for (const TAnimationKey& k : a.Keys)
            if (const auto it = byId.find(k.ElementId); it != byId.end())
                if (!FitsFloat(edit.Position(*it->second, k.Translation, k.Rotation))) return false;
    return true;
}

// The keys of every animation. Each key's turn is chosen near its angles
// as the edit turns a change of turn, so that the turn from one key to the
// next goes the way round it went.
void EditKeys(TModelRecord& model, const TFigureEdit& edit, const TElementsById& byId) {
    for (TAnimationRecord& a : model.Animations)
        for (TAnimationKey& k : a.Keys) {
            const auto it = byId.find(k.ElementId);
            if (it == byId.end()) continue;
            const TElementRecord& e = *it->second;
            k.Translation = ClampToFloat(edit.Position(e, k.Translation, k.Rotation));
            k.Rotation = edit.Turn(e, k.Rotation, edit.TurnChange(e, k.Rotation));
        }
}

}  // namespace

bool EditFigure(TModelRecord* model, const TFigureEdit& edit) {
    if (!model) return false;
    const TElementsById byId = ElementsById(*model);
    if (!FigureFits(*model, edit, byId)) return false;
    // Keys first: a key's translation is edited by the element's turn at
    // that key, its own turn by nothing but the edit.
    EditKeys(*model, edit, byId);
    // Every element's new place and turn are worked out before any is
    // written: an edit may read the turn of another element (a parent's).
    std::vector<std::pair<TVector3, TVector3>> poses;
    for (const auto& e : *model->Elements)
        poses.emplace_back(ClampToFloat(edit.Position(*e, e->Position, e->Rotation)),
                           edit.Turn(*e, e->Rotation, edit.TurnChange(*e, e->Rotation)));
    // Modifiers before the elements change: what they keep follows the
    // elements' places as they are now.
    for (const auto& e : *model->Elements)
        if (e->Modifiers)
            for (int i = 0; i < e->Modifiers->Count(); ++i) e->Modifiers->Get(i)->FigureEdited(edit);
    std::size_t index = 0;
    for (const auto& e : *model->Elements) {
        e->Position = poses[index].first;
        e->Rotation = poses[index].second;
        ++index;
        const TVector3 moving = ClampToFloat(edit.Movement(*e, ChangeOf(*e, 0)));
        const TVector3 turning = edit.TurnChange(*e, ChangeOf(*e, 3));
        const float changes[6] = {moving.x, moving.y, moving.z, turning.x, turning.y, turning.z};
        std::copy(std::begin(changes), std::end(changes), e->Changes);
        // Both buffers, drawn positions too: a skinned mesh keeps its pose,
        // which the edit makes of it since its bones follow alike.
        for (std::vector<TVertexRecord>& buffer : e->Buffers)
            for (TVertexRecord& v : buffer) {
                v.Position = ClampToFloat(edit.Vertex(*e, v.Position));
                v.BasePosition = ClampToFloat(edit.Vertex(*e, v.BasePosition));
                v.Normal = edit.Normal(*e, v.Normal);
            }
        // A mirror keeps faces facing out by turning their winding.
        if (edit.Mirrors())
            for (TFaceRecord& f : e->Faces) std::swap(f.Index[1], f.Index[2]);
    }
    ComputeModelBounds(model);
    MarkGeometryChanged(model);
    return true;
}

}  // namespace vn3d

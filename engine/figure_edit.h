#pragma once
// Edits of the whole figure: one walk over everything a model keeps in
// model units, so that an edit (a scale, a turn, a move of the roots, a
// move of some pivots) makes the same figure of every frame of every
// animation. The edit says what becomes of each kind of value; EditFigure
// works the new values out in double, refuses the edit when any of them
// would not be a finite float, and otherwise writes them all:
// - every element's position and turn, and its per-frame changes;
// - the translation and turn of every key of every animation (a key takes
//   the edit of the element it names; keys of no element stay as they
//   are);
// - both vertex buffers (drawn and base positions, normals), with the
//   winding of the faces turned when the edit mirrors the figure;
// - what each modifier keeps in model units (FigureEdited).
// Then the bounds are recomputed.

#include "engine/model_range.h"
#include "engine/model_records.h"

namespace vn3d {

// Leaves every value as it is; an edit overrides what it changes.
class TFigureEdit {
public:
    virtual ~TFigureEdit() = default;

    // A position of element e in its parent's space (its own, a key's
    // translation, a skin's rest place of it), at a pose where e is turned
    // by the angles (degrees).
    virtual TPlannedVector Position(const TElementRecord& e, const TVector3& p, const TVector3& turn) const;
    // A vertex position (drawn or base) of e, in e's own space.
    virtual TPlannedVector Vertex(const TElementRecord& e, const TVector3& v) const;
    // A vertex normal of e.
    virtual TVector3 Normal(const TElementRecord& e, const TVector3& n) const;
    // A change of e's position per frame.
    virtual TPlannedVector Movement(const TElementRecord& e, const TVector3& change) const;
    // e's turn (its own or a key's), as angles about z, y and x; where
    // several angles give the same turn, those nearest near.
    virtual TVector3 Turn(const TElementRecord& e, const TVector3& turn, const TVector3& near) const;
    // A change of e's turn per frame; also the angles that Turn of a turn
    // is chosen near, so that the turn between two keys keeps its way
    // round.
    virtual TVector3 TurnChange(const TElementRecord& e, const TVector3& change) const;
    // The sizes of a box of e (a UVW map's) after the edit.
    virtual TPlannedVector Extent(const TVector3& size) const;
    // A length in model units (an envelope radius) after the edit.
    virtual double Length(double length) const;
    // Whether the edit turns the figure inside out: faces then turn their
    // winding, so they keep facing out.
    virtual bool Mirrors() const;
};

// Applies the edit to the whole model (see above). Refused (answers false,
// nothing changes) for a nil model and when any value would not be a finite
// float.
bool EditFigure(TModelRecord* model, const TFigureEdit& edit);

}  // namespace vn3d

#include "client/world/panel_base.h"

#include <unordered_set>
#include <vector>

#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// The chain of a panel's children, each once even if the links were bent
// into a loop by code outside this class.
std::vector<TBasePanel*> ChainOf(const TBasePanel* panel) {
    std::vector<TBasePanel*> chain;
    std::unordered_set<const TBasePanel*> seen;
    for (TBasePanel* child = panel->FirstChild; child && seen.insert(child).second; child = child->NextSibling)
        chain.push_back(child);
    return chain;
}

// Drops the map's key focus when it is on a descendant of panel.
void DropFocusBelow(TBasePanel* panel, std::unordered_set<const TBasePanel*>& visited) {
    for (TBasePanel* child : ChainOf(panel)) {
        if (!visited.insert(child).second) continue;
        TWorld* map = child->GetWorld();
        // The focus is compared by identity: panels are local, so their
        // network ids are not unique.
        if (map && map->KeyFocusPanel == child) map->KeyFocusPanel = nullptr;
        DropFocusBelow(child, visited);
    }
}

}  // namespace

void TBasePanel::Create() {
    Thing::Create();
    PixelWidthGiven = 0;
    PixelHeightGiven = 0;
    Kind = kindPanel;
}

void TBasePanel::AttachToMap() {
    TWorld* map = GetWorld();
    if (!map) return;
    TWorldLockGuard lock(WorldLock());
    if (!map->PanelList.Contains(this)) map->PanelList.Append(this);
}

void TBasePanel::ForgetThing(Thing* gone) {
    Thing::ForgetThing(gone);
    if (!gone) return;
    if (ParentPanel == gone) ParentPanel = nullptr;
    // A gone panel leaves this chain: its successor moves up. The gone
    // panel is still intact while the map unlinks it.
    if (FirstChild == gone) {
        FirstChild = FirstChild->NextSibling == this ? nullptr : FirstChild->NextSibling;
        if (ChildCount > 0) --ChildCount;
    }
    if (NextSibling == gone) {
        NextSibling = NextSibling->NextSibling == this ? nullptr : NextSibling->NextSibling;
        if (ParentPanel && ParentPanel->ChildCount > 0) --ParentPanel->ChildCount;
    }
}

void TBasePanel::SetPixelHeight(std::int32_t pixels) {
    PixelHeight = pixels;
    PixelHeightGiven = 1;
}

void TBasePanel::SetPixelWidth(std::int32_t pixels) {
    PixelWidth = pixels;
    PixelWidthGiven = 1;
}

bool TBasePanel::HasAncestor(const TBasePanel* ancestor) const {
    std::unordered_set<const TBasePanel*> seen;
    for (const TBasePanel* p = ParentPanel; p && seen.insert(p).second; p = p->ParentPanel)
        if (p == ancestor) return true;
    return false;
}

void TBasePanel::DetachFromParent() {
    TBasePanel* parent = ParentPanel;
    if (!parent) return;
    TBasePanel* previous = nullptr;
    for (TBasePanel* child : ChainOf(parent)) {
        if (child == this) {
            if (previous)
                previous->NextSibling = NextSibling;
            else
                parent->FirstChild = NextSibling;
            if (parent->ChildCount > 0) --parent->ChildCount;
            break;
        }
        previous = child;
    }
    NextSibling = nullptr;
}

void TBasePanel::AddChild(TBasePanel* child) {
    // A panel below itself or below one of its own children would make the
    // tree a loop.
    if (!child || child == this || HasAncestor(child)) return;
    child->DetachFromParent();
    child->NextSibling = nullptr;
    ++ChildCount;
    child->ParentPanel = this;
    if (!FirstChild) {
        FirstChild = child;
        return;
    }
    std::vector<TBasePanel*> chain = ChainOf(this);
    chain.back()->NextSibling = child;
}

void TBasePanel::ClearChildren() {
    FirstChild = nullptr;
    ChildCount = 0;
}

void TBasePanel::Close() {
    std::unordered_set<const TBasePanel*> visited{this};
    DropFocusBelow(this, visited);
    SetVisible(0);
}

void TBasePanel::ForEachChild(const std::function<void(TBasePanel*)>& procedure) {
    if (!procedure) return;
    for (TBasePanel* child : ChainOf(this)) procedure(child);
}

void TBasePanel::KeyPress(char) {}

void TBasePanelAttack::ForgetThing(Thing* gone) {
    TBasePanel::ForgetThing(gone);
    if (Attacker == gone) Attacker = nullptr;
}

void TBaseInventoryPanel::ForgetThing(Thing* gone) {
    TBasePanel::ForgetThing(gone);
    if (Creature == gone) Creature = nullptr;
}

}  // namespace zarvo

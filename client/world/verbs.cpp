/*
 * Runs a verb by announcing its caption first and then raising an event on the thing linked to an
 * item's verb list, and finds verbs by position, object or caption.
 */
#include "client/world/verbs.h"

#include "client/world/action_gateway.h"
#include "client/world/thing.h"
#include "platform/text.h"

namespace zarvo {

void TBaseVerb::Execute(Thing* thing) {
    if (!thing) return;
    if (ActionGateway) ActionGateway->SendVerb(thing, Caption);
    if (!dynamic_cast<TBaseItem*>(thing) || !thing->Verbs) return;
    Thing* linked = thing->Verbs->LinkedThing;
    if (!linked || !linked->IsActive()) return;
    // A verb that is not in this list gives -1, and the event is still raised with it.
    int index = thing->Verbs->IndexOf(this);
    linked->HandleEvent(evVerbFired, index, thing);
}

TBaseVerb* TVerbList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

int TVerbList::Add(std::unique_ptr<TBaseVerb> verb) {
    items_.push_back(std::move(verb));
    return Count() - 1;
}

int TVerbList::IndexOf(const TBaseVerb* verb) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].get() == verb) return i;
    return -1;
}

int TVerbList::IndexOfName(std::string_view name) const {
    std::string wanted = platform::LowerAscii(name);
    int found = -1;
    for (int i = 0; i < Count(); ++i) {
        const TBaseVerb* verb = items_[static_cast<std::size_t>(i)].get();
        // The search goes on after a match, so with "Open" and "open" in the list the answer is 1.
        if (verb && platform::LowerAscii(verb->Caption) == wanted) found = i;
    }
    return found;
}

}  // namespace zarvo

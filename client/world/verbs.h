#pragma once
// Verbs: the actions a thing offers (open, close, switch on), listed in
// menus, run locally and announced to the other participants.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class Thing;

class TBaseVerb {
public:
    virtual ~TBaseVerb() = default;

    // Slot 0. Tells the other participants that this verb ran on the thing;
    // then, when the thing is an item whose verb list is linked to an active
    // thing, raises event 9 (a verb fired) on the linked thing with this
    // verb's index in the thing's verbs. Descendants run this first, then
    // do their own work.
    virtual void Execute(Thing* thing);

    // The verb's name as shown in menus and sent to the others.
    std::string Caption;
};

// A thing's verbs in the order added; owns them.
class TVerbList {
public:
    TVerbList() = default;
    ~TVerbList() { Clear(); }
    TVerbList(const TVerbList&) = delete;
    TVerbList& operator=(const TVerbList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    // nullptr for an index out of range.
    TBaseVerb* Get(int index) const;
    // Appends (taking ownership) and answers the index.
    int Add(std::unique_ptr<TBaseVerb> verb);
    // Index of this verb object; -1.
    int IndexOf(const TBaseVerb* verb) const;
    // Frees every verb, then empties the list.
    void Clear() { items_.clear(); }
    // The index of the last verb whose caption equals the name ignoring
    // ASCII case (nothing trimmed); -1 when none does.
    int IndexOfName(std::string_view name) const;

    // The thing told when one of the verbs runs; set only when a full thing
    // record is read.
    Thing* LinkedThing = nullptr;

private:
    std::vector<std::unique_ptr<TBaseVerb>> items_;
};

}  // namespace zarvo

/*
 * Holds the two factory slots, both empty at start, and the status lines' shared Add step.
 */
#include "client/world/rules_bases.h"

namespace zarvo {

TAttacksObjectFactory CreateAttacksObject = nullptr;
TModifierCollectionFactory CreateModifierCollection = nullptr;

int TBaseFieldStrings::Add(std::string_view text) {
    int index = TStringList::Add(text);
    SetIndexIfSet(0);
    return index;
}

}  // namespace zarvo

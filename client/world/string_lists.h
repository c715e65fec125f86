#pragma once
// String lists of the world model.
//
//   TStringList          a growable list of 8-bit texts (Windows-1252 bytes)
//                        with a case-blind look-up; the base of the others
//   TZarvoFileStringList items that may hold line breaks (stored as two ESC
//                        characters each) and that double as a table of
//                        "name value" items; no duplicates
//   TZarvoString         the same, used for comma lists and note texts
//   TArmourClass         the armour-class items of a living thing ("value name")

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class Thing;

class TStringList {
public:
    virtual ~TStringList() = default;

    // Appends the text and answers its index; descendants may refuse or
    // transform it.
    virtual int Add(std::string_view text);
    // Inserts before index (clamped to 0..Count()).
    void Insert(int index, std::string_view text);
    // Removes the item at index; an index out of range does nothing.
    void Delete(int index);
    void Clear() { Strings.clear(); }

    int Count() const { return static_cast<int>(Strings.size()); }
    // The item at index, or an empty text for an index out of range.
    std::string Get(int index) const;
    // Replaces the item at index; an index out of range does nothing.
    void Put(int index, std::string_view text);
    // Index of the first item equal to text ignoring ASCII letter case; -1.
    int IndexOf(std::string_view text) const;

    std::vector<std::string> Strings;
};

class TZarvoFileStringList : public TStringList {
public:
    // Stores each CR LF of the text as two ESC characters; answers the index
    // of an equal item (ignoring case) instead of adding a second one.
    int Add(std::string_view text) override;
    // The item with its line breaks restored; empty out of range.
    std::string GetString(int index) const;
    // All items joined with ", ".
    std::string GetJoinedText() const;
    // Clears the list and adds the trimmed comma-separated pieces of text.
    void SetJoinedText(std::string_view text);
    // The value of the first "name value" item whose name matches (ignoring
    // case and surrounding blanks); 0 when none does.
    int ValueOf(std::string_view name) const;

    // The trimmed text before the last space (the whole trimmed text when
    // there is none).
    static std::string NameOfItem(std::string_view item);
    // The number after the last space (of the whole text when there is none).
    static int ValueOfItem(std::string_view item);
    // 1-based position of the last space; 0 when none.
    static int LastSpacePos(std::string_view text);
};

class TZarvoString : public TZarvoFileStringList {};

// Reads from the owner of an armour class, installed by the unit that defines
// Thing: its Dexterity and one of its condition bytes (0 flat-footed, 7
// uncanny dodge). While either is empty, the owner adds no Dexterity bonus.
using ThingDexterityFunc = std::int32_t (*)(const Thing& owner);
using ThingConditionFunc = bool (*)(const Thing& owner, int condition);
extern ThingDexterityFunc ArmourOwnerDexterity;
extern ThingConditionFunc ArmourOwnerCondition;

class TArmourClass : public TStringList {
public:
    explicit TArmourClass(Thing* owner = nullptr) : Owner(owner) {}

    // Replaces the items from a text such as "(10 Base, +2 Misc, -1 size)";
    // Dexterity items are dropped (it is always computed), an item whose name
    // is already present replaces it in place. Recomputes ItemsTotal and
    // SizeBonus.
    void SetText(std::string_view text);
    // The trimmed items joined with ", ".
    std::string GetText() const;
    // The value of the first item whose name matches ignoring case; 0.
    int ValueOf(std::string_view name) const;
    // Index of the first item with the same name part as item; -1.
    int IndexOfName(std::string_view item) const;
    // Base + ItemsTotal + the owner's Dexterity modifier, which a flat-footed
    // owner without uncanny dodge loses.
    int GetArmourClass() const;

    // The trimmed text after the first space (all of it when there is none).
    static std::string NameOfItem(std::string_view item);
    // The number before the first space (the whole trimmed text when none).
    static int ValueOfItem(std::string_view item);

    std::int32_t Base = 10;
    Thing* Owner = nullptr;
    std::int32_t SizeBonus = 0;
    std::int32_t ItemsTotal = 0;
};

}  // namespace zarvo

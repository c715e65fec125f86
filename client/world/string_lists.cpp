/*
 * Keeps texts in a plain vector and reads items in two opposite layouts: the file list takes a
 * name before the last space and a number after it, the armour list a number before the first
 * space and a name after it. In both, static helpers split an item and the look-ups compare its
 * name part in lower case. A file list stores line breaks in encoded form and decodes them in
 * GetString. Armour text is parsed in SetText, which caches the totals that GetArmourClass later
 * adds up, so an edit through the inherited methods does not reach those totals until SetText runs
 * again.
 */
#include "client/world/string_lists.h"

#include <algorithm>

#include "client/world/rules_helpers.h"
#include "platform/text.h"

namespace zarvo {

using platform::LowerAscii;
using platform::Trim;

// ---------------------------------------------------------------------------
// TStringList

int TStringList::Add(std::string_view text) {
    Strings.emplace_back(text);
    return Count() - 1;
}

void TStringList::Insert(int index, std::string_view text) {
    // Count() itself is a valid position and appends; an index of -3 becomes 0 and puts the text
    // first.
    index = std::clamp(index, 0, Count());
    Strings.insert(Strings.begin() + index, std::string(text));
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    Strings.erase(Strings.begin() + index);
}

std::string TStringList::Get(int index) const {
    if (index < 0 || index >= Count()) return {};
    return Strings[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, std::string_view text) {
    if (index < 0 || index >= Count()) return;
    Strings[static_cast<std::size_t>(index)] = std::string(text);
}

int TStringList::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (platform::SameTextAscii(Strings[static_cast<std::size_t>(i)], text)) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// TZarvoFileStringList

namespace {

constexpr char kEsc = 27;

std::string EncodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a full CR LF pair is replaced; a lone CR or LF is copied. The pair and its code are
        // both two bytes, so the length never changes: "a", CR, LF, "b" becomes "a", ESC, ESC,
        // "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += kEsc;
            out += kEsc;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string DecodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Pairs are taken from the left, so three ESC in a row give one CR LF followed by a single
        // ESC.
        if (text[i] == kEsc && i + 1 < text.size() && text[i + 1] == kEsc) {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

int TZarvoFileStringList::Add(std::string_view text) {
    std::string stored = EncodeLineBreaks(text);
    // The search needs the encoded form, since that is what Strings holds. The first spelling
    // stays: adding "TORCH" after "torch" answers the old index and changes nothing.
    if (int existing = IndexOf(stored); existing >= 0) return existing;
    return TStringList::Add(stored);
}

std::string TZarvoFileStringList::GetString(int index) const {
    if (index < 0 || index >= Count()) return {};
    return DecodeLineBreaks(Strings[static_cast<std::size_t>(index)]);
}

std::string TZarvoFileStringList::GetJoinedText() const {
    std::string joined;
    for (std::size_t i = 0; i < Strings.size(); ++i) {
        if (i > 0) joined += ", ";
        // Items are joined as stored, so a line break stays an ESC pair here, unlike in GetString.
        joined += Strings[i];
    }
    return joined;
}

void TZarvoFileStringList::SetJoinedText(std::string_view text) {
    // The list is emptied before text is read, so text must not point into this list's own
    // strings.
    Clear();
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        if (comma == std::string_view::npos) {
            Add(Trim(text));
            break;
        }
        // Add drops repeats, so "a, b, A" leaves two items. An empty piece between commas is
        // stored as an empty item, but "a," yields just "a", because nothing is left after the
        // comma and the loop ends.
        Add(Trim(text.substr(0, comma)));
        text.remove_prefix(comma + 1);
    }
}

int TZarvoFileStringList::ValueOf(std::string_view name) const {
    std::string key = LowerAscii(Trim(name));
    for (const std::string& item : Strings)
        if (LowerAscii(NameOfItem(item)) == key) return ValueOfItem(item);
    return 0;
}

std::string TZarvoFileStringList::NameOfItem(std::string_view item) {
    // Searching from the end lets a name hold spaces: "long rope 3" has the name "long rope" and
    // the value 3.
    std::size_t space = item.rfind(' ');
    if (space == std::string_view::npos) return Trim(item);
    return Trim(item.substr(0, space));
}

int TZarvoFileStringList::ValueOfItem(std::string_view item) {
    std::size_t space = item.rfind(' ');
    if (space == std::string_view::npos) return StrToIntOrZero(item);
    return StrToIntOrZero(item.substr(space + 1));
}

int TZarvoFileStringList::LastSpacePos(std::string_view text) {
    std::size_t space = text.rfind(' ');
    return space == std::string_view::npos ? 0 : static_cast<int>(space) + 1;
}

// ---------------------------------------------------------------------------
// TArmourClass

ThingDexterityFunc ArmourOwnerDexterity = nullptr;
ThingConditionFunc ArmourOwnerCondition = nullptr;

// With "(4 armor, 5 Armor, -1 size)" the second piece replaces the first, leaving "5 Armor" and
// "-1 size"; ItemsTotal becomes 4 and SizeBonus -1.
void TArmourClass::SetText(std::string_view text) {
    Clear();
    // The front is cut first, so the ')' searched for next is one that follows the '('. Text
    // without brackets is taken whole.
    if (std::size_t open = text.find('('); open != std::string_view::npos) text.remove_prefix(open + 1);
    if (std::size_t close = text.find(')'); close != std::string_view::npos) text = text.substr(0, close);
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string piece = Trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // An empty piece (a doubled or trailing comma) names nothing.
        if (piece.empty() || LowerAscii(NameOfItem(piece)) == "dex") continue;
        if (int at = IndexOfName(piece); at >= 0)
            Put(at, piece);
        else
            TStringList::Add(piece);
    }
    ItemsTotal = 0;
    SizeBonus = 0;
    // Summed from the finished list rather than while parsing, so a replaced item does not count.
    for (const std::string& item : Strings) {
        ItemsTotal += ValueOfItem(item);
        if (LowerAscii(NameOfItem(item)) == "size") SizeBonus = ValueOfItem(item);
    }
}

std::string TArmourClass::GetText() const {
    std::string joined;
    for (std::size_t i = 0; i < Strings.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += Trim(Strings[i]);
    }
    return joined;
}

int TArmourClass::ValueOf(std::string_view name) const {
    std::string key = LowerAscii(Trim(name));
    for (const std::string& item : Strings)
        if (LowerAscii(NameOfItem(item)) == key) return ValueOfItem(item);
    return 0;
}

int TArmourClass::IndexOfName(std::string_view item) const {
    std::string key = LowerAscii(NameOfItem(item));
    for (int i = 0; i < Count(); ++i)
        if (LowerAscii(NameOfItem(Strings[static_cast<std::size_t>(i)])) == key) return i;
    return -1;
}

// Dexterity is read from the owner at each call, so a change in it shows at once without a new
// SetText.
int TArmourClass::GetArmourClass() const {
    int total = Base + ItemsTotal;
    if (Owner && ArmourOwnerDexterity && ArmourOwnerCondition) {
        bool flatFooted = ArmourOwnerCondition(*Owner, 0);
        bool uncannyDodge = ArmourOwnerCondition(*Owner, 7);
        if (!flatFooted || uncannyDodge) total += AbilityModifier(ArmourOwnerDexterity(*Owner));
    }
    return total;
}

std::string TArmourClass::NameOfItem(std::string_view item) {
    // Trimming comes first, since a leading blank would otherwise be taken as the space between
    // value and name.
    std::string trimmed = Trim(item);
    std::size_t space = trimmed.find(' ');
    if (space == std::string::npos) return trimmed;
    return Trim(std::string_view(trimmed).substr(space + 1));
}

int TArmourClass::ValueOfItem(std::string_view item) {
    std::string trimmed = Trim(item);
    std::size_t space = trimmed.find(' ');
    if (space == std::string::npos) return StrToIntOrZero(trimmed);
    return StrToIntOrZero(std::string_view(trimmed).substr(0, space));
}

}  // namespace zarvo
